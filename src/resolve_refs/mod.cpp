/*
 * Fetches what a call's references point at, level by level, before any text is replaced. Each
 * round scans the current texts for tokens, gathers in a Wanted what the new ones lack, sends one
 * query if anything is lacking, files the answer in Targets, and takes the texts those tokens will
 * show as input of the next round. A Renderer is then built over Targets, so rendering works from
 * the index alone. The two sides must agree on lookup spelling, token keys and how many blocks an
 * embed shows.
 */
#include "resolve_refs/mod.hpp"

#include <algorithm>
#include <utility>

#include "block_tree.hpp"
#include "resolve_refs/ordered_set.hpp"
#include "resolve_refs/queries.hpp"
#include "resolve_refs/render.hpp"
#include "text.hpp"

namespace quillmap::resolve_refs {
namespace {

using tokens::Token;
using tokens::TokenKind;

std::vector<Row> in_display_order(std::vector<Row> siblings) {
  return block_tree::order_siblings(std::move(siblings), [](const Row& row) {
    return block_tree::SiblingLinks{row->id, row->left};
  });
}

const std::vector<Row>* children_of(const ChildrenByParent& children, std::int64_t id) {
  const auto found = children.find(id);
  return found == children.end() ? nullptr : &found->second;
}

// What one level has to fetch for its new tokens, and which tokens wait for that answer.
struct Wanted {
  OrderedSet uuids;
  OrderedSet below;
  OrderedSet names;
  // Points into the caller's token vector, which must neither grow nor go away while this Wanted
  // is in use.
  std::vector<const Token*> waiting;

  void note(const Token& token, const Targets& targets) {
    const auto known = targets.by_uuid.find(token.lookup);
    switch (token.kind) {
      case TokenKind::PageEmbed:
        names.insert(token.lookup);
        waiting.push_back(&token);
        return;
      case TokenKind::Ref:
        if (known != targets.by_uuid.end()) return;
        uuids.insert(token.lookup);
        waiting.push_back(&token);
        return;
      case TokenKind::BlockEmbed:
        // A row alone is not enough for an embed. If ((u)) at level 1 fetched u, an embed of u
        // first met at level 2 finds the row but no embeds entry, so u is queried again with its
        // descendants; a null row has nothing to embed.
        if (known != targets.by_uuid.end() &&
            (known->second == nullptr || targets.embeds.contains(token.lookup))) {
          return;
        }
        // The clause for below yields descendants only, so the embedded block itself has to be
        // asked for through uuids.
        uuids.insert(token.lookup);
        below.insert(token.lookup);
        waiting.push_back(&token);
        return;
    }
  }
};

// The query of one level's wants.
Result<edn::Query, errors::ToolError> level_query(const Wanted& wanted) {
  QM_TRY(const auto uuids, uuids_of(wanted.uuids.items()));
  QM_TRY(const auto below, uuids_of(wanted.below.items()));
  std::vector<std::string> names;
  names.reserve(wanted.names.items().size());
  // ingest later looks up the names as noted, not these copies, among lower-cased row names, so a
  // lookup must already be lower-case for its page to be found.
  for (const std::string& name : wanted.names.items()) names.push_back(text::to_lower(name));
  return queries::ref_targets(uuids, below, names);
}

// Sends one level's query: the rows of the answer, or none when Logseq gave no answer.
boost::asio::awaitable<Result<std::optional<std::vector<Row>>, errors::ToolError>> fetch(
    const client::LogseqClient& client, edn::Query query) {
  auto answer = co_await client.datascript_query(std::move(query.text), std::move(query.inputs));
  if (!answer.ok()) co_return err(errors::ToolError(std::move(answer).error()));
  auto entries = wire::target_rows(*answer);
  if (!entries.ok()) co_return err(errors::ToolError(std::move(entries).error()));
  // No rows and an empty list differ: without rows the waiting tokens become unavailable, while an
  // empty list makes their targets missing.
  if (!entries.value()) co_return std::optional<std::vector<Row>>();
  std::vector<Row> rows;
  rows.reserve(entries.value()->size());
  for (auto& entry : *entries.value()) {
    // Empty entries are dropped here, so ingest can dereference each row unchecked.
    if (entry) rows.push_back(std::make_shared<const wire::TargetRow>(std::move(*entry)));
  }
  co_return std::optional(std::move(rows));
}

// Puts one level's answer into the index; without an answer, the level's tokens stay
// unanswered.
void take_answer(Targets& targets, const Wanted& wanted,
                 const std::optional<std::vector<Row>>& rows) {
  if (!rows) {
    for (const Token* token : wanted.waiting) targets.unanswered.insert(token_key(*token));
    return;
  }
  ingest(targets, *rows, wanted.uuids.items(), wanted.below.items(), wanted.names.items());
}

bool any_token(const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(),
                     [](const std::string& text) { return !tokens::scan(text).empty(); });
}

}  // namespace

