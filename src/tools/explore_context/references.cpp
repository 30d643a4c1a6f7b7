/*
 * Turns the blocks that link to a page into groups, with blocks and pages held as JSON texts in a
 * store instead of as parsed values. backlinks starts the work: for a page with aliases it runs
 * one query, gathers the rows with group_by_source_page and writes them through keep_group; for a
 * lone page a sink receives the answer and yields the groups. Either way the store is handed back
 * with the groups, whose records refer to texts inside it. rank_backlinks is a separate step that
 * orders finished groups by block count.
 */
#include "tools/explore_context/references.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "block_tree.hpp"
#include "entity.hpp"
#include "order.hpp"
#include "resolve/queries.hpp"
#include "tools/explore_context/wire.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_context::references {
namespace {

const json::value* member(const json::value& object, std::string_view key) {
  const json::object* o = object.if_object();
  return o != nullptr ? o->if_contains(key) : nullptr;
}

std::string group_name(const SourceGroup& group) {
  const json::value* name = member(group.page, "name");
  return name != nullptr ? value_text(*name) : std::string();
}

}  // namespace

// A string gives its bare characters, without quotes; other values give their JSON, so the number
// 7 becomes the text 7.
std::string value_text(const json::value& value) {
  if (const json::string* s = value.if_string()) return std::string(*s);
  return json::write(value);
}

Kept keep(const json::value& value, json::WrittenTexts& texts) {
  return {texts.add(value), entity::id_of(&value)};
}

namespace {

// The member `key` of a page when it is there and not null.
const json::value* given_member(const json::value& page, std::string_view key) {
  const json::value* given = member(page, key);
  return given != nullptr && !given->is_null() ? given : nullptr;
}

// What a group reads of a page as an answer held it, but its text.
GroupPage group_page_of(const json::value& page) {
  GroupPage read;
  read.given = !page.is_null();
  read.has_members = page.is_object() && !page.get_object().empty();
  if (const json::value* name = given_member(page, "name")) read.name = value_text(*name);
  if (const json::value* id = given_member(page, "id")) {
    // An id that is not a whole number is read as 0 and still counts as given, so keep_blocks does
    // not look to the first block's page for another.
    read.id = quillmap::wire::whole_number(*id).value_or(0);
  }
  read.entity_id = entity::id_of(&page);
  return read;
}

// `keep_group` of `count` blocks told apart by `block_page(i)`, the "page" member of block i (null
// when none), and `keep_block(i)`, the block kept, on the group's own `page`.
template <class BlockPage, class KeepBlock>
KeptGroup keep_blocks(std::size_t count, const GroupPage& page, json::WrittenTexts& texts,
                      BlockPage block_page, KeepBlock keep_block) {
  KeptGroup group;
  // What the group's page does not tell, the first block's page does.
  const json::value* first = count > 0 ? block_page(0) : nullptr;
  const GroupPage of_first =
      first != nullptr && first->is_object() ? group_page_of(*first) : GroupPage{};
  // Name and id fall back separately: a page with the name "a" but no id, whose first block's page
  // has id 7, gives a group named "a" with id 7.
  if (const auto& name = page.name ? page.name : of_first.name) group.name = *name;
  group.id = page.id.value_or(of_first.id.value_or(0));
  // Counts the blocks skipped below too, so this can exceed the number of references: three
  // blocks, one of them without a page, in a group without its own page give 3 here and two
  // references.
  group.blocks = count;
  group.references.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text = page.text;
    bool has_members = page.has_members;
    std::optional<std::int64_t> id = page.entity_id;
    // With a page of its own, the group uses that page's one text for all its references. Without
    // one, the text, the id and the member check come from the block's page.
    if (!page.given) {
      const json::value* on = block_page(i);
      if (on == nullptr || on->is_null()) continue;
      text = texts.add(*on);
      has_members = on->is_object() && !on->get_object().empty();
      id = entity::id_of(on);
    }
    group.references.push_back({keep_block(i), text});
    // The reference is already stored at this point. A page that is empty, has no id or repeats an
    // id is only left out of the list of distinct pages, where the first text for an id stays.
    if (!has_members) continue;
    const auto same = [&](const Kept& kept) { return kept.id == id; };
    if (!id || std::any_of(group.pages.begin(), group.pages.end(), same)) continue;
    group.pages.push_back({text, id});
  }
  return group;
}

}  // namespace

