#include "fuzzy.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "text.hpp"

namespace quillmap::fuzzy {
namespace {

// Scores in the manner of the usual fuzzy finders: every matched character earns kMatch plus
// the bonus of where it stands; a run of matches earns at least kConsecutive per character, and
// gaps cost kGapStart for their first character and kGapExtension for each further one. The
// first pattern character's bonus counts twice, which favours names whose words start with
// the query word.
constexpr std::int64_t kMatch = 16;
constexpr std::int64_t kGapStart = 3;
constexpr std::int64_t kGapExtension = 1;
constexpr std::int64_t kBoundaryWhite = 10;
constexpr std::int64_t kBoundaryDelimiter = 9;
constexpr std::int64_t kBoundary = 8;  // after other punctuation
constexpr std::int64_t kNonWord = 8;   // a matched punctuation character itself
constexpr std::int64_t kCamel = 7;     // lower to upper case, or into a run of digits
constexpr std::int64_t kConsecutive = kGapStart + kGapExtension;
constexpr std::int64_t kFirstCharMultiplier = 2;

// The alignment search costs the word's length times the window's width, for every name of the
// graph. Beyond this many cells (a 256-character word within 256 characters of a name) the
// match found by a forward and a backward scan is scored instead, so that a long query or name
// cannot stall the call; names that long only need an answer, not the best one.
constexpr std::size_t kMaxCells = std::size_t{1} << 16;

enum class CharClass { White, NonWord, Delimiter, Lower, Upper, Letter, Number };

CharClass classify(char32_t c) {
  // Names are mostly ASCII: these answers are the same as the property lookups below.
  if (c < 0x80) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) return CharClass::White;
    if (c >= 'a' && c <= 'z') return CharClass::Lower;
    if (c >= 'A' && c <= 'Z') return CharClass::Upper;
    if (c >= '0' && c <= '9') return CharClass::Number;
    if (std::string_view("/,:;|").find(static_cast<char>(c)) != std::string_view::npos) {
      return CharClass::Delimiter;
    }
    return CharClass::NonWord;
  }
  if (text::is_white_space(c)) return CharClass::White;
  if (c < 0x80 && std::string_view("/,:;|").find(static_cast<char>(c)) != std::string_view::npos) {
    return CharClass::Delimiter;
  }
  const auto u = static_cast<UChar32>(c);
  if (u_isdigit(u)) return CharClass::Number;
  if (u_islower(u)) return CharClass::Lower;
  if (u_isupper(u) || u_istitle(u)) return CharClass::Upper;
  if (u_isalpha(u)) return CharClass::Letter;
  return CharClass::NonWord;
}

std::int64_t bonus_for(CharClass previous, CharClass current) {
  const bool is_word = current != CharClass::White && current != CharClass::NonWord &&
                       current != CharClass::Delimiter;
  if (is_word) {
    if (previous == CharClass::White) return kBoundaryWhite;
    if (previous == CharClass::Delimiter) return kBoundaryDelimiter;
    if (previous == CharClass::NonWord) return kBoundary;
    if ((previous == CharClass::Lower && current == CharClass::Upper) ||
        (previous != CharClass::Number && current == CharClass::Number)) {
      return kCamel;
    }
    return 0;
  }
  return current == CharClass::White ? kBoundaryWhite : kNonWord;
}

// The bonus of a match at each position; the text's start counts as following white space.
void bonuses(std::u32string_view text, std::vector<std::int64_t>& out) {
  out.clear();
  out.reserve(text.size());
  CharClass previous = CharClass::White;
  for (const char32_t c : text) {
    const CharClass current = classify(c);
    out.push_back(bonus_for(previous, current));
    previous = current;
  }
}

// The score of one way of matching: the pattern's characters at `positions` of the text.
std::int64_t path_score(std::span<const std::size_t> positions,
                        std::span<const std::int64_t> bonus) {
  std::int64_t score = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::int64_t b = bonus[positions[i]];
    if (i == 0) {
      score += kMatch + b * kFirstCharMultiplier;
      continue;
    }
    const auto gap = static_cast<std::int64_t>(positions[i] - positions[i - 1] - 1);
    score += gap == 0 ? kMatch + std::max(b, kConsecutive)
                      : kMatch + b - kGapStart - (gap - 1) * kGapExtension;
  }
  return score;
}

