/*
 * Builds the entries of a timeline asked for by page, through awaited reads in which each step
 * leans on earlier ones. The page name is resolved first, because the alias group, the block tree,
 * the page record and the mentions query are all derived from it. Own blocks and mentions are then
 * joined in one array, made unique by id, filtered by the period and split into day entries, while
 * the mentions' references go to a table of their own. Reads that came back empty are remembered
 * as flags, and finish turns them into warnings at the end.
 */
#include "tools/explore_timeline/mentions.hpp"

#include <algorithm>
#include <span>

#include "block_tree.hpp"
#include "page_fetch.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "text.hpp"

namespace quillmap::tools::explore_timeline::mentions {
namespace {

constexpr std::string_view kTreeMethod = "logseq.Editor.getPageBlocksTree";

// The one argument of getPageBlocksTree: the page's name.
json::array name_argument(const std::string& name) {
  json::array out;
  out.emplace_back(name);
  return out;
}

// The page road's warnings, head and alias ids, once every read is done.
void finish(Gathered& out, const resolve::alias::AliasSet& group,
            const resolve::ResolvedPage& resolved, const std::string& page_text, bool no_tree,
            bool lost_day, bool no_mentions) {
  const bool tree = !no_tree;
  const bool mentions = !no_mentions;
  // This assigns the list instead of adding to it, so the warnings of the failed reads have to be
  // pushed after it.
  out.warnings = resolve::alias::alias_set_warnings(std::span(&group, 1));
  if (!tree) out.warnings.push_back(page_blocks_unavailable());
  if (lost_day) out.warnings.push_back(page_unavailable_warning());
  if (!mentions) out.warnings.push_back(mentions_unavailable_warning());
  out.head.emplace_back(std::string("page"), json::value(page_text));
  if (auto from = page_fetch::resolved_from(page_text, resolved)) {
    out.head.emplace_back(std::string("resolvedFrom"), std::move(*from));
  }
  if (auto names = group.resolved_aliases()) {
    json::array list;
    for (const std::string& name : *names) list.emplace_back(name);
    out.head.emplace_back(std::string("resolvedAliases"), std::move(list));
  }
  for (const resolve::alias::AliasMember& member : group.members) out.alias_ids.insert(member.id);
}

}  // namespace

// Raised when the tree optional is empty, meaning a null answer. A page that truly has no blocks
// gives an engaged, empty tree and no warning.
meta::Warning page_blocks_unavailable() {
  return meta::unavailable(
      "page_blocks_unavailable",
      "LogSeq returned no answer when looking up the blocks of this page (possibly no graph "
      "open or a re-index in progress), so the page's own blocks are missing from the result. "
      "This does not mean the page has no blocks. ");
}

meta::Warning page_unavailable_warning() {
  return meta::unavailable(
      "page_unavailable",
      "LogSeq returned no answer when looking up this page (possibly no graph open or a "
      "re-index in progress), so the page's blocks lost their day and are listed with the "
      "mentions that have none. This does not mean the page has no day. ");
}

meta::Warning mentions_unavailable_warning() {
  return meta::unavailable(
      "mentions_unavailable",
      "LogSeq returned no answer when looking up the blocks that mention this page (possibly "
      "no graph open or a re-index in progress), so the mentions are missing from the result. "
      "This does not mean nothing mentions it. ");
}

boost::asio::awaitable<Result<Gathered, errors::ToolError>> page_entries(
    const client::LogseqClient& client, std::string page_text, std::optional<days::Period> period,
    Args args, json::storage_ptr storage) {
  Gathered out;
  QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page_text));
  QM_CO_TRY(resolve::alias::AliasSet group,
            co_await resolve::alias::alias_set(client, resolved.page));
  // The tree, the page record and the single-name query all look the page up by this lowercase
  // name. The display name, lowered, stands in when the page has no stored name.
  const std::string lowered = resolved.page.name.value_or(text::to_lower(resolved.display_name));

  const auto tree_reader = quillmap::wire::page_blocks_tree_reader(kTreeMethod, storage);
  QM_CO_TRY(auto whole_tree, co_await client.request_elements(std::string(kTreeMethod),
                                                              name_argument(lowered), tree_reader));
  QM_CO_TRY(auto tree, tree_reader->take(std::move(whole_tree)));
  if (tree) block_tree::cut_at_max_level(*tree);
  QM_CO_TRY(std::optional<json::object> page, co_await page_fetch::fetch_page(client, lowered));
  bool lost_day = false;
  if (tree && page) {
    for (json::value& block : *tree) {
      // Only the top-level blocks of the tree are given the page record, replacing any page they
      // had. The split into days needs it to find their journal day.
      if (json::object* object = block.if_object()) (*object)["page"] = *page;
    }
  } else if (tree && !page && !tree->empty()) {
    // An empty tree has no block whose day could be lost, so a missing page record then costs
    // nothing and is not warned about.
    lost_day = true;
  }

  // References are asked for only when top concepts are wanted, since they make each row larger.
  const bool with_refs = args.top_concepts_limit > 0;
  edn::Query query;
  if (group.members.size() >= 2) {
    QM_CO_TRY(std::vector<std::uint64_t> ids, group.ids());
    std::vector<std::uint64_t> own;
    // `own` is the group without the resolved page: for ids 12, 30 and 41 with page 12 it holds 30
    // and 41. If the page has no entity id, nothing is left out and both lists are equal.
    const std::optional<std::int64_t> excluded = resolved.page.entity_id();
    for (const std::uint64_t id : ids) {
      if (!excluded || static_cast<std::int64_t>(id) != *excluded) own.push_back(id);
    }
    query = queries::blocks_referencing_pages(ids, own, with_refs);
  } else {
    query = queries::blocks_referencing_page(lowered, with_refs);
  }
  QM_CO_TRY(auto mentions, co_await block_rows(client, std::move(query), storage));
  if (mentions) {
    out.refs.reserve(mentions->size());
    for (json::value& block : *mentions) {
      json::object* object = block.if_object();
      if (object == nullptr) continue;
      // Both members found in one pass over the block's: an object's keys are distinct.
      json::object::iterator found = object->end();
      const json::value* id = nullptr;
      for (auto member = object->begin(); member != object->end(); ++member) {
        if (member->key() == "refs") {
          found = member;
        } else if (member->key() == "id") {
          id = &member->value();
        }
      }
      // Blocks without references need no change. For the others the references are recorded under
      // the block's id and then taken out of the block, and one whose id is not a whole number
      // loses them unrecorded.
      if (found == object->end()) continue;
      if (const auto whole = id ? quillmap::wire::whole_number(*id) : std::nullopt) {
        out.refs.set(*whole, found->value());
      }
      // Erasing comes last because it can move another member into the freed place, which would
      // leave `id` and `found` pointing at the wrong one.
      object->erase(found);
    }
  }
  // Made on `storage`, so blocks already living there are moved in without a deep copy.
  json::array all(storage);
  if (tree) {
    for (json::value& block : *tree) all.push_back(std::move(block));
  }
  if (mentions) {
    for (json::value& block : *mentions) all.push_back(std::move(block));
  }
  all = days::in_period(days::unique_by_id(std::move(all)), period);
  out.entries = days::entries_by_day(std::move(all));
  // The dated entries come first, oldest first: the days the page's blocks span are theirs.
  if (!out.entries.empty() && out.entries.front().date) {
    // The front entry is dated, so the first undated one has a dated entry before it; with none
    // undated the search gives the end, and the step back lands on the last entry. Dates 20240105,
    // 20240109 and none give the period 20240105 to 20240109.
    const auto undated =
        std::ranges::find_if(out.entries, [](const days::DayEntry& entry) { return !entry.date; });
    out.page_days = days::Period{*out.entries.front().date, *std::prev(undated)->date};
  }

  // Moving the blocks out left both optionals engaged, so has_value still tells whether the read
  // was answered.
  finish(out, group, resolved, page_text, !tree.has_value(), lost_day, !mentions.has_value());
  co_return out;
}

}  // namespace quillmap::tools::explore_timeline::mentions
