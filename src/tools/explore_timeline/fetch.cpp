#include "tools/explore_timeline/fetch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "block_tree.hpp"
#include "entity.hpp"
#include "resolve/alias.hpp"
#include "resolve/mod.hpp"
#include "text.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/get_page/fetch.hpp"
#include "tools/get_page/wire.hpp"

namespace quillmap::tools::explore_timeline {
namespace {

constexpr const char* kRetry =
    "Retry in a moment, or call logseq_get_graph to check which graph is open.";

meta::Warning unavailable(std::string code, std::string message) {
  return meta::Warning{std::move(code), std::move(message) + kRetry, std::nullopt};
}

std::optional<std::int64_t> whole_member(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  return v ? quillmap::wire::whole_number(*v) : std::nullopt;
}

std::vector<json::value> cells(std::optional<std::vector<std::optional<json::value>>> rows) {
  std::vector<json::value> out;
  for (auto& row : *rows) {
    if (row) out.push_back(std::move(*row));
  }
  return out;
}

constexpr std::string_view kTreeMethod = "logseq.Editor.getPageBlocksTree";
constexpr std::string_view kPageMethod = "logseq.Editor.getPage";

const std::string kPull =
    "(pull ?block [:db/id :block/uuid :block/content :block/marker :block/properties "
    ":block/format {:block/page [*]}";
const std::string kRefsPull =
    " {:block/refs [:db/id :block/name :block/original-name :block/journal? :block/journal-day]}";

std::string pull(bool refs) {
  return kPull + (refs ? kRefsPull : "") + "])";
}

// What a road hands the assembly.
struct Gathered {
  std::vector<days::DayEntry> entries;
  top_concepts::ConceptRefs refs;
  std::vector<meta::Warning> warnings;
  Pairs head;
  std::unordered_set<std::int64_t> alias_ids;
  std::optional<days::Period> page_days;
};

// Journal blocks nested into trees by page, their references kept as the editor gives them.
std::pair<std::unordered_map<std::int64_t, json::array>, top_concepts::ConceptRefs> trees_of(
    std::vector<json::value> blocks, const std::vector<std::int64_t>& page_ids) {
  top_concepts::ConceptRefs refs;
  std::vector<json::object> rows;
  rows.reserve(blocks.size());
  for (json::value& block : blocks) {
    json::object* object = block.if_object();
    if (object == nullptr) continue;
    json::value* list = object->if_contains("refs");
    if (list != nullptr && list->is_array()) {
      if (const auto id = whole_member(*object, "id")) {
        refs[*id] = top_concepts::extract_concept_refs(*object);
      }
      json::array slim;
      for (const json::value& ref : list->get_array()) {
        json::object one;
        if (const json::object* r = ref.if_object()) {
          std::optional<std::int64_t> id = whole_member(*r, "id");
          if (!id) id = whole_member(*r, "db/id");
          if (id) one.emplace("id", *id);
        }
        slim.emplace_back(std::move(one));
      }
      *list = std::move(slim);
    }
    rows.push_back(std::move(*object));
  }
  return {block_tree::build_block_trees(std::move(rows), page_ids), std::move(refs)};
}

boost::asio::awaitable<Result<Gathered, errors::ToolError>> journal_entries(
    const client::LogseqClient& client, std::int64_t start, std::int64_t end, bool newest_first) {
  Gathered out;
  edn::Query pages_query = queries::journal_pages(start, end);
  QM_CO_TRY(json::value answer,
            co_await client.datascript_query(pages_query.text, pages_query.inputs));
  QM_CO_TRY(auto pages, wire::pages(std::move(answer)));
  if (!pages) {
    out.warnings.push_back(unavailable(
        "journals_unavailable",
        "LogSeq returned no answer when looking up journal pages (possibly no graph open or a "
        "re-index in progress), so the empty result may not mean there are no journals to show. "));
    co_return out;
  }
  struct JournalPage {
    std::optional<std::int64_t> id;
    json::object page;
    std::int64_t day = 0;
  };
  std::vector<JournalPage> journal;
  for (json::value& page : *pages) {
    json::object rewritten = block_tree::camelize_keys(std::move(page.as_object()));
    const auto id = whole_member(rewritten, "id");
    const std::int64_t day = whole_member(rewritten, "journalDay").value_or(0);
    journal.push_back(JournalPage{id, std::move(rewritten), day});
  }
  std::ranges::stable_sort(journal, {}, &JournalPage::day);
  if (newest_first) std::ranges::reverse(journal);
  if (journal.empty()) co_return out;

  edn::Query blocks_query = queries::journal_blocks(start, end);
  QM_CO_TRY(json::value block_answer,
            co_await client.datascript_query(blocks_query.text, blocks_query.inputs));
  QM_CO_TRY(auto blocks, wire::blocks(std::move(block_answer)));
  if (!blocks) out.warnings.push_back(journals::blocks_unavailable(journal.size()));
  std::vector<std::int64_t> ids;
  for (const JournalPage& page : journal) {
    if (page.id) ids.push_back(*page.id);
  }
  auto [trees, refs] = trees_of(blocks ? std::move(*blocks) : std::vector<json::value>{}, ids);
  out.refs = std::move(refs);
  for (JournalPage& page : journal) {
    json::array roots;
    if (page.id) {
      if (auto found = trees.find(*page.id); found != trees.end()) roots = std::move(found->second);
    }
    out.entries.push_back(days::DayEntry{page.day, std::move(roots), std::move(page.page)});
  }
  co_return out;
}

// The one argument of the editor calls: the page's name.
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
  out.warnings = resolve::alias::alias_set_warnings(std::span(&group, 1));
  if (!tree) {
    out.warnings.push_back(unavailable(
        "page_blocks_unavailable",
        "LogSeq returned no answer when looking up the blocks of this page (possibly no graph "
        "open or a re-index in progress), so the page's own blocks are missing from the result. "
        "This does not mean the page has no blocks. "));
  }
  if (lost_day) {
    out.warnings.push_back(unavailable(
        "page_unavailable",
        "LogSeq returned no answer when looking up this page (possibly no graph open or a "
        "re-index in progress), so the page's blocks lost their day and are listed with the "
        "mentions that have none. This does not mean the page has no day. "));
  }
  if (!mentions) {
    out.warnings.push_back(unavailable(
        "mentions_unavailable",
        "LogSeq returned no answer when looking up the blocks that mention this page (possibly "
        "no graph open or a re-index in progress), so the mentions are missing from the result. "
        "This does not mean nothing mentions it. "));
  }
  out.head.emplace_back(std::string("page"), json::value(page_text));
  if (auto from = get_page::resolved_from(page_text, resolved)) {
    out.head.emplace_back(std::string("resolvedFrom"), std::move(*from));
  }
  if (auto names = group.resolved_aliases()) {
    json::array list;
    for (const std::string& name : *names) list.emplace_back(name);
    out.head.emplace_back(std::string("resolvedAliases"), std::move(list));
  }
  for (const resolve::alias::AliasMember& member : group.members) out.alias_ids.insert(member.id);
}

boost::asio::awaitable<Result<Gathered, errors::ToolError>> page_entries(
    const client::LogseqClient& client, std::string page_text, std::optional<days::Period> period,
    Args args) {
  Gathered out;
  QM_CO_TRY(resolve::ResolvedPage resolved, co_await resolve::resolve_page_name(client, page_text));
  QM_CO_TRY(resolve::alias::AliasSet group,
            co_await resolve::alias::alias_set(client, resolved.page));
  const std::string lowered = resolved.page.name.value_or(text::to_lower(resolved.display_name));

  QM_CO_TRY(json::value tree_answer,
            co_await client.request(std::string(kTreeMethod), name_argument(lowered)));
  QM_CO_TRY(auto tree, quillmap::wire::page_blocks_tree(kTreeMethod, std::move(tree_answer)));
  QM_CO_TRY(json::value page_answer,
            co_await client.request(std::string(kPageMethod), name_argument(lowered)));
  QM_CO_TRY(std::optional<json::object> page, get_page::wire::page(std::move(page_answer)));
  bool lost_day = false;
  if (tree && page) {
    for (json::value& block : *tree) {
      if (json::object* object = block.if_object()) (*object)["page"] = *page;
    }
  } else if (tree && !page && !tree->empty()) {
    lost_day = true;
  }

  const bool with_refs = args.top_concepts_limit > 0;
  edn::Query query;
  if (group.members.size() >= 2) {
    QM_CO_TRY(std::vector<std::uint64_t> ids, group.ids());
    std::vector<std::uint64_t> own;
    const std::optional<std::int64_t> excluded = resolved.page.entity_id();
    for (const std::uint64_t id : ids) {
      if (!excluded || static_cast<std::int64_t>(id) != *excluded) own.push_back(id);
    }
    query = queries::blocks_referencing_pages(ids, own, with_refs);
  } else {
    query = queries::blocks_referencing_page(lowered, with_refs);
  }
  QM_CO_TRY(json::value mention_answer, co_await client.datascript_query(query.text, query.inputs));
  QM_CO_TRY(auto mentions, wire::mention_rows(std::move(mention_answer)));
  if (mentions) {
    for (json::value& block : *mentions) {
      json::object* object = block.if_object();
      if (object == nullptr) continue;
      auto found = object->find("refs");
      if (found == object->end()) continue;
      json::object holder;
      holder.emplace("refs", std::move(found->value()));
      object->erase(found);
      if (const auto id = whole_member(*object, "id")) {
        out.refs[*id] = top_concepts::extract_concept_refs(holder);
      }
    }
  }
  json::array all;
  if (tree) {
    for (json::value& block : *tree) all.push_back(std::move(block));
  }
  if (mentions) {
    for (json::value& block : *mentions) all.push_back(std::move(block));
  }
  all = days::in_period(days::unique_by_id(std::move(all)), period);
  for (const json::value& block : all) {
    const std::optional<std::int64_t> day = days::day_of_block(block);
    if (!day || *day == 0) continue;
    if (!out.page_days) {
      out.page_days = days::Period{*day, *day};
    } else {
      out.page_days->first = std::min(out.page_days->first, *day);
      out.page_days->second = std::max(out.page_days->second, *day);
    }
  }
  out.entries = days::entries_by_day(std::move(all));

  finish(out, group, resolved, page_text, !tree.has_value(), lost_day, !mentions.has_value());
  co_return out;
}

json::object range_object(std::int64_t start, std::int64_t end) {
  return object_of({{"start", json::value(start)}, {"end", json::value(end)}});
}

}  // namespace

