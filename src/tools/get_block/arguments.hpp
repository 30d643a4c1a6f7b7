// The arguments of logseq_get_block and the schema that clients see and the readers apply: the
// reading of a call (the alias, the schema, the cursor), the reading back of a cursor's
// arguments, and the stored arguments every page of a read with children carries in its cursor.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "args.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "output_format.hpp"
#include "result.hpp"
#include "tools/get_block/aliases.hpp"
#include "tools/table.hpp"
#include "tree_paging.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::get_block {

/// The tool's name, written into its cursors and checked when they come back.
inline constexpr std::string_view kToolName = "logseq_get_block";

/// One call's arguments, in the order they are read and reported.
struct Args {
  std::optional<std::string> uuid;  // required unless cursor is given; taken as given
  bool include_children = false;
  bool resolve_refs = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON
  std::optional<std::string> cursor;

  /// "block_uuid" is read as "uuid".
  static constexpr auto& kAliases = UUID_ALIASES;
  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

/// What the front of every paged tool hands this one: fresh arguments or a cursor read back.
using Call = tools::Call<Args, tree_paging::Resume>;

/// A call's arguments once read and checked.
struct Settled {
  Args args;  // the uuid is present
  /// The cursor read back, when the call came with one; its arguments are `args`.
  std::optional<tree_paging::Resume> resume;
  /// The stored arguments of a read with children; none for the block alone.
  std::optional<json::object> stored;
};

/// The steps after the front: a cursor's own arguments read back, the uuid required, the
/// stored arguments made for a read with children.
Result<Settled, errors::ToolError> settle(Call call);

/// A call's argument object (none counts as empty) through the front and `settle`: every check
/// the tool makes before it asks Logseq anything. The first problem is the call's error.
Result<Settled, errors::ToolError> read_call(std::optional<json::object> arguments);

/// The arguments a cursor of this tool holds: a read of a block with its children, with a uuid
/// and no cursor; anything else is an invalid cursor.
Result<Args, errors::ToolError> paged_args(const tree_paging::Resume& resume);

/// The error of a call with neither uuid nor cursor.
errors::ToolError needs_uuid();

/// The stored arguments of a read with children: "uuid" as given, "include_children" true, then
/// "resolve_refs" (only when true) and "format" (only when given).
json::object stored_arguments(const Args& args, std::string_view uuid);

}  // namespace quillmap::tools::get_block
