/*
 * Runs the graph-free checks on a pair of texts and turns each result into JSON. Stripping and
 * counting both take their references from `refs::page_refs`, so they agree on what a reference
 * is, while `check_brackets` scans the raw bytes and also sees brackets that form no reference.
 * Counting has two layers: `link_counts` groups by exact name, then `count_refs` folds the names
 * into keys and notes which key each name fell into. Places are found as code point indexes, which
 * the line helpers and `excerpt` turn into a line, a column and a snippet.
 */
#include "tools/check_links/text.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "../../text.hpp"  // the shared Unicode helpers, not this folder's
#include "refs.hpp"

namespace quillmap::tools::check_links::text {
namespace {

namespace unicode = quillmap::text;

// How much of a line an excerpt shows on each side of its position: enough to find the place,
// short enough that a difference in a long paragraph does not repeat the paragraph.
constexpr std::size_t kHeadChars = 30;
constexpr std::size_t kTailChars = 50;
constexpr std::string_view kEllipsis = "...";

constexpr char32_t kLineFeed = U'\n';

std::uint64_t line_feeds_before(std::u32string_view chars, std::size_t end) {
  return static_cast<std::uint64_t>(std::count(chars.begin(), chars.begin() + end, kLineFeed));
}

// The index just after the last line feed before `at`, or 0.
std::size_t line_start(std::u32string_view chars, std::size_t at) {
  // The search leaves out `at` itself, so a position on a line feed belongs to the line which that
  // feed ends: in "ab\ncd", index 2 gives 0 and index 3 gives 3.
  const std::size_t feed = chars.substr(0, at).rfind(kLineFeed);
  return feed == std::u32string_view::npos ? 0 : feed + 1;
}

}  // namespace

std::string key_of(std::string_view name) {
  return unicode::to_lower(unicode::trim(name));
}

// Copies the stretches between the bracket pairs. In "a [[b]] c" the cuts are at bytes 2 and 5, so
// "a ", "b" and " c" are joined to "a b c".
std::string strip_refs(std::string_view text) {
  std::vector<std::size_t> cuts;  // where a reference's "[[" or "]]" starts
  for (const refs::RefSpan& ref : refs::page_refs(text)) {
    cuts.push_back(ref.start);
    cuts.push_back(ref.end - 2);
  }
  std::sort(cuts.begin(), cuts.end());
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // Two references never share a bracket, but a cut that overlaps the one before must still
    // leave the copy in order.
    if (cut > from) out.append(text.substr(from, cut - from));
    from = std::max(from, cut + 2);
  }
  if (from < text.size()) out.append(text.substr(from));
  return out;
}

std::uint64_t count_pairs(std::string_view text, std::string_view pair) {
  std::uint64_t count = 0;
  // The search resumes after the whole pair, which rules out overlaps; `pair` must not be empty,
  // or the position would never advance.
  for (std::size_t at = text.find(pair); at != std::string_view::npos;
       at = text.find(pair, at + pair.size())) {
    ++count;
  }
  return count;
}

std::vector<LinkCount> link_counts(std::string_view text) {
  std::vector<LinkCount> counts;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const refs::RefSpan& ref : refs::page_refs(text)) {
    // The next free slot is offered as the index: a new name takes it, a repeated one gets the
    // slot it already has. The names b, a, b give b 2, then a 1.
    const auto [found, first] = index.try_emplace(ref.name, counts.size());
    if (first) {
      counts.push_back({std::string(ref.name), 1});
    } else {
      ++counts[found->second].count;
    }
  }
  return counts;
}

std::vector<KeyCount> key_counts(std::string_view text) {
  return count_refs(text).keys;
}

// With Foo twice, foo once and Bar once, the keys are foo 3 and bar 1, and `key_index` is 0, 0, 1.
Counts count_refs(std::string_view text) {
  Counts counts{link_counts(text), {}, {}};
  std::unordered_map<std::string, std::size_t> index;
  counts.key_index.reserve(counts.links.size());
  for (const LinkCount& link : counts.links) {
    std::string key = key_of(link.name);
    const auto [found, first] = index.try_emplace(std::move(key), counts.keys.size());
    if (first) {
      // The insertion moved the key into the map, so its text is copied from there and not from
      // `key`.
      counts.keys.push_back({found->first, link.count});
    } else {
      counts.keys[found->second].count += link.count;
    }
    counts.key_index.push_back(found->second);
  }
  return counts;
}

std::string excerpt(std::u32string_view chars, std::size_t at) {
  at = std::min(at, chars.size());
  const std::size_t start = line_start(chars, at);
  const std::size_t feed = chars.find(kLineFeed, at);
  const std::size_t end = feed == std::u32string_view::npos ? chars.size() : feed;

  std::string out;
  const auto append = [&out](std::u32string_view part) {
    for (const char32_t c : part) unicode::append_utf8(out, c);
  };
  // Exactly 30 characters before the position are shown whole; 31 become "..." and the last 30.
  if (at - start <= kHeadChars) {
    append(chars.substr(start, at - start));
  } else {
    out += kEllipsis;
    append(chars.substr(at - kHeadChars, kHeadChars));
  }
  if (end - at <= kTailChars) {
    append(chars.substr(at, end - at));
  } else {
    append(chars.substr(at, kTailChars));
    out += kEllipsis;
  }
  return out;
}