KeptGroup keep_group(std::span<const json::value> blocks, const json::value& page,
                     json::WrittenTexts& texts) {
  GroupPage own = group_page_of(page);
  // The group's own page is written once, however many blocks sit on it.
  if (own.given) own.text = texts.add(page);
  return keep_blocks(
      blocks.size(), own, texts, [&](std::size_t i) { return entity::page_of(&blocks[i]); },
      [&](std::size_t i) { return keep(blocks[i], texts); });
}

// These blocks are already kept, so only missing page texts are written here. When page.given is
// set, the caller must have filled page.text beforehand.
KeptGroup keep_group(std::span<const BlockOnPage> blocks, const GroupPage& page,
                     json::WrittenTexts& texts) {
  return keep_blocks(
      blocks.size(), page, texts, [&](std::size_t i) { return &blocks[i].page; },
      [&](std::size_t i) { return blocks[i].block; });
}

// Groups come out in order of first appearance, their blocks by ascending id. Rows without a page
// object that has an id are dropped. Of blocks with the same id on one page the last wins: ids 5,
// 3, 5 give 3 and then the second 5.
std::vector<SourceGroup> group_by_source_page(std::vector<json::value> blocks) {
  struct Building {
    SourceGroup group;
    std::unordered_map<std::int64_t, std::size_t> by_block;  // block id to position
    std::vector<std::int64_t> ids;                           // beside each block
  };
  std::vector<Building> groups;
  std::unordered_map<std::int64_t, std::size_t> by_page;
  for (json::value& entry : blocks) {
    if (entry.is_null() || !entry.is_object()) continue;
    json::value block(block_tree::camelize_block(std::move(entry.get_object())));
    const json::value* page = entity::page_of(&block);
    if (page == nullptr || !page->is_object()) continue;
    const std::optional<std::int64_t> page_id = entity::own_id(page);
    if (!page_id) continue;
    // The size before the push below is the new group's index, which keeps by_page in step with
    // groups.
    auto [found, created] = by_page.try_emplace(*page_id, groups.size());
    if (created) {
      groups.push_back(
          {SourceGroup{{}, json::value(block_tree::camelize_keys(page->get_object()))}, {}, {}});
    }
    // Taken only after the push above, which may move the groups in memory.
    Building& building = groups[found->second];
    // Gives the block the page as its group first saw it. The pointer page leads into this block,
    // so it must not be read after this assignment.
    block.get_object()["page"] = building.group.page;
    const std::int64_t id = entity::own_id(&block).value_or(0);
    auto [at, fresh] = building.by_block.try_emplace(id, building.group.blocks.size());
    if (fresh) {
      building.group.blocks.push_back(std::move(block));
      building.ids.push_back(id);
    } else {
      building.group.blocks[at->second] = std::move(block);
    }
  }
  std::vector<SourceGroup> out;
  out.reserve(groups.size());
  for (Building& building : groups) {
    std::vector<std::size_t> order(building.group.blocks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted instead of blocks because the ids sit in a parallel list; the blocks
    // then move once, in the final order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return building.ids[a] < building.ids[b];
    });
    SourceGroup sorted{{}, std::move(building.group.page)};
    sorted.blocks.reserve(order.size());
    for (std::size_t i : order) sorted.blocks.push_back(std::move(building.group.blocks[i]));
    out.push_back(std::move(sorted));
  }
  return out;
}

std::strong_ordering by_page_name_then_id(const SourceGroup& a, const SourceGroup& b) {
  if (const auto by_name = order::by_name(group_name(a), group_name(b)); by_name != 0) {
    return by_name;
  }
  return entity::own_id(&a.page).value_or(0) <=> entity::own_id(&b.page).value_or(0);
}

