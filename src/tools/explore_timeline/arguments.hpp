// The arguments of logseq_explore_timeline and the schema that clients see and the readers
// apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dates.hpp"
#include "json.hpp"
#include "tools/explore_timeline/days.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::explore_timeline {

/// One call's arguments, in declaration order (the order of reading and of the schema's
/// properties). There are no aliases: `name` and `page_name` are not read as `page`.
struct Args {
  std::optional<std::string> page;
  std::optional<std::int64_t> start_date;  // YYYYMMDD
  std::optional<std::int64_t> end_date;    // YYYYMMDD
  std::optional<std::uint64_t> last_n;     // at least 1
  std::optional<dates::DatePreset> preset;
  std::optional<days::GroupBy> group_by;  // absent: one entry per day
  bool slim_results = true;
  bool include_content = true;
  std::uint64_t top_concepts_limit = 10;
  bool resolve_refs = false;
  std::uint64_t max_blocks = 200;  // counts as 1000 above 1000
  std::optional<std::string> cursor;

  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::explore_timeline
