/*
 * Builds the warning for a cut result as one message: the counts first, then the budget sentences,
 * then the note, which is added only when not empty.
 */
#include "truncation.hpp"

#include "paging.hpp"

namespace quillmap::truncation {

meta::Warning size_truncation_warning(const SizeCut& cut) {
  std::string message = "Showing " + std::to_string(cut.listed) + " of " +
                        std::to_string(cut.total) + " " + cut.unit +
                        paging::budget_sentences(cut.over_budget);
  if (!cut.note.empty()) message += " " + cut.note;
  return meta::Warning{"result_size_truncated", std::move(message), cut.how_to_fetch_all};
}

}  // namespace quillmap::truncation
