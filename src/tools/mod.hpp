// The ten tools of the server: the table that binds each tool's record to its handler, the list
// `tools/list` shows, and the dispatcher that turns the name of a `tools/call` into the running
// tool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <span>
#include <string>

#include "client.hpp"
#include "dates.hpp"
#include "json.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/table.hpp"

namespace quillmap::tools {

/// The rows of the ten tools in alphabetical order of name, built once.
std::span<const Entry> table();

/// The ten tool records in alphabetical order of name, built once with the table.
const std::vector<tool::Tool>& list();

/// Runs the tool whose name is exactly `name` (byte for byte, case included) with the call's
/// argument object and gives back its outcome unchanged; nothing when no tool has the name.
/// The tool's front reads the arguments before its handler runs; logseq_get_current and
/// logseq_get_graph ignore whatever arguments the call sends.
boost::asio::awaitable<std::optional<tool::Outcome>> dispatch(
    dates::Clock clock, std::optional<json::object> arguments, std::string name,
    const client::LogseqClient& client, snapshots::Snapshots& snapshots, bool tips);

}  // namespace quillmap::tools
