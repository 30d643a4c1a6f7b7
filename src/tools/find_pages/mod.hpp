// logseq_find_pages: lists non-journal pages by name, exact names or a page property.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>

#include "client.hpp"
#include "json.hpp"
#include "snapshots.hpp"
#include "tool.hpp"

namespace quillmap::tools::find_pages {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The whole call: the arguments or the cursor read, the listing taken from the cursor's
/// snapshot or read afresh with one logseq.Editor.getAllPages, one page of it fitted to the page
/// size and the result budget, and the listing kept when more pages follow. `now` is the instant
/// the call began, which the snapshot store dates and expires listings by.
boost::asio::awaitable<tool::Outcome> find_pages(
    std::optional<json::object> arguments, const client::LogseqClient& client,
    snapshots::Snapshots& snapshots, bool tips,
    snapshots::Instant now = snapshots::MonotonicClock::now());

}  // namespace quillmap::tools::find_pages
