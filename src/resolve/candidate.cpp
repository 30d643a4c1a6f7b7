/*
 * Maps each match kind to a fixed word of static storage, so the returned view stays valid after
 * the call.
 */
#include "resolve/candidate.hpp"

namespace quillmap::resolve {

std::string_view matched_by(MatchKind kind) {
  switch (kind) {
    case MatchKind::Exact:
      return "name";
    case MatchKind::Alias:
      return "alias";
    case MatchKind::JournalDate:
      return "journal-date";
    case MatchKind::NamespaceLeaf:
      return "namespace-leaf";
  }
  return "name";  // unreachable: the switch covers every kind
}

}  // namespace quillmap::resolve
