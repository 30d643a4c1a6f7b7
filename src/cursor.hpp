// Cursor tokens: the opaque "nextCursor" a paged result hands out and the client passes back,
// alone, to read the next page. The token holds everything the next call needs (the issuing
// tool, its stored arguments, where the next page starts, the entry the page before ended on
// and the snapshot key) as unpadded base64url of compact JSON. Any text may come back; each
// gets a Cursor or one of the invalid-parameter texts, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"
#include "snapshots.hpp"

namespace quillmap::cursor {

/// The example of every cursor error: the token passed back as it was sent.
inline constexpr std::string_view kTokenExample = "cursor: \"<nextCursor>\"";

/// Where the next page starts.
struct Position {
  /// The index, from 0, of the next page's first entry in the whole listing.
  struct Index {
    std::uint64_t at = 0;
    friend bool operator==(const Index&, const Index&) = default;
  };
  /// For a result of three lists, where the next page starts in each.
  struct Sections {
    std::uint64_t blocks = 0;
    std::uint64_t references = 0;
    std::uint64_t related = 0;
    friend bool operator==(const Sections&, const Sections&) = default;
  };
  std::variant<Index, Sections> kind;
  friend bool operator==(const Position&, const Position&) = default;
};

/// The last entry shown of each of three lists; absent when the list showed none.
struct SectionAnchors {
  std::optional<std::int64_t> blocks;
  std::optional<std::int64_t> references;
  std::optional<std::int64_t> related;
  friend bool operator==(const SectionAnchors&, const SectionAnchors&) = default;
};

/// The entry on which the page before ended.
struct Anchor {
  using Id = std::int64_t;   // an entity id
  using Text = std::string;  // a block uuid or a page name
  using Sections = SectionAnchors;
  std::variant<Id, Text, Sections> kind;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

/// The content of a token.
struct Cursor {
  std::uint64_t v = 1;  // the format version; always 1
  std::string tool;     // the tool that issued it
  json::object args;    // the call's stored arguments, in their stored order
  Position position;
  Anchor anchor;
  snapshots::SnapshotKey snapshot;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

/// Bytes as base64url without padding: the outer form of every token.
std::string base64url_encode(std::string_view bytes);

/// The token: compact JSON of the cursor ("v", "tool", "args", "position", "anchor",
/// "snapshot"), as base64url without padding.
std::string encode(const Cursor& cursor);

/// The cursor in the token, or the invalid-parameter error of a token that is not base64url,
/// holds no cursor, has no or another version, or was made by another tool than `tool`.
Result<Cursor, errors::ToolError> decode(std::string_view token, std::string_view tool);

/// The invalid-parameter error of a bad cursor: the token shortened to 24 characters and
/// quoted, and what `tool` expected, with the reason (one short lower-case clause).
errors::ToolError invalid(std::string_view token, std::string_view tool, std::string_view reason);

/// The error of a token whose content `tool` never writes: "this is not a cursor of this tool: "
/// and what is wrong with it (`clause`, such as "its position is not one page").
errors::ToolError not_this_tools(std::string_view token, std::string_view tool,
                                 std::string_view clause);

/// The cursor's position or anchor as the kind `tool` writes (a `Position::Index`, an
/// `Anchor::Text`, ...), or the error of `not_this_tools` with `clause`.
template <class Kind>
Result<Kind, errors::ToolError> position_as(const Cursor& cursor, std::string_view token,
                                            std::string_view tool, std::string_view clause) {
  const Kind* kind = std::get_if<Kind>(&cursor.position.kind);
  if (kind == nullptr) return err(not_this_tools(token, tool, clause));
  return *kind;
}
template <class Kind>
Result<Kind, errors::ToolError> anchor_as(const Cursor& cursor, std::string_view token,
                                          std::string_view tool, std::string_view clause) {
  const Kind* kind = std::get_if<Kind>(&cursor.anchor.kind);
  if (kind == nullptr) return err(not_this_tools(token, tool, clause));
  return *kind;
}

}  // namespace quillmap::cursor
