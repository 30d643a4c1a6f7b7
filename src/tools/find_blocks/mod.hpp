// logseq_find_blocks: the blocks that meet every filter given, newest first, one page at a time.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "tool.hpp"
#include "tools/find_blocks/arguments.hpp"
#include "tools/table.hpp"

namespace quillmap::tools::find_blocks {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The call: the filters checked, the page and link names resolved with their alias groups, the
/// one search query (or the listing a cursor points to), one page of hits fitted to the budget,
/// and, with include_context, one query for the pages of that page's hits.
boost::asio::awaitable<tool::Outcome> find_blocks(Call<Args, Resume> call, Services services);

}  // namespace quillmap::tools::find_blocks
