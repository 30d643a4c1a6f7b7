// logseq_get_current: what the user has open in Logseq right now. The open page, the block
// being edited and the selection are asked for at once; the pages of the blocks are named
// through one Datalog query, and the answer is cut to the result budget by dropping selected
// blocks from the end. Nothing is kept between calls.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "client.hpp"
#include "tool.hpp"

namespace quillmap::tools::get_current {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// One call: the three editor reads run concurrently and are all awaited; the first failure in
/// the order page, block, selection ends the call. The result is one compact JSON text.
boost::asio::awaitable<tool::Outcome> get_current(const client::LogseqClient& client);

}  // namespace quillmap::tools::get_current
