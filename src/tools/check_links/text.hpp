// The checks of a link pass that need no graph: the prose must come back unchanged once the link
// brackets are taken out, the brackets must balance without nesting, and every reference of the
// text before must still be there. Also the counting and keying of references that the graph
// lookup builds on. Everything here is a pure function of its texts and takes any bytes; positions,
// lines, columns and excerpt lengths count characters (code points), never bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace quillmap::tools::check_links::text {

/// A reference name exactly as written (case and spaces kept) and how many references carry it.
struct LinkCount {
  std::string name;
  std::uint64_t count = 0;

  friend bool operator==(const LinkCount&, const LinkCount&) = default;
};

/// A lookup key and the references, under any of its names, that have it.
struct KeyCount {
  std::string key;
  std::uint64_t count = 0;

  friend bool operator==(const KeyCount&, const KeyCount&) = default;
};

/// Where the stripped texts first part, shown in the stripped `before` (line and column, from 1).
struct FirstDifference {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string before;  // the excerpt of the stripped `before` there
  std::string after;   // the excerpt of the stripped `after` there

  friend bool operator==(const FirstDifference&, const FirstDifference&) = default;
};

/// Whether the prose survived the pass.
struct ProseResult {
  bool ok = true;
  std::optional<FirstDifference> first_difference;  // only when not ok

  friend bool operator==(const ProseResult&, const ProseResult&) = default;
};

/// The first place where a "[[" opens inside another one on the same line.
struct Nested {
  std::uint64_t line = 0;
  std::string excerpt;

  friend bool operator==(const Nested&, const Nested&) = default;
};

/// Whether the double brackets of a text balance and do not nest.
struct BracketResult {
  bool ok = true;
  std::uint64_t opens = 0;
  std::uint64_t closes = 0;
  std::optional<Nested> nested;

  friend bool operator==(const BracketResult&, const BracketResult&) = default;
};

/// A key that `after` holds fewer times than `before`, under its first name in `before`.
struct Removed {
  std::string term;
  std::uint64_t before = 0;
  std::uint64_t after = 0;

  friend bool operator==(const Removed&, const Removed&) = default;
};

/// Whether every reference of `before` is kept.
struct RefsPreservedResult {
  bool ok = true;
  std::vector<Removed> removed;  // by term, in byte order

  friend bool operator==(const RefsPreservedResult&, const RefsPreservedResult&) = default;
};

/// The references of one text counted once, for every check and lookup that reads them.
struct Counts {
  std::vector<LinkCount> links;        // as `link_counts` gives them
  std::vector<KeyCount> keys;          // as `key_counts` gives them
  std::vector<std::size_t> key_index;  // for each link count, the index of its key count
};

/// The lookup form of a name: White_Space trimmed from both ends, then the full lower-case
/// mapping (final sigma included). Foo, foo, FOO and " Foo " share one key.
std::string key_of(std::string_view name);

/// The text without the "[[" and "]]" of its references; everything else, stray brackets
/// included, stays in order.
std::string strip_refs(std::string_view text);

/// The occurrences of `pair` ("[[" or "]]") counted left to right without overlap: "[[[" holds
/// one, "[[[[" two.
std::uint64_t count_pairs(std::string_view text, std::string_view pair);

/// One entry per distinct reference name (compared byte for byte), in order of first occurrence.
std::vector<LinkCount> link_counts(std::string_view text);

/// One entry per distinct key, in order of first occurrence, summing its names' counts.
std::vector<KeyCount> key_counts(std::string_view text);

/// Both counts of the text, each name keyed once.
Counts count_refs(std::string_view text);

/// The position `at` (at most `chars.size()`) within its line: up to 30 characters before it
/// ("..." and the last 30 when there are more) and up to 50 from it (the first 50 and "..." when
/// there are more). Only a line feed ends a line, and none appears in the excerpt.
std::string excerpt(std::u32string_view chars, std::size_t at);

/// Whether `after` strips back to the stripped `before`, else where they first differ.
ProseResult check_prose(std::string_view before, std::string_view after);

/// Counts of "[[" and "]]" and the first nesting: a "[[" followed, on the same line and before
/// any other bracket, by another "[[".
BracketResult check_brackets(std::string_view text);

/// The keys `after` holds fewer times than `before`.
RefsPreservedResult check_refs_preserved(std::string_view before, std::string_view after);
/// The same from the texts' counts.
RefsPreservedResult check_refs_preserved(const Counts& before, const Counts& after);

/// {"ok"} and, when not ok, "firstDifference": {"line","column","before","after"}.
json::object to_json(const ProseResult& prose);
/// {"ok","opens","closes"} and, when a nesting was found, "nested": {"line","excerpt"}.
json::object to_json(const BracketResult& brackets);
/// {"ok","removed":[{"term","before","after"}]}.
json::object to_json(const RefsPreservedResult& preserved);

}  // namespace quillmap::tools::check_links::text
