// The arguments of logseq_get_page and the schema that clients see and the readers apply: the
// reading of a call (aliases, the schema, the cursor, the pairings of detail and format), the
// reading back of a cursor's arguments, and the stored arguments every page of a long read
// carries in its cursor.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "args.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "page_argument.hpp"
#include "result.hpp"
#include "tools/table.hpp"
#include "tree_paging.hpp"

namespace quillmap::tools::get_page {

/// The tool's name, written into its cursors and checked when they come back.
inline constexpr std::string_view kToolName = "logseq_get_page";

/// How much of the page comes back: the page alone (the default), with its nested blocks, or
/// its top-level blocks in brief.
enum class Detail { Page, Full, Outline };
inline constexpr std::array<std::string_view, 3> kDetailWords = {"page", "full", "outline"};

/// The form of the result: JSON (the default), Markdown (page or full) or TOON (outline).
enum class PageFormat { Json, Markdown, Toon };
inline constexpr std::array<std::string_view, 3> kPageFormatWords = {"json", "markdown", "toon"};

/// One call's arguments, in the order they are read and reported.
struct Args {
  std::optional<std::string> page;  // required unless cursor is given
  std::optional<Detail> detail;     // absent: page
  bool resolve_refs = false;
  std::optional<PageFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// "name" and "page_name" are read as "page".
  static constexpr auto& kAliases = page_argument::PAGE_ALIASES;
  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

/// What the front of every paged tool hands this one: fresh arguments or a cursor read back.
using Call = tools::Call<Args, tree_paging::Resume>;

/// A call's arguments once read and checked.
struct Settled {
  Args args;  // the page is present and the detail settled
  /// The cursor read back, when the call came with one; its arguments are `args`.
  std::optional<tree_paging::Resume> resume;
  /// The stored arguments of a full or outline read; none for detail page.
  std::optional<json::object> stored;

  Detail detail() const { return args.detail.value_or(Detail::Page); }
};

/// The steps after the front: a cursor's own arguments read back, the page required, the
/// pairing of detail, format and resolve_refs checked, the stored arguments made.
Result<Settled, errors::ToolError> settle(Call call);

/// A call's argument object (none counts as empty) through the front and `settle`: every check
/// the tool makes before it asks Logseq anything. The first problem is the call's error.
Result<Settled, errors::ToolError> read_call(std::optional<json::object> arguments);

/// The arguments a cursor of this tool holds: a read of the blocks or of the outline of a page,
/// with a page, no cursor and an allowed pairing; anything else is an invalid cursor.
Result<Args, errors::ToolError> paged_args(const tree_paging::Resume& resume);

/// The pairings of detail, format and resolve_refs that are refused: resolve_refs with the
/// outline, markdown with the outline, and toon with anything but the outline.
Result<void, errors::ToolError> check_combination(Detail detail, std::optional<PageFormat> format,
                                                  bool resolve_refs);

/// The error of a call with neither page nor cursor.
using page_argument::needs_page;

/// The stored arguments of a full or outline read: "page" as given, "detail", then
/// "resolve_refs" (only when true) and "format" (only when given).
json::object stored_arguments(const Args& args, std::string_view page);

}  // namespace quillmap::tools::get_page
