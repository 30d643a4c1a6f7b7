/*
 * Writes the outline's query with the page id grounded in its text, so one round trip brings both
 * levels of blocks.
 */
#include "tools/get_page/outline/queries.hpp"

namespace quillmap::tools::get_page::outline::queries {

edn::Query page_outline_blocks(std::uint64_t page_id) {
  const std::uint64_t ids[] = {page_id};
  // [?page :block/name] leaves no rows for an id that is not a page. The second branch goes down
  // exactly one level below a top-level block, so grandchildren never match.
  return {"[:find (pull ?b [:db/id :block/uuid :block/content :block/left :block/parent]) :where " +
              edn::ground_ids(ids, "?page") +
              " [?page :block/name] (or-join [?page ?b] (and [?b :block/parent ?page] [?b "
              ":block/page ?page]) (and [?top :block/parent ?page] [?b :block/parent ?top]))]",
          {}};
}

}  // namespace quillmap::tools::get_page::outline::queries