std::vector<KeptGroup> rank_backlinks(std::vector<KeptGroup> groups) {
  // Each name is placed in name order once, through its sort key, instead of compared again in
  // every comparison; the sort moves small records, and each group is moved once, into its place.
  std::vector<std::string_view> names;
  names.reserve(groups.size());
  // These are views of the groups' own names, so no group may be moved until the places below are
  // worked out.
  for (const KeptGroup& group : groups) names.push_back(group.name);
  const std::vector<std::size_t> by_name = order::sorted_by_name(names);
  struct Ranked {
    std::size_t blocks;
    std::size_t name;  // the place in name order, shared by identical names
    std::int64_t id;
    std::size_t index;
  };
  std::vector<Ranked> ranked(groups.size());
  for (std::size_t place = 0; place < by_name.size(); ++place) {
    const std::size_t i = by_name[place];
    // Identical names are neighbours in name order and share the first one's place, so that the id
    // can decide between them: a, b, b, c get the places 0, 1, 1, 3.
    const bool same_name = place > 0 && names[i] == names[by_name[place - 1]];
    ranked[i] = {groups[i].blocks, same_name ? ranked[by_name[place - 1]].name : place,
                 groups[i].id, i};
  }
  // Most blocks first, then name, then the lower id. The original index comes last, so no two
  // entries tie and the result is fixed although std::sort is not stable.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.blocks != b.blocks) return a.blocks > b.blocks;
    if (a.name != b.name) return a.name < b.name;
    if (a.id != b.id) return a.id < b.id;
    return a.index < b.index;
  });
  std::vector<KeptGroup> out;
  out.reserve(groups.size());
  for (const Ranked& r : ranked) out.push_back(std::move(groups[r.index]));
  return out;
}

boost::asio::awaitable<Result<std::optional<KeptGroups>, errors::ToolError>> backlinks(
    std::string page_name, resolve::alias::AliasSet group, const client::LogseqClient& client) {
  // A group of two or more pages is looked up by its ids and page_name goes unused; otherwise the
  // name alone is sent. In both branches an empty optional from the reader is passed on as it is,
  // apart from errors.
  if (group.members.size() >= 2) {
    QM_CO_TRY(const std::vector<std::uint64_t> ids, group.ids());
    edn::Query query = resolve::queries::linked_references_of_pages(ids);
    QM_CO_TRY(json::value answer,
              co_await client.datascript_query(std::move(query.text), std::move(query.inputs)));
    QM_CO_TRY(auto rows, wire::block_rows(std::move(answer)));
    if (!rows) co_return std::nullopt;
    std::vector<SourceGroup> groups = group_by_source_page(std::move(*rows));
    if (groups.size() >= 2) {
      std::stable_sort(groups.begin(), groups.end(),
                       [](const auto& a, const auto& b) { return by_page_name_then_id(a, b) < 0; });
    }
    KeptGroups kept;
    kept.groups.reserve(groups.size());
    for (const SourceGroup& g : groups)
      kept.groups.push_back(keep_group(g.blocks, g.page, kept.texts));
    co_return std::optional(std::move(kept));
  }
  json::array args{json::value(std::move(page_name))};
  // Shared with the sink, which needs the store while the request runs. It is moved out only at
  // the end, after take has given up the groups, and the sink is not used again.
  auto texts = std::make_shared<json::WrittenTexts>();
  const auto reader = std::make_shared<wire::LinkedReferencesSink>(texts);
  QM_CO_TRY(auto whole, co_await client.request_elements(std::string(wire::kLinkedReferences),
                                                         std::move(args), reader));
  QM_CO_TRY(auto groups, reader->take(std::move(whole)));
  if (!groups) co_return std::nullopt;
  co_return std::optional(KeptGroups{std::move(*texts), std::move(*groups)});
}

}  // namespace quillmap::tools::explore_context::references
