#include "tools/explore_timeline/mod.hpp"

#include "tools/explore_timeline/arguments.hpp"

namespace quillmap::tools::explore_timeline {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_explore_timeline", "Explore Timeline",
      "Explore a page or period over time: blocks by day (group_by week or month), with "
      "summary.topConcepts. Give page (its blocks and blocks linking to it), a period "
      "(start_date + end_date, last_n days or preset), or both; a period leaves out non-journal "
      "pages. Pages of max_blocks; hasMore: send only cursor=nextCursor.\n\n**Can't find:** text "
      "matches (logseq_find_blocks) or days with no journal.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::explore_timeline
