/*
 * Builds the Datalog that pulls a topic page's blocks whole. The text for one page is fixed and
 * takes the name as an input, while the text for several pages carries the ids itself, through
 * ground_ids, and takes no inputs.
 */
#include "tools/explore_context/queries.hpp"

#include <cassert>
#include <utility>

namespace quillmap::tools::explore_context::queries {

edn::Query get_page_blocks(std::string page_name) {
  return {
      "[:find (pull ?block [*]) :in $ ?page-name :where [?page :block/name ?page-name] "
      "[?block :block/page ?page]]",
      {edn::DatalogInput{edn::DatalogInput::Text{std::move(page_name)}}}};
}

edn::Query get_blocks_on_pages(std::span<const std::uint64_t> page_ids) {
  assert(!page_ids.empty() && "getBlocksOnPages needs at least one page id");
  std::string text = "[:find (pull ?block [*]) :where ";
  text += edn::ground_ids(page_ids, "?page");
  text += " [?block :block/page ?page]]";
  return {std::move(text), {}};
}

}  // namespace quillmap::tools::explore_context::queries
