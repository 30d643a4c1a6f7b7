#include "tools/explore_timeline/fetch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "block_tree.hpp"
#include "entity.hpp"
#include "tools/explore_timeline/camelized.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/mentions.hpp"

namespace quillmap::tools::explore_timeline {

namespace {

std::vector<json::value> cells(std::optional<std::vector<std::optional<json::value>>> rows) {
  std::vector<json::value> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    if (row) out.push_back(std::move(*row));
  }
  return out;
}

const std::string kPull =
    "(pull ?block [:db/id :block/uuid :block/content :block/marker :block/properties "
    ":block/format {:block/page [*]}";
const std::string kRefsPull =
    " {:block/refs [:db/id :block/name :block/original-name :block/journal? :block/journal-day]}";

std::string pull(bool refs) {
  return kPull + (refs ? kRefsPull : "") + "])";
}

// A reference cut to its "id" (read from "db/id" when it has no "id"); {} without one. Cut in
// place when its "id" is already an integer, as it comes from the editor.
void slim_reference(json::value& ref) {
  json::object* object = ref.if_object();
  const json::value* kept = object ? json::member_in_place(*object, "id") : nullptr;
  if (kept != nullptr && kept->is_int64() &&
      quillmap::wire::whole_number(*kept) == kept->get_int64()) {
    // Cleared and given its "id" again, in its own room: in memory freed whole, clearing walks
    // none of the members, where erasing them one by one destroyed and moved each.
    const std::int64_t id = kept->get_int64();
    object->clear();
    object->emplace("id", id);
    return;
  }
  json::object one;
  if (const std::optional<std::int64_t> id = entity::id_of(&ref)) one.emplace("id", *id);
  ref = std::move(one);
}

// Journal blocks, read camelized, nested into trees by page, their references kept as the editor
// gives them.
std::pair<std::vector<block_tree::PageRoots>, top_concepts::ConceptRefs> trees_of(
    std::vector<json::value> blocks, const std::vector<std::int64_t>& page_ids) {
  std::vector<json::object> rows;
  rows.reserve(blocks.size());
  for (json::value& block : blocks) {
    if (json::object* object = block.if_object()) rows.push_back(std::move(*object));
  }
  top_concepts::ConceptRefs refs;
  refs.reserve(rows.size());
  // Read and cut as each row is built into its tree, while the row is at hand.
  const auto cut_references = [&refs](json::object& row) {
    // Each looked for from the row's first member, where the answers give them: a pass over all
    // of a row's members for both cost more.
    json::value* list = json::member_in_place(row, "refs");
    if (list == nullptr || !list->is_array()) return;
    const json::value* id = json::member_in_place(row, "id");
    if (const auto whole = id ? quillmap::wire::whole_number(*id) : std::nullopt) {
      refs.set(*whole, *list);
    }
    for (json::value& ref : list->get_array()) slim_reference(ref);
  };
  auto trees = block_tree::build_block_trees_ordered(
      std::move(rows), page_ids, block_tree::RowKeys::Camelized, cut_references);
  return {std::move(trees), std::move(refs)};
}

}  // namespace

namespace {

// The cells of a Datalog query's one-cell rows, which `reader` reads as they arrive.
template <class RowsReader>
boost::asio::awaitable<Result<std::optional<std::vector<json::value>>, errors::ToolError>>
cells_read(const client::LogseqClient& client, edn::Query query, RowsReader reader) {
  QM_CO_TRY(auto whole, co_await client.datascript_query_elements(std::move(query.text),
                                                                  std::move(query.inputs), reader));
  QM_CO_TRY(auto rows, reader->take(std::move(whole)));
  if (!rows) co_return std::nullopt;
  co_return std::optional(cells(std::move(rows)));
}

}  // namespace

boost::asio::awaitable<Result<std::optional<std::vector<json::value>>, errors::ToolError>>
block_rows(const client::LogseqClient& client, edn::Query query, json::storage_ptr storage) {
  return cells_read(client, std::move(query),
                    quillmap::wire::rows_of_blocks_reader(std::move(storage)));
}

std::int64_t camelized_journal_day(const json::object& page) {
  const json::value* day = nullptr;
  for (const auto& member : page) {
    if (member.key() == "journalDay" || member.key() == "journal-day") day = &member.value();
  }
  return day != nullptr ? quillmap::wire::whole_number(*day).value_or(0) : 0;
}

