// logseq_get_graph: which Logseq graph the server is attached to, as Logseq describes it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "client.hpp"
#include "tool.hpp"

namespace quillmap::tools::get_graph {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// Asks Logseq for the current graph and gives its answer back unchanged, as compact JSON; a
/// null answer (no graph open) is the error "Failed to retrieve graph information".
boost::asio::awaitable<tool::Outcome> get_graph(const client::LogseqClient& client);

}  // namespace quillmap::tools::get_graph
