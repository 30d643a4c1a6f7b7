// The side information every tool result carries: warnings that say what was left out and how
// to get it, named counts and paging state, and the result that lists the pages an ambiguous
// name may mean. The Markdown footer reads warnings back by their JSON keys, so the JSON forms
// here are binding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.hpp"

namespace quillmap::errors {
struct AmbiguousPage;
}
namespace quillmap::resolve {
struct Candidate;
}

namespace quillmap::meta {

struct Warning;

/// The warning of a Logseq read that got no answer: `message`, which says what is missing and
/// ends in a blank, then how to retry.
Warning unavailable(std::string code, std::string message);

/// One warning of a result.
struct Warning {
  std::string code;                             // lower snake case, for machines
  std::string message;                          // for the reader
  std::optional<std::string> how_to_fetch_all;  // only when the rest can be fetched

  /// {"code","message"} and "howToFetchAll" only when present.
  json::object to_json() const;

  friend bool operator==(const Warning&, const Warning&) = default;
};

/// A named count of a result's meta block.
using Count = std::pair<std::string, std::uint64_t>;

/// The meta block of a result.
struct ResultMeta {
  /// `has_more` is true when some warning says how to fetch the rest; no next cursor; a count
  /// named twice keeps its first place and its last value.
  ResultMeta(std::vector<Warning> warnings, const std::vector<Count>& counts);

  /// "hasMore", "nextCursor" (only when present), "warnings" and "totals".
  json::object to_json() const;
  /// Appends the same members, in the same order, to a result object of a tool's own.
  void append_to(json::object& result) const;

  bool has_more = false;
  std::optional<std::string> next_cursor;
  std::vector<Warning> warnings;
  std::vector<Count> totals;
};

/// One candidate object: "name", "originalName", "matchedBy", "reason".
json::object candidate(const resolve::Candidate& candidate);

/// The compact JSON result that lists the pages an ambiguous name may mean, with its warnings
/// and counts; an ordinary result, not an error.
std::string ambiguous_page_result(const errors::AmbiguousPage& page);

}  // namespace quillmap::meta
