// Block-reference resolution: finds the block references and embeds in a call's blocks, fetches
// their targets with one Datalog query per level (two levels: the blocks' own references, then
// those in the fetched text), and returns the blocks annotated with the resolved text and one
// entry per reference, with warnings for what was left out. The text replacement itself is the
// renderer's (render.hpp), which reads the index of fetched targets built here.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client.hpp"
#include "edn.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "resolve_refs/tokens.hpp"
#include "resolve_refs/wire.hpp"
#include "result.hpp"

namespace quillmap::resolve_refs {

/// The limits of one resolution.
struct ResolveLimits {
  std::uint64_t max_depth = 2;   // levels of references followed: the blocks' own, then their
                                 // targets' text
  std::uint64_t max_embed = 20;  // blocks one embed shows; at least 1
};

/// A fetched entity, shared between the indexes of one resolution.
using Row = std::shared_ptr<const wire::TargetRow>;

/// One block a block embed shows: the embedded block itself at level 0, its children at 1, and
/// so on down to 3.
struct EmbedItem {
  Row row;
  std::uint64_t level = 0;
};

/// An embedded page: its top-level blocks in display order, and the page itself (null when no
/// page of that name was in the answer).
struct PageEntry {
  std::vector<Row> blocks;
  Row page;
};

/// Everything fetched during one resolution.
struct Targets {
  /// Every lower-case block uuid asked for; the row is null when the answer did not hold it.
  std::unordered_map<std::string, Row> by_uuid;
  /// The blocks a block embed of the uuid shows, in display order.
  std::unordered_map<std::string, std::vector<EmbedItem>> embeds;
  /// Every lower-case page name asked for.
  std::unordered_map<std::string, PageEntry> pages;
  /// Token keys (see token_key) whose query Logseq answered with null.
  std::unordered_set<std::string> unanswered;
};

/// The rows of one answer under their parent's id, in answer order.
using ChildrenByParent = std::unordered_map<std::int64_t, std::vector<Row>>;

/// The blocks annotated with "resolvedContent" and "resolvedRefs" where their content holds a
/// reference or embed, in the given order, and the warnings of the resolution.
struct ResolvedBlocks {
  json::array blocks;
  std::vector<meta::Warning> warnings;
};

/// The token's kind name, ":" and its lookup ("ref:<uuid>"): two tokens with the same key are
/// the same reference wherever they occur.
std::string token_key(const tokens::Token& token);

/// resolve_with_limits with two levels and 20 blocks per embed.
boost::asio::awaitable<Result<ResolvedBlocks, errors::ToolError>> resolve(
    const client::LogseqClient& client, json::array blocks);

/// Resolves the references and embeds of the blocks (each possibly with nested "children"),
/// sending at most one query per level. A failed query, an answer of the wrong shape and a
/// `max_embed` of 0 are errors; a null answer only marks that level's references unavailable.
/// Blocks without any reference come back unchanged, without a query.
boost::asio::awaitable<Result<ResolvedBlocks, errors::ToolError>> resolve_with_limits(
    const client::LogseqClient& client, json::array blocks, ResolveLimits limits);

/// Appends the "content" text of every object block, a block before its children, depth first.
/// A value that is not an object is skipped with everything below it.
void collect_contents(const json::array& blocks, std::vector<std::string>& out);

/// The texts as block uuids, or the InvalidValue error of the first that is none.
Result<std::vector<edn::BlockUuid>, errors::ToolError> uuids_of(std::span<const std::string> texts);

/// Puts the rows of one answer into the index, under what the query asked for: each uuid of
/// `uuids` gets its row when the row is a block on a page or a page (else a null row); each uuid
/// of `below` with a row gets its embed items; each name of `names` gets its page and top-level
/// blocks (or none). Earlier entries are replaced.
void ingest(Targets& targets, std::span<const Row> rows, std::span<const std::string> uuids,
            std::span<const std::string> below, std::span<const std::string> names);

/// Appends the row at `level`, then, down to level 3, its children in display order, each
/// followed by its own, depth first.
void embed_items(const Row& row, std::uint64_t level, const ChildrenByParent& children,
                 std::vector<EmbedItem>& out);

/// The texts the token shows once rendered (at most `max_embed` for an embed), each the
/// target's text: what the next level scans for references.
std::vector<std::string> visible_texts(const Targets& targets, const tokens::Token& token,
                                       std::uint64_t max_embed);

/// The meta object with "hasMore" (whether a warning says how to fetch the rest) and
/// "warnings" set: replaced in place when present, appended otherwise.
json::object with_meta(json::object meta, std::span<const meta::Warning> warnings);

}  // namespace quillmap::resolve_refs