std::string token_key(const Token& token) {
  std::string key(tokens::name(token.kind));
  key += ':';
  key += token.lookup;
  return key;
}

boost::asio::awaitable<Result<ResolvedBlocks, errors::ToolError>> resolve(
    const client::LogseqClient& client, json::array blocks) {
  return resolve_with_limits(client, std::move(blocks), ResolveLimits{});
}

boost::asio::awaitable<Result<ResolvedBlocks, errors::ToolError>> resolve_with_limits(
    const client::LogseqClient& client, json::array blocks, ResolveLimits limits) {
  // Tested before the scan, so a zero limit is an error even for blocks that hold no reference.
  if (limits.max_embed == 0) {
    co_return err(errors::ToolError(
        errors::ToolError::Message{"Invalid embed limit: 0 (expected an integer, 1 or more)"}));
  }
  std::vector<std::string> texts;
  collect_contents(blocks, texts);
  if (!any_token(texts)) co_return ResolvedBlocks{std::move(blocks), {}};

  Targets targets;
  std::unordered_set<std::string> seen;  // token keys, each handled at the first level it occurs
  // With max_depth 2, round 1 handles the blocks' own tokens and round 2 those in the fetched
  // texts. With 0 nothing is fetched, and the renderer marks the tokens depth_limit, or cycle
  // where a block refers to itself.
  for (std::uint64_t level = 1; level <= limits.max_depth && !texts.empty(); ++level) {
    std::vector<Token> fresh;
    for (const std::string& text : texts) {
      for (Token& token : tokens::scan(text)) {
        if (seen.insert(token_key(token)).second) fresh.push_back(std::move(token));
      }
    }
    Wanted wanted;
    // fresh is complete before the first note, since a later push_back could move the tokens that
    // wanted points to.
    for (const Token& token : fresh) wanted.note(token, targets);
    // below needs no test of its own: note puts each of its uuids into uuids as well. Skipping the
    // query when both are empty also keeps ref_targets from its abort.
    if (!wanted.uuids.empty() || !wanted.names.empty()) {
      QM_CO_TRY(edn::Query query, level_query(wanted));
      QM_CO_TRY(const auto rows, co_await fetch(client, std::move(query)));
      take_answer(targets, wanted, rows);
    }
    texts.clear();
    if (level == limits.max_depth) break;  // the text of the last level is not scanned
    for (const Token& token : fresh) {
      for (std::string& text : visible_texts(targets, token, limits.max_embed)) {
        texts.push_back(std::move(text));
      }
    }
  }

  Renderer renderer(targets, limits);
  json::array annotated;
  annotated.reserve(blocks.size());
  for (json::value& block : blocks) annotated.push_back(renderer.annotate(std::move(block)));
  co_return ResolvedBlocks{std::move(annotated), renderer.all_warnings()};
}

void collect_contents(const json::array& blocks, std::vector<std::string>& out) {
  for (const json::value& block : blocks) {
    const json::object* object = block.if_object();
    if (object == nullptr) continue;
    const json::value* content = object->if_contains("content");
    if (content && content->is_string()) out.emplace_back(content->get_string());
    const json::value* children = object->if_contains("children");
    if (children && children->is_array()) collect_contents(children->get_array(), out);
  }
}

Result<std::vector<edn::BlockUuid>, errors::ToolError> uuids_of(
    std::span<const std::string> texts) {
  std::vector<edn::BlockUuid> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto uuid = edn::BlockUuid::parse(text);
    if (!uuid.ok()) return err(errors::ToolError(std::move(uuid).error()));
    out.push_back(std::move(uuid).value());
  }
  return out;
}

