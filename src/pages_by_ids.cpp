/*
 * The ids become a clause binding ?p in the query text, so the query's list of inputs stays empty.
 */
#include "pages_by_ids.hpp"

#include <string>
#include <utility>

namespace quillmap::pages_by_ids {

edn::Query pages_by_ids(std::span<const std::uint64_t> ids) {
  std::string text = "[:find (pull ?p [*]) :where ";
  text += edn::ground_ids(ids, "?p");
  text += " [?p :block/name]]";
  return {std::move(text), {}};
}

}  // namespace quillmap::pages_by_ids