namespace queries {

edn::Query journal_pages(std::int64_t start, std::int64_t end) {
  return {
      "[:find (pull ?page [*]) :in $ ?start ?end :where [?page :block/name] [?page "
      ":block/journal-day ?day] [(>= ?day ?start)] [(<= ?day ?end)]]",
      {edn::DatalogInput{edn::DatalogInput::EntityId{start}},
       edn::DatalogInput{edn::DatalogInput::EntityId{end}}}};
}

edn::Query journal_blocks(std::int64_t start, std::int64_t end) {
  return {
      "[:find (pull ?block [* {:block/refs [:db/id :block/name :block/original-name "
      ":block/journal? :block/journal-day]}]) :in $ ?start ?end :where [?page :block/name] "
      "[?page :block/journal-day ?day] [(>= ?day ?start)] [(<= ?day ?end)] [?block "
      ":block/page ?page]]",
      {edn::DatalogInput{edn::DatalogInput::EntityId{start}},
       edn::DatalogInput{edn::DatalogInput::EntityId{end}}}};
}

edn::Query blocks_referencing_page(std::string name, bool refs) {
  return {"[:find " + pull(refs) +
              " :in $ ?page-name :where [?page :block/name ?page-name] [?block :block/refs ?page]]",
          {edn::DatalogInput{edn::DatalogInput::Text{std::move(name)}}}};
}

edn::Query blocks_referencing_pages(std::span<const std::uint64_t> ids,
                                    std::span<const std::uint64_t> own, bool refs) {
  if (ids.empty()) {
    std::fprintf(stderr, "getBlocksReferencingPages needs at least one page id\n");
    std::abort();
  }
  const std::string reference = edn::ground_ids(ids, "?ref") + " [?block :block/refs ?ref]";
  if (own.empty()) return {"[:find " + pull(refs) + " :where " + reference + "]", {}};
  return {"[:find " + pull(refs) + " :where (or-join [?block] (and " + reference + ") (and " +
              edn::ground_ids(own, "?own") + " [?block :block/page ?own]))]",
          {}};
}

}  // namespace queries

