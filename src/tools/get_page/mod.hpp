// logseq_get_page: one page by name, alone, with its blocks, or as an outline. The page alone
// comes in one piece; its blocks are paged through the tree paging within the result budget,
// the outline through its own listing; both continue through cursors.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/get_page/arguments.hpp"
#include "tools/table.hpp"
#include "tree_paging.hpp"

namespace quillmap::tools::get_page {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The texts of a result, each one text content, in order.
using Texts = std::vector<std::string>;

/// How a page result is written.
struct RenderOptions {
  bool tips = false;
  std::string page;  // the page argument as the caller wrote it
  bool full = false;
  bool markdown = false;
};

/// One call, from what the front read: the arguments settled, the page fetched (or the outline
/// read), paged to the result budget and written as the call asked.
boost::asio::awaitable<tool::Outcome> get_page(Call call, tools::Services services);

/// The same from the settled arguments, giving back the texts; `now` dates the snapshots the
/// call keeps and checks the lifetime of those it reads.
boost::asio::awaitable<Result<Texts, errors::ToolError>> read_page(
    Settled call, const client::LogseqClient& client, snapshots::Snapshots& store, bool tips,
    snapshots::Instant now = snapshots::MonotonicClock::now());

/// The texts of a page result object: Markdown with its footer as one text, or compact JSON
/// followed by the tips as a second text when there are any. The JSON copies the texts of the
/// blocks of "children" that `children` gives (see tree_paging::Page).
Texts render(const RenderOptions& options, const json::object& result,
             std::span<const std::string_view> children = {});

/// How tree paging measures a page of a full read as `render` writes it, exactly: compact JSON
/// and the tips, or Markdown with its footer. A Markdown sizer serves one call.
tree_paging::Sizer page_sizer(const RenderOptions& options);

/// The characters (code points) of all the texts `render` writes for the result object.
std::uint64_t rendered_size(const RenderOptions& options, const json::object& result);

}  // namespace quillmap::tools::get_page
