// One page read from Logseq as a JSON object, for every tool and resource that reads a page by
// name: the record getPage answers, found directly or by resolving the name, a note on how it
// was resolved, and on request the block tree under "children" with its references and embeds
// resolved. What went missing on the way travels in the object as "hasMore" and "warnings".
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "resolve/mod.hpp"
#include "result.hpp"
#include "tree_paging.hpp"
#include "wire/answers.hpp"

namespace quillmap::page_fetch {

/// The reader of logseq.Editor.getPage's answer: the page checked against the editor-page
/// shape, then kept whole as Logseq sent it.
namespace wire {

/// The method whose answer `page` reads.
inline constexpr std::string_view kGetPage = "logseq.Editor.getPage";

/// Nothing for null; the answer itself once it passes as an editor page; else the shape error.
Result<std::optional<json::object>, quillmap::wire::ShapeError> page(json::value answer);

}  // namespace wire

/// A page read from Logseq, and json::write's texts of the blocks under its "children" as they
/// were read (see json::ItemTexts), when asked for: none once their references are resolved,
/// and an empty one for a block cut at block_tree::kMaxLevel.
struct FullPage {
  json::object page;
  json::ItemTexts children;
  std::vector<tree_paging::TextBlock> unbuilt;  // the blocks after "children"'s, as texts only
};

/// The page `name` names, with its blocks when `with_blocks`, and their references and embeds
/// resolved when `resolve_refs` (which also always writes "hasMore" and "warnings"); built in
/// `storage`. The blocks' texts come with them when `keep_texts`, written as the blocks are read,
/// for a caller that keeps the blocks as texts; the top-level blocks past the bound are then not
/// built but come as texts only.
boost::asio::awaitable<Result<FullPage, errors::ToolError>> fetch_full_page(
    const client::LogseqClient& client, std::string page, bool with_blocks, bool resolve_refs,
    bool keep_texts = false, boost::json::storage_ptr storage = {},
    tree_paging::BuildBound bound = {});

/// getPage of the name: the page record, or nothing when Logseq knows no such page.
boost::asio::awaitable<Result<std::optional<json::object>, errors::ToolError>> fetch_page(
    const client::LogseqClient& client, std::string name);

/// {"name","matchedBy","resolvedTo"} for a page found by alias, journal date or namespace leaf;
/// nothing for a page found by its own name.
std::optional<json::object> resolved_from(std::string_view name, const resolve::ResolvedPage& page);

/// The warning of a block tree Logseq gave no answer for.
meta::Warning blocks_unavailable();

}  // namespace quillmap::page_fetch
