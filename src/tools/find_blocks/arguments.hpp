// The arguments of logseq_find_blocks and the schema that clients see and the readers apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "args.hpp"
#include "dates.hpp"
#include "json.hpp"

namespace quillmap::tools::find_blocks {

/// One call's arguments, in declaration order (the order of reading and of the schema's
/// properties). Every member is optional; a call needs at least one filter.
struct Args {
  std::optional<std::string> text;
  std::optional<std::string> page;
  std::optional<std::vector<std::string>> links_to;  // 1 to 5
  std::optional<std::string> property;
  std::optional<args::Scalar> value;
  std::optional<std::int64_t> start_date;  // YYYYMMDD
  std::optional<std::int64_t> end_date;    // YYYYMMDD
  std::optional<std::uint64_t> last_n;     // at least 1
  std::optional<dates::DatePreset> preset;
  std::uint64_t limit = 100;
  bool include_context = false;
  bool slim_results = true;
  std::optional<std::string> cursor;

  /// The argument type's root schema (`tool::args_root_schema`), before `tool::input_schema`.
  static json::object root_schema();
};

}  // namespace quillmap::tools::find_blocks