// The best path_score over every way of matching the pattern within text[first, last].
std::int64_t best_alignment(std::u32string_view pattern, std::u32string_view text,
                            std::span<const std::int64_t> bonus, std::size_t first,
                            std::size_t last, std::vector<std::int64_t>& previous,
                            std::vector<std::int64_t>& current) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  const std::size_t width = last - first + 1;
  // previous[j]: the best score with the previous pattern character matched at first + j.
  previous.assign(width, kNone);
  current.assign(width, kNone);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    std::int64_t best_after_gap = kNone;  // best previous[k] less its gap's cost, k <= j - 2
    for (std::size_t j = 0; j < width; ++j) {
      if (i > 0 && j >= 2) {
        if (best_after_gap != kNone) best_after_gap -= kGapExtension;
        if (previous[j - 2] != kNone) {
          best_after_gap = std::max(best_after_gap, previous[j - 2] - kGapStart);
        }
      }
      current[j] = kNone;
      if (text[first + j] != pattern[i]) continue;
      const std::int64_t b = bonus[first + j];
      if (i == 0) {
        current[j] = kMatch + b * kFirstCharMultiplier;
        continue;
      }
      std::int64_t best = kNone;
      if (j >= 1 && previous[j - 1] != kNone) best = previous[j - 1] + std::max(b, kConsecutive);
      if (best_after_gap != kNone) best = std::max(best, best_after_gap + b);
      if (best != kNone) current[j] = kMatch + best;
    }
    std::swap(previous, current);
  }
  return *std::max_element(previous.begin(), previous.end());
}

std::u32string code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out += text::next_code_point(s, pos);
  return out;
}

// One query word and how often the query holds it.
struct Word {
  std::u32string text;
  std::int64_t count = 0;
};

// The words of a folded query, each once with its count: a word scores the same wherever it
// stands, so a query that repeats words (a pasted sentence, or "a a a ..." thousands of times)
// costs one scoring per distinct word and name instead of one per word.
std::vector<Word> words_of(std::string_view folded) {
  std::vector<Word> words;
  std::unordered_map<std::u32string, std::size_t> place;
  std::size_t start = 0;
  while (start <= folded.size()) {
    const std::size_t end = std::min(folded.find(' ', start), folded.size());
    if (end > start) {
      std::u32string word = code_points(folded.substr(start, end - start));
      const auto [at, fresh] = place.try_emplace(word, words.size());
      if (fresh) words.push_back({std::move(word), 0});
      ++words[at->second].count;
    }
    start = end + 1;
  }
  return words;
}

// The scoring of one pattern against one text, with buffers kept from one name to the next so
// that scoring a graph's names allocates only for the longest of them.
class Scorer {
 public:
  std::optional<std::uint16_t> score(std::u32string_view pattern, std::u32string_view text) {
    if (pattern.empty()) return 0;
    // The earliest match, found forward; a backward scan from its end then gives the tightest
    // match ending there, which is the one scored when the full search is too large.
    positions_.clear();
    for (std::size_t j = 0; j < text.size() && positions_.size() < pattern.size(); ++j) {
      if (text[j] == pattern[positions_.size()]) positions_.push_back(j);
    }
    if (positions_.size() < pattern.size()) return std::nullopt;

    bonuses(text, bonus_);
    const std::size_t first = positions_.front();
    const std::size_t last = text.rfind(pattern.back());
    std::int64_t score = 0;
    if (pattern.size() * (last - first + 1) <= kMaxCells) {
      score = best_alignment(pattern, text, bonus_, first, last, previous_, current_);
    } else {
      std::size_t j = positions_.back() + 1;
      for (std::size_t i = pattern.size(); i-- > 0;) {
        do --j;
        while (text[j] != pattern[i]);
        positions_[i] = j;
      }
      score = path_score(positions_, bonus_);
    }
    return static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(score, 0, std::numeric_limits<std::uint16_t>::max()));
  }

 private:
  std::vector<std::size_t> positions_;
  std::vector<std::int64_t> bonus_;
  std::vector<std::int64_t> previous_;
  std::vector<std::int64_t> current_;
};

}  // namespace