namespace {

// Everything is read into `storage`, which the timeline's entries then live in.
boost::asio::awaitable<Result<Gathered, errors::ToolError>> journal_entries(
    const client::LogseqClient& client, std::int64_t start, std::int64_t end, bool newest_first,
    json::storage_ptr storage) {
  Gathered out;
  QM_CO_TRY(auto pages, co_await cells_read(client, queries::journal_pages(start, end),
                                            quillmap::wire::pulled_page_rows_reader(storage)));
  if (!pages) {
    out.warnings.push_back(meta::unavailable(
        "journals_unavailable",
        "LogSeq returned no answer when looking up journal pages (possibly no graph open or a "
        "re-index in progress), so the empty result may not mean there are no journals to show. "));
    co_return out;
  }
  struct JournalPage {
    std::optional<std::int64_t> id;
    json::object page;  // as read; camelCased when a window shows it
    std::int64_t day = 0;
  };
  std::vector<JournalPage> journal;
  for (json::value& page : *pages) {
    const auto id = entity::own_id(&page);
    json::object& object = page.as_object();
    const std::int64_t day = camelized_journal_day(object);
    journal.push_back(JournalPage{id, std::move(object), day});
  }
  journal = days::stable_sorted(
      std::move(journal), [](const JournalPage& a, const JournalPage& b) { return a.day < b.day; });
  if (newest_first) std::ranges::reverse(journal);
  if (journal.empty()) co_return out;

  // The blocks are read with their keys camelCased, as their trees show them, so that no row is
  // copied to rename its keys.
  QM_CO_TRY(auto blocks, co_await cells_read(client, queries::journal_blocks(start, end),
                                             camelized::block_rows_reader(std::move(storage))));
  if (!blocks) out.warnings.push_back(journals::blocks_unavailable(journal.size()));
  std::vector<std::int64_t> ids;
  for (const JournalPage& page : journal) {
    if (page.id) ids.push_back(*page.id);
  }
  auto [trees, refs] = trees_of(blocks ? std::move(*blocks) : std::vector<json::value>{}, ids);
  out.refs = std::move(refs);
  // The trees come one for each distinct page id, in the pages' order: a page whose id is not the
  // next one's shares it with a page before it, which took its blocks.
  auto next = trees.begin();
  for (JournalPage& page : journal) {
    // Moved in whole, never assigned: assigning would copy the roots into the default memory.
    const bool own = page.id && next != trees.end() && next->page_key == *page.id;
    json::array roots = own ? std::move((next++)->roots) : json::array(page.page.storage());
    out.entries.push_back(days::DayEntry{page.day, std::move(roots), std::move(page.page), true});
  }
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

Result<std::optional<std::vector<json::value>>, ShapeError> blocks(json::value answer) {
  QM_TRY(auto rows, quillmap::wire::rows_of_blocks(std::move(answer)));
  if (!rows) return std::optional<std::vector<json::value>>();
  return std::optional(cells(std::move(rows)));
}

}  // namespace wire

namespace journals {

meta::Warning blocks_unavailable(std::size_t pages) {
  return meta::unavailable(
      "blocks_unavailable",
      "LogSeq returned no answer when looking up the blocks on " + std::to_string(pages) +
          " journal page(s) (possibly no graph open or a re-index in progress), "
          "so their blocks are missing from this result. This does not mean the "
          "days are empty. ");
}

}  // namespace journals

boost::asio::awaitable<Result<Timeline, errors::ToolError>> fetch(
    std::optional<days::Period> period, const client::LogseqClient& client, Args args,
    bool newest_first, std::uint64_t most_kept_length) {
  auto memory = std::make_shared<arena::Arena>();
  const json::storage_ptr storage = memory->storage();
  Gathered gathered;
  if (args.page) {
    QM_CO_TRY(gathered, co_await mentions::page_entries(client, *args.page, period, args, storage));
  } else {
    QM_CO_TRY(gathered, co_await journal_entries(client, period->first, period->second,
                                                 newest_first, storage));
  }
  Timeline timeline;
  timeline.memory = std::move(memory);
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
  // Counted in the walk that anchors and weighs the blocks, with the entries in their place.
  timeline.entries = std::move(gathered.entries);
  std::optional<top_concepts::Counter> counter;
  if (args.top_concepts_limit > 0) counter.emplace(std::move(gathered.refs), gathered.alias_ids);
  // More top-level blocks than a page shows make a first page that is kept for the next, and so
  // weighed: in the walk, which reads the blocks anyway. Fewer are weighed only if they are kept.
  const bool kept = blocks > std::min(args.max_blocks, kMostPerPage);
  timeline.count_blocks(
      args.include_content, kept,
      [&](const json::value&, const json::value* id, std::optional<std::int64_t> date) {
        if (counter) counter->count(id, date);
      },
      most_kept_length);
  if (counter) {
    const auto ranked = std::move(*counter).ranked(args.top_concepts_limit);
    json::array list;
    for (const auto& topic : ranked) list.emplace_back(top_concepts::concept_value(topic));
    summary.emplace("topConcepts", std::move(list));
    if (!ranked.empty()) timeline.top_concept = ranked.front().name;
  }
  timeline.summary = std::move(summary);
  timeline.warnings = std::move(gathered.warnings);
  timeline.head = std::move(gathered.head);
  co_return timeline;
}

}  // namespace quillmap::tools::explore_timeline