ProseResult check_prose(std::string_view before, std::string_view after) {
  const std::string stripped_before = strip_refs(before);
  const std::string stripped_after = strip_refs(after);
  // Equal bytes are equal characters: the usual pass needs no decoding.
  if (stripped_before == stripped_after) return {};
  const std::u32string a = unicode::code_points(stripped_before);
  const std::u32string b = unicode::code_points(stripped_after);
  if (a == b) return {};
  // `std::mismatch` with three iterators reads the second text as far as the first range goes,
  // hence the limit. When one text is the start of the other, the difference lies at the shorter
  // length.
  const std::size_t shorter = std::min(a.size(), b.size());
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + shorter, b.begin()).first - a.begin());
  FirstDifference difference{
      1 + line_feeds_before(a, at),
      at - line_start(a, at) + 1,
      excerpt(a, at),
      excerpt(b, at),
  };
  return {false, std::move(difference)};
}

BracketResult check_brackets(std::string_view text) {
  BracketResult result;
  result.opens = count_pairs(text, "[[");
  result.closes = count_pairs(text, "]]");
  // Brackets and line feeds are ASCII, and no byte of a longer UTF-8 sequence is ASCII, so the
  // scan walks bytes; only the place it finds is counted in characters.
  const auto opens_at = [text](std::size_t i) {
    return i + 1 < text.size() && text[i] == '[' && text[i + 1] == '[';
  };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (!opens_at(i)) continue;
    // Only the first bracket or line feed after the opening decides, so "[[a [[b" nests, while a
    // line feed or "]]" between the two openings does not let them pair up.
    std::size_t j = text.find_first_of("\n[]", i + 2);
    if (j != std::string_view::npos && opens_at(j)) {
      // The prefix is decoded only to turn the byte offset of the outer "[[" into a character
      // index; this happens at most once, because the loop then ends.
      const std::u32string chars = unicode::code_points(text.substr(0, i));
      const std::size_t at = chars.size();
      result.nested =
          Nested{1 + line_feeds_before(chars, at), excerpt(unicode::code_points(text), at)};
      break;
    }
  }
  // Both conditions are needed: "[[a [[b]]]]" has two opens and two closes, yet it nests.
  result.ok = result.opens == result.closes && !result.nested;
  return result;
}

RefsPreservedResult check_refs_preserved(std::string_view before, std::string_view after) {
  return check_refs_preserved(count_refs(before), count_refs(after));
}

RefsPreservedResult check_refs_preserved(const Counts& before, const Counts& after) {
  std::unordered_map<std::string_view, std::uint64_t> kept;
  for (const KeyCount& key : after.keys) kept.emplace(key.key, key.count);

  // A key is shown as it was first written in `before`: its first link count's name.
  std::vector<const std::string*> term_of(before.keys.size(), nullptr);
  for (std::size_t i = 0; i < before.links.size(); ++i) {
    const std::string*& term = term_of[before.key_index[i]];
    if (term == nullptr) term = &before.links[i].name;
  }

  RefsPreservedResult result;
  for (std::size_t k = 0; k < before.keys.size(); ++k) {
    const KeyCount& key = before.keys[k];
    const auto found = kept.find(key.key);
    const std::uint64_t now = found == kept.end() ? 0 : found->second;
    // A drop from 3 to 1 is listed with both counts, a rise is not. `term_of[k]` is set for counts
    // made by `count_refs`, which creates each key from a link.
    if (now < key.count) result.removed.push_back({*term_of[k], key.count, now});
  }
  // The order follows the term shown, not its key, so "Zoo" comes before "apple".
  std::stable_sort(result.removed.begin(), result.removed.end(),
                   [](const Removed& x, const Removed& y) { return x.term < y.term; });
  result.ok = result.removed.empty();
  return result;
}

json::object to_json(const ProseResult& prose) {
  json::object out{{"ok", prose.ok}};
  if (const auto& difference = prose.first_difference) {
    out["firstDifference"] = json::object{
        {"line", difference->line},
        {"column", difference->column},
        {"before", difference->before},
        {"after", difference->after},
    };
  }
  return out;
}

json::object to_json(const BracketResult& brackets) {
  json::object out{{"ok", brackets.ok}, {"opens", brackets.opens}, {"closes", brackets.closes}};
  if (const auto& nested = brackets.nested) {
    out["nested"] = json::object{{"line", nested->line}, {"excerpt", nested->excerpt}};
  }
  return out;
}

json::object to_json(const RefsPreservedResult& preserved) {
  json::array removed;
  removed.reserve(preserved.removed.size());
  for (const Removed& entry : preserved.removed) {
    removed.push_back(
        json::object{{"term", entry.term}, {"before", entry.before}, {"after", entry.after}});
  }
  return json::object{{"ok", preserved.ok}, {"removed", std::move(removed)}};
}

}  // namespace quillmap::tools::check_links::text
