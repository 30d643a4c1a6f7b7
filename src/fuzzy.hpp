// Close-name suggestions for a name that matched nothing: names are folded (trimmed, accents
// removed, lower-cased) and ranked equal first, then those starting with the query, then those
// every query word matches fuzzily, by score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmap::fuzzy {

/// How a candidate matched the query, best first.
enum class Tier { Equal, Prefix, Fuzzy };

/// One candidate that matched.
struct Hit {
  std::uint64_t chars = 0;  // characters of the name as supplied
  std::int32_t score = 0;   // sum of the query words' scores; 0 for Equal and Prefix
  Tier tier = Tier::Fuzzy;
  std::uint64_t index = 0;  // position in the list given to `go`
};

/// Whether `a` is the better suggestion: by tier, then higher score, then fewer characters,
/// then earlier position. No two hits of one list tie.
bool ranks_before(const Hit& a, const Hit& b);

/// The folded form of a text: White_Space trimmed at both ends, canonically decomposed (NFD),
/// every Mark removed, then lower-cased by the full mapping ("  Café Ünïcode " gives
/// "cafe unicode"; ligatures and sharp s are not expanded).
std::string normalize(std::string_view text);

/// `normalize` for the names of a whole graph, as code points: ASCII folded directly, any other
/// code point through the Unicode tables once and then remembered. The text is the one
/// `normalize` gives; a name whose characters could fold differently within the text than
/// alone (a capital sigma, a character other than a mark that canonical ordering moves) takes
/// `normalize` itself.
class NameFolder {
 public:
  /// The folded name, written into `out`.
  void fold(std::string_view name, std::u32string& out);

 private:
  static std::optional<std::u32string> fold_alone(char32_t c);
  std::unordered_map<char32_t, std::optional<std::u32string>> cache_;
};

/// The fuzzy score of one pattern against one text: nothing unless the pattern's characters
/// occur in the text in order (case respected); otherwise higher for matches that follow one
/// another and that start the text or a word (after White_Space or one of "/,:;|").
std::optional<std::uint16_t> match_score(std::u32string_view pattern, std::u32string_view text);

/// The positions in `names` of at most `limit` names close to the query, best first. Empty and
/// repeated names are passed over (a repeat counts at its first position); a query without
/// words gives nothing. A candidate is Equal when its folded form is the folded query, Prefix
/// when it starts with it, and Fuzzy when every word of the folded query (split at spaces)
/// matches it.
std::vector<std::size_t> go(std::string_view query, std::span<const std::string> names,
                            std::size_t limit);

}  // namespace quillmap::fuzzy
