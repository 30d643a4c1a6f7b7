/*
 * Copies each text into both containers on first sight, keeping them in step.
 */
#include "resolve_refs/ordered_set.hpp"

namespace quillmap::resolve_refs {

void OrderedSet::insert(std::string_view text) {
  std::string copy(text);
  if (seen_.insert(copy).second) items_.push_back(std::move(copy));
}

}  // namespace quillmap::resolve_refs
