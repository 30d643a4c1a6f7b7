// How a page was found for a name, and one page that an ambiguous name may mean. Page
// resolution makes them; the ambiguous-page error and result carry them to the assistant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmap::resolve {

/// How a page matched a name, in the order resolution prefers them.
enum class MatchKind : std::uint8_t {
  Exact = 0,          // its lower-cased name is the name
  Alias = 1,          // it declares the name as an alias
  JournalDate = 2,    // it is the journal page of the date the name spells
  NamespaceLeaf = 3,  // its namespaced name ends with the name as its last segment
};

/// The word a result shows for how a candidate matched: "name", "alias", "journal-date" or
/// "namespace-leaf".
std::string_view matched_by(MatchKind kind);

/// One page an ambiguous name may mean.
struct Candidate {
  std::string name;           // the page's lower-cased name; empty when it has none
  std::string original_name;  // its original name when not empty, else its name
  std::string reason;         // why it matched, as resolution words it
  MatchKind match_kind = MatchKind::Exact;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

}  // namespace quillmap::resolve
