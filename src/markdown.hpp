// Markdown of a page or a single block as the reading tools hold them after reading Logseq: a
// title, the resolved-from line, property lines, then the block tree as an indented list, cut to
// a character budget; and the footer that carries a result's warnings, paging state and tips
// under any Markdown text. Pure: JSON values in, text out; a member of the wrong kind counts as
// absent, and nothing fails.
//
// A block's Markdown can be produced on its own: `block_entry` writes one block's entry (its
// line, preceded by an "[under: ...]" line when it opens a new ancestors trail) together with its
// size in characters, counted once. `write_tree` is nothing but block_entry over a tree in
// document order, so a caller that sizes pages of a tree (tree paging) can sum the entries'
// `chars + 1` instead of rendering the whole candidate page again for every probe.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace quillmap::markdown {

/// The options of render_page.
struct PageOptions {
  std::optional<std::size_t> budget;          // characters allowed for the block lines
  std::optional<std::string> cut_note;        // written after the block lines when cut
  std::optional<std::string> fallback_title;  // the title of a page without a usable name
  bool with_blocks = false;                   // write the pre-block lines and the block tree
};

/// How a block's line is written.
struct LineFlags {
  bool snippet_lines = false;    // one snippet line (with the uuid) instead of all the content
  bool skip_pre_blocks = false;  // leave out pre-blocks and everything under them
};

/// One block's entry in a tree rendering and its length in characters (code points).
struct BlockEntry {
  std::string text;
  std::size_t chars = 0;
};

/// The state of one tree rendering.
struct TreeWriter {
  /// A writer allowed `budget` characters (no limit when none), with the given flags.
  explicit TreeWriter(std::optional<std::size_t> budget = std::nullopt, LineFlags flags = {});

  std::size_t remaining = std::numeric_limits<std::size_t>::max();
  LineFlags flags;
  std::vector<std::string> lines;         // one entry per block; an entry may hold line feeds
  std::optional<std::string> last_trail;  // the ancestors trail last written
  bool truncated = false;                 // once set, nothing more is written
};

/// "# " and the title, the resolved-from line, the property lines (from the page's pre-block when
/// blocks are written and it has one, else from "properties") and, with `with_blocks`, the
/// block tree cut to the budget, or "(this page has no blocks)".
std::string render_page(const json::value& page, const PageOptions& options);

/// "# Block ((uuid))", then the block's line and its children below it; a block marked
/// "continued" shows only its children, under "# Block ((uuid)) (continued)".
std::string render_block(const json::value& block);
/// render_block of a block whose entries, as write_tree writes them from it, are `entries`, each
/// followed by a line feed: for a caller that wrote them already.
std::string render_block_entries(const json::value& block, std::string_view entries);

/// The first of "originalName", "original-name" and "name" that is a text not blank, unchanged;
/// else the fallback, or the empty text.
std::string page_title(const json::value& page, std::optional<std::string_view> fallback);

/// "(resolved from <name as JSON>, matched by <matchedBy>)"; none without an object holding
/// both members.
std::optional<std::string> resolved_from_line(const json::value* value);

/// One property line per member of a properties object that has a text, in member order.
std::vector<std::string> render_properties(const json::value* value);

/// The content of the first top-level pre-block whose content is not blank, trailing white
/// space trimmed, as lines; none when no block qualifies.
std::optional<std::vector<std::string>> pre_block_lines(std::span<const json::value> blocks);

/// Appends the entries of the blocks and of their children, in document order, until one does
/// not fit the writer's budget: the first such entry, when nothing was written yet, is cut and
/// marked "[This block is longer than the limit and was truncated here.]".
void write_tree(TreeWriter& writer, std::span<const json::value> blocks, std::size_t depth);

/// One block's entry at `depth` as write_tree writes it after the trail `last_trail` (updated):
/// an "[under: ...]" line when the block's ancestors trail differs from it, then block_line.
BlockEntry block_entry(const json::value& block, std::size_t depth, LineFlags flags,
                       std::optional<std::string>& last_trail);
/// block_entry's text appended to `out`, for a caller that gathers entries in one text; gives
/// its characters.
std::size_t append_entry(std::string& out, const json::value& block, std::size_t depth,
                         LineFlags flags, std::optional<std::string>& last_trail);

/// A block's line at `depth` (tabs): "- " and its content, later content lines indented by two
/// spaces and a differing "resolvedContent" after "[resolved] "; with `snippet_lines`, the
/// content's snippet and "((uuid))" on one line.
std::string block_line(const json::value& block, std::size_t depth, LineFlags flags);

/// Whether "pre-block?", or else "preBlock?", is JSON true.
bool is_pre_block(const json::value& block);

/// Whether write_tree writes the block (and so may write those below it): an object, and not a
/// pre-block when pre-blocks are left out.
bool writes(const json::value& block, LineFlags flags);

/// Whether the block is an object whose "continued" is JSON true: render_block then shows its
/// children alone.
bool is_continued(const json::value& block);

/// The body of a page written with its blocks when none is written.
inline constexpr std::string_view kNoBlocks = "(this page has no blocks)";

/// "key:: text", the key in kebab case and lower case; none when the value has no text.
std::optional<std::string> property_line(std::string_view key, const json::value& value);

/// A property value as text: booleans and numbers as JSON writes them, a text not blank as it
/// is, a list as its items joined by ", ", an object as compact JSON; none for null, a blank text
/// or a list without text.
std::optional<std::string> property_text(const json::value& value);

/// A list item as text: a text not blank becomes a page link ("[[" text "]]") unless it holds
/// one; any other item reads as property_text.
std::optional<std::string> list_item_text(const json::value& value);

/// A warning as the footer shows it.
struct FooterWarning {
  std::optional<std::string> code;  // a text not empty
  std::string message;
  std::optional<std::string> how_to_fetch_all;  // a text not empty
};

/// What the footer under a Markdown result shows: the result's warnings and paging state,
/// read back from its JSON object, and the caller's tips.
struct FooterMeta {
  /// "warnings" (every element an entry; one that is no object gives an empty entry),
  /// "hasMore" when JSON true, "nextCursor" when a text not empty; the tips copied.
  static FooterMeta of_result(const json::value& result, std::span<const std::string> tips);
  static FooterMeta of_result(const json::object& result, std::span<const std::string> tips);

  /// Whether there is nothing to show: render_footer then writes nothing and with_footer
  /// leaves the text as it is, trailing white space included.
  bool empty() const;

  std::vector<FooterWarning> warnings;
  bool has_more = false;
  std::optional<std::string> next_cursor;
  std::vector<std::string> tips;
};

/// "---" and the lines "Warnings:" with one "- " line per warning, "hasMore: true",
/// "nextCursor: " and the cursor, "Tips:" with one "- " line per tip, each only when there is
/// something to show; the empty text when nothing is.
std::string render_footer(const FooterMeta& meta);

/// The text unchanged when the footer is empty; else the text without trailing white space, an
/// empty line, the footer and a line feed.
std::string with_footer(std::string text, const FooterMeta& meta);

}  // namespace quillmap::markdown
