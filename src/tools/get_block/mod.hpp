// logseq_get_block: one block by UUID, alone or with its children. The block alone comes in one
// piece; with its children it is paged through the tree paging within the result budget, the
// block and its descendants counted in document order, and continued through cursors.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/get_block/arguments.hpp"
#include "tools/table.hpp"
#include "tree_paging.hpp"

namespace quillmap::tools::get_block {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// One call, from what the front read: the arguments settled, the block fetched (with its
/// children paged to the result budget when asked) and written as the call asked.
boost::asio::awaitable<tool::Outcome> get_block(Call call, tools::Services services);

/// The same from the settled arguments, giving back the one text; `now` dates the snapshots the
/// call keeps and checks the lifetime of those it reads.
boost::asio::awaitable<Result<std::string, errors::ToolError>> read_block(
    Settled call, const client::LogseqClient& client, snapshots::Snapshots& store,
    snapshots::Instant now = snapshots::MonotonicClock::now());

/// getBlock of the uuid (with {"includeChildren": true} when `children`), its references and
/// embeds resolved when `resolve_refs` (which then appends "hasMore" and "warnings"). A block
/// Logseq does not know is the "Block not found" message. The answer is read into `storage`.
boost::asio::awaitable<Result<json::value, errors::ToolError>> fetch_block(
    const client::LogseqClient& client, std::string uuid, bool children, bool resolve_refs,
    boost::json::storage_ptr storage = {});

/// The text of a result value: Markdown of the block with its footer, or compact JSON.
std::string render(bool markdown, const json::value& value);

/// How tree paging measures the pages `render` writes, exactly; a Markdown sizer serves one
/// call.
tree_paging::Sizer page_sizer(bool markdown);

}  // namespace quillmap::tools::get_block