void NameFolder::fold(std::string_view name, std::u32string& out) {
  out.clear();
  // Most names neither start nor end with white space; only those pay for the full test.
  const auto is_plain = [](char c) {
    return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80;
  };
  const std::string_view trimmed =
      !name.empty() && is_plain(name.front()) && is_plain(name.back()) ? name : text::trim(name);
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const auto byte = static_cast<unsigned char>(trimmed[pos]);
    if (byte < 0x80) {
      out += static_cast<char32_t>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++pos;
      continue;
    }
    const char32_t c = text::next_code_point(trimmed, pos);
    auto [at, fresh] = cache_.try_emplace(c);
    if (fresh) at->second = fold_alone(c);
    if (!at->second) {
      out = code_points(normalize(name));
      return;
    }
    out += *at->second;
  }
}

// The folded form of one code point, or nothing when folding it alone could differ from folding
// it within a text: a capital sigma, whose lower case depends on the letters around it, or a
// character other than a mark that canonical ordering could move.
std::optional<std::u32string> NameFolder::fold_alone(char32_t c) {
  constexpr char32_t kCapitalSigma = 0x03A3;
  std::string utf8;
  text::append_utf8(utf8, c);
  const std::string decomposed = text::to_nfd(utf8);
  std::string unmarked;
  for (std::size_t pos = 0; pos < decomposed.size();) {
    const char32_t d = text::next_code_point(decomposed, pos);
    if (text::is_mark(d)) continue;
    if (d == kCapitalSigma || u_getCombiningClass(static_cast<UChar32>(d)) != 0) {
      return std::nullopt;
    }
    text::append_utf8(unmarked, d);
  }
  return code_points(text::to_lower(unmarked));
}

bool ranks_before(const Hit& a, const Hit& b) {
  if (a.tier != b.tier) return a.tier < b.tier;
  if (a.score != b.score) return a.score > b.score;
  if (a.chars != b.chars) return a.chars < b.chars;
  return a.index < b.index;
}

std::string normalize(std::string_view text) {
  const std::string decomposed = text::to_nfd(text::trim(text));
  std::string unmarked;
  unmarked.reserve(decomposed.size());
  for (std::size_t pos = 0; pos < decomposed.size();) {
    const char32_t c = text::next_code_point(decomposed, pos);
    if (!text::is_mark(c)) text::append_utf8(unmarked, c);
  }
  return text::to_lower(unmarked);
}

std::optional<std::uint16_t> match_score(std::u32string_view pattern, std::u32string_view text) {
  Scorer scorer;
  return scorer.score(pattern, text);
}

std::vector<std::size_t> go(std::string_view query, std::span<const std::string> names,
                            std::size_t limit) {
  const std::u32string folded_query = code_points(normalize(query));
  const std::vector<Word> words = words_of(normalize(query));
  if (words.empty() || limit == 0) return {};

  std::vector<Hit> hits;
  std::unordered_set<std::string_view> seen;
  NameFolder folder;
  Scorer scorer;
  std::u32string folded;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index];
    if (name.empty()) continue;
    folder.fold(name, folded);
    Hit hit{0, 0, Tier::Fuzzy, index};
    if (folded == folded_query) {
      hit.tier = Tier::Equal;
    } else if (folded.starts_with(folded_query)) {
      hit.tier = Tier::Prefix;
    } else {
      std::int64_t total = 0;
      bool all_match = true;
      for (const Word& word : words) {
        const auto score = scorer.score(word.text, folded);
        if (!score) {
          all_match = false;
          break;
        }
        total += word.count * *score;
      }
      if (!all_match) continue;
      hit.score = static_cast<std::int32_t>(
          std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
    }
    // A repeated name folds and scores as its first occurrence did, so only names that match
    // need to be remembered for the test.
    if (!seen.insert(name).second) continue;
    hit.chars = text::count_chars(name);
    hits.push_back(hit);
  }

  // Only the best `limit` are wanted: a partial sort keeps a long list of hits cheap.
  const std::size_t kept = std::min(limit, hits.size());
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(),
                    ranks_before);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < kept; ++i)
    positions.push_back(static_cast<std::size_t>(hits[i].index));
  return positions;
}

}  // namespace quillmap::fuzzy
