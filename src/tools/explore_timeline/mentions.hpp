// The page road of a timeline: a page's own blocks and the blocks that mention it under any of
// its names, grouped into day entries by the journal day of the page each block sits on. A
// period, when the call gives one, only filters.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "client.hpp"
#include "errors.hpp"
#include "meta.hpp"
#include "result.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/days.hpp"
#include "tools/explore_timeline/fetch.hpp"

namespace quillmap::tools::explore_timeline::mentions {

/// The page, its alias group, its block tree and the page record through the editor, then the
/// blocks that mention any of its names, each read awaited before the next; a null answer
/// costs its part and adds its warning. The blocks are read into `storage`, which the entries
/// then live in.
boost::asio::awaitable<Result<Gathered, errors::ToolError>> page_entries(
    const client::LogseqClient& client, std::string page_text, std::optional<days::Period> period,
    Args args, json::storage_ptr storage);

/// The warnings of a page road read that got no answer: the block tree, the page record (its
/// blocks lose their day), the mentions.
meta::Warning page_blocks_unavailable();
meta::Warning page_unavailable_warning();
meta::Warning mentions_unavailable_warning();

}  // namespace quillmap::tools::explore_timeline::mentions
