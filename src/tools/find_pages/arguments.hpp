// The arguments of logseq_find_pages and the schema that clients see and the readers apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "args.hpp"
#include "json.hpp"
#include "output_format.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::find_pages {

/// One call's arguments, in declaration order (the order of reading, of the schema's properties
/// and of the stored arguments). Every filter is optional.
struct Args {
  std::optional<std::string> text;
  std::optional<std::vector<std::string>> names;  // 1 to 50
  std::optional<std::string> property;
  std::optional<args::Scalar> value;
  std::uint64_t limit = 200;                        // not capped while reading
  std::optional<output_format::ListFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::find_pages