// Indexes the rows by uuid, name and parent, then fills Targets in an order that matters: the
// embeds take their root row from by_uuid, so the uuids pass has to come before the below pass.
void ingest(Targets& targets, std::span<const Row> rows, std::span<const std::string> uuids,
            std::span<const std::string> below, std::span<const std::string> names) {
  std::unordered_map<std::string, Row> by_uuid;
  std::unordered_map<std::string, Row> page_by_name;  // the first row of each lower-case name
  ChildrenByParent children;
  // Each entity stands once among the children, so that a broken answer (a row repeated, or
  // its own ancestor) cannot multiply the blocks of an embed.
  std::unordered_set<std::int64_t> placed;
  for (const Row& row : rows) {
    if (row->uuid) by_uuid[text::to_lower(*row->uuid)] = row;
    if (row->name) page_by_name.try_emplace(text::to_lower(*row->name), row);
    // The parent is tested first, so a row without one does not use up its id's place.
    if (row->parent && placed.insert(row->id).second) children[*row->parent].push_back(row);
  }

  for (const std::string& uuid : uuids) {
    const auto found = by_uuid.find(uuid);
    const bool usable = found != by_uuid.end() && (found->second->page || found->second->name);
    // A null entry carries meaning: the renderer reads a present null as missing and an absent
    // entry as depth_limit.
    targets.by_uuid[uuid] = usable ? found->second : nullptr;
  }
  for (const std::string& uuid : below) {
    const auto entry = targets.by_uuid.find(uuid);
    if (entry == targets.by_uuid.end() || entry->second == nullptr) continue;
    std::vector<EmbedItem> items;
    embed_items(entry->second, 0, children, items);
    targets.embeds[uuid] = std::move(items);
  }
  for (const std::string& name : names) {
    const auto page = page_by_name.find(name);
    PageEntry entry;
    if (page != page_by_name.end()) {
      entry.page = page->second;
      if (const std::vector<Row>* blocks = children_of(children, page->second->id)) {
        entry.blocks = in_display_order(*blocks);
      }
    }
    targets.pages[name] = std::move(entry);
  }
}

void embed_items(const Row& row, std::uint64_t level, const ChildrenByParent& children,
                 std::vector<EmbedItem>& out) {
  // Three levels below the embedded block: as deep as the target query fetches.
  constexpr std::uint64_t kDeepestLevel = 3;
  out.push_back({row, level});
  if (level >= kDeepestLevel) return;
  const std::vector<Row>* below = children_of(children, row->id);
  if (below == nullptr) return;
  // For a block with children a and b, where a has a child c, out receives the block at 0, a at 1,
  // c at 2 and b at 1.
  for (const Row& child : in_display_order(*below)) embed_items(child, level + 1, children, out);
}

// Must pick the same blocks as the renderer's expand methods, with the same cut at max_embed: a
// reference in a shown block that was not scanned here would end as depth_limit unless another
// token had fetched its target. Missing and unanswered targets give no text.
std::vector<std::string> visible_texts(const Targets& targets, const Token& token,
                                       std::uint64_t max_embed) {
  std::vector<std::string> out;
  switch (token.kind) {
    case TokenKind::Ref: {
      const auto found = targets.by_uuid.find(token.lookup);
      if (found != targets.by_uuid.end() && found->second) {
        out.push_back(tokens::target_text(*found->second));
      }
      break;
    }
    case TokenKind::BlockEmbed: {
      const auto found = targets.embeds.find(token.lookup);
      if (found == targets.embeds.end()) break;
      const std::size_t shown = std::min<std::uint64_t>(found->second.size(), max_embed);
      for (std::size_t i = 0; i < shown; ++i) {
        out.push_back(tokens::target_text(*found->second[i].row));
      }
      break;
    }
    case TokenKind::PageEmbed: {
      const auto found = targets.pages.find(token.lookup);
      if (found == targets.pages.end()) break;
      const std::size_t shown = std::min<std::uint64_t>(found->second.blocks.size(), max_embed);
      for (std::size_t i = 0; i < shown; ++i) {
        out.push_back(tokens::target_text(*found->second.blocks[i]));
      }
      break;
    }
  }
  return out;
}

json::object with_meta(json::object meta, std::span<const meta::Warning> warnings) {
  bool has_more = false;
  json::array list;
  list.reserve(warnings.size());
  for (const meta::Warning& warning : warnings) {
    // A single warning with how_to_fetch_all sets hasMore for the whole call; one without it is
    // listed but leaves the flag alone.
    has_more = has_more || warning.how_to_fetch_all.has_value();
    list.push_back(warning.to_json());
  }
  meta["hasMore"] = has_more;
  meta["warnings"] = std::move(list);
  return meta;
}

}  // namespace quillmap::resolve_refs
