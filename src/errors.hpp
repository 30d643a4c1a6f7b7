// The error of every tool call, with the exact text the assistant reads, and the two page-name
// failures that page resolution makes: a name that names no page and a name that fits several.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client_error.hpp"
#include "edn.hpp"
#include "resolve/candidate.hpp"
#include "wire/answers.hpp"

namespace quillmap::errors {

/// The text as a JSON string literal, the way names stand in the page-name failures.
std::string quoted(std::string_view text);

/// A page name that names no page.
struct PageNotFound {
  std::string name;                  // as the call gave it, not trimmed
  std::vector<std::string> closest;  // the closest page names, best first; at most three

  /// `No page "<name>".`, then " Closest: a, b." when there are close names, then a pointer to
  /// the search tools.
  std::string text() const;
};

/// A page name that fits several pages.
struct AmbiguousPage {
  std::string name;                            // the trimmed name that was resolved
  std::vector<resolve::Candidate> candidates;  // at most ten, in resolution's order
  std::uint64_t total = 0;                     // pages the name fits; at least the listed ones

  /// `"<name>" matches <total> pages: ...`, ending with the request to repeat the call with
  /// one exact name.
  std::string text() const;
};

/// "Showing <listed> of <total>, the most this lists; ..." with the way to narrow a name down:
/// the sentence shared by the ambiguous-page text and its "candidates_truncated" warning.
std::string candidates_cut_sentence(std::uint64_t listed, std::uint64_t total);

/// The error of a tool call. Every kind converts to it implicitly.
struct ToolError {
  using Logseq = client::LogseqError;
  using UnexpectedShape = wire::ShapeError;
  /// A bad tool argument; `parameter` is "arguments" for the argument object as a whole.
  struct InvalidParameter {
    std::string parameter;
    std::string problem;
    std::string expected;
    std::optional<std::string> example;  // no "Example:" line when absent or empty
  };
  using InvalidValue = edn::InvalidValue;
  /// A required entity id is missing.
  struct MissingEntityId {};
  /// A text shown unchanged.
  struct Message {
    std::string text;
  };
  using Kind = std::variant<Logseq, UnexpectedShape, InvalidParameter, PageNotFound, AmbiguousPage,
                            InvalidValue, MissingEntityId, Message>;

  template <class K, std::enable_if_t<std::is_constructible_v<Kind, K&&> &&
                                          !std::is_same_v<std::decay_t<K>, ToolError>,
                                      int> = 0>
  ToolError(K&& kind) : kind(std::forward<K>(kind)) {}  // NOLINT: every kind is a ToolError

  /// What the client reads.
  std::string text() const;

  Kind kind;
};

}  // namespace quillmap::errors
