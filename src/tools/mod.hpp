// The ten tools of the server: the list `tools/list` shows, and the dispatcher that turns the
// name of a `tools/call` into the running tool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "dates.hpp"
#include "json.hpp"
#include "snapshots.hpp"
#include "tool.hpp"

namespace quillmap::tools {

/// The ten tool records in alphabetical order of name, each made anew by its definition.
std::vector<tool::Tool> list();

/// Runs the tool whose name is exactly `name` (byte for byte, case included) with the call's
/// argument object and gives back its outcome unchanged; nothing when no tool has the name.
/// Each tool receives only what it uses: the clock goes to the two tools that resolve periods,
/// and logseq_get_current and logseq_get_graph ignore whatever arguments the call sends.
boost::asio::awaitable<std::optional<tool::Outcome>> dispatch(
    dates::Clock clock, std::optional<json::object> arguments, std::string_view name,
    const client::LogseqClient& client, snapshots::Snapshots& snapshots, bool tips);

}  // namespace quillmap::tools
