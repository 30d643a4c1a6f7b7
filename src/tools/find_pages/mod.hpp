// logseq_find_pages: lists non-journal pages by name, exact names or a page property.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "tool.hpp"
#include "tools/find_pages/arguments.hpp"
#include "tools/table.hpp"

namespace quillmap::tools::find_pages {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// The whole call after the tools' front read it: the property filter, the listing taken from
/// the cursor's snapshot or read afresh with one logseq.Editor.getAllPages, one page of it
/// fitted to the page size and the result budget, and the listing kept when more pages follow.
boost::asio::awaitable<tool::Outcome> find_pages(Call<Args, Resume> call, Services services);

}  // namespace quillmap::tools::find_pages