namespace wire {

Result<std::optional<std::vector<json::value>>, ShapeError> pages(json::value answer) {
  QM_TRY(auto rows, quillmap::wire::pulled_page_rows(std::move(answer)));
  if (!rows) return std::optional<std::vector<json::value>>();
  return std::optional(cells(std::move(rows)));
}

Result<std::optional<std::vector<json::value>>, ShapeError> blocks(json::value answer) {
  QM_TRY(auto rows, quillmap::wire::rows_of_blocks(std::move(answer)));
  if (!rows) return std::optional<std::vector<json::value>>();
  return std::optional(cells(std::move(rows)));
}

Result<std::optional<std::vector<json::value>>, ShapeError> mention_rows(json::value answer) {
  return blocks(std::move(answer));
}

}  // namespace wire

namespace journals {

meta::Warning blocks_unavailable(std::size_t pages) {
  return unavailable("blocks_unavailable",
                     "LogSeq returned no answer when looking up the blocks on " +
                         std::to_string(pages) +
                         " journal page(s) (possibly no graph open or a re-index in progress), "
                         "so their blocks are missing from this result. This does not mean the "
                         "days are empty. ");
}

}  // namespace journals

boost::asio::awaitable<Result<Timeline, errors::ToolError>> fetch(
    std::optional<days::Period> period, const client::LogseqClient& client, Args args,
    bool newest_first) {
  Gathered gathered;
  if (args.page) {
    QM_CO_TRY(gathered, co_await page_entries(client, *args.page, period, args));
  } else {
    QM_CO_TRY(gathered,
              co_await journal_entries(client, period->first, period->second, newest_first));
  }
  Timeline timeline;
  if (period) {
    timeline.date_range = range_object(period->first, period->second);
  } else if (gathered.page_days) {
    timeline.date_range = range_object(gathered.page_days->first, gathered.page_days->second);
  }
  std::uint64_t days = 0;
  std::uint64_t blocks = 0;
  for (const days::DayEntry& entry : gathered.entries) {
    days += entry.date.has_value();
    blocks += entry.blocks.size();
  }
  json::object summary;
  summary.emplace("totalDays", days);
  summary.emplace("totalBlocks", blocks);
  if (args.top_concepts_limit > 0) {
    const auto ranked = top_concepts::roll_up_top_concepts(
        gathered.entries, std::move(gathered.refs), gathered.alias_ids, args.top_concepts_limit);
    json::array list;
    for (const auto& topic : ranked) list.emplace_back(top_concepts::concept_value(topic));
    summary.emplace("topConcepts", std::move(list));
    if (!ranked.empty()) timeline.top_concept = ranked.front().name;
  }
  timeline.summary = std::move(summary);
  for (const days::DayEntry& entry : gathered.entries) {
    cap::block_anchors(entry.blocks, args.include_content, timeline.anchors);
  }
  timeline.entries = std::move(gathered.entries);
  timeline.warnings = std::move(gathered.warnings);
  timeline.head = std::move(gathered.head);
  co_return timeline;
}

}  // namespace quillmap::tools::explore_timeline
