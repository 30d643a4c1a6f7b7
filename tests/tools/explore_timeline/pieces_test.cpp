// The timeline's pure pieces: day entries and their list operations, top concepts, the block cap,
// entry forms and week and month groups, the page writer and the stored arguments.
#include <gtest/gtest.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "block_tree.hpp"
#include "support/varied_json.hpp"
#include "text.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/days.hpp"
#include "tools/explore_timeline/fetch.hpp"
#include "tools/explore_timeline/mod.hpp"
#include "tools/explore_timeline/timeline.hpp"
#include "tools/explore_timeline/top_concepts.hpp"

namespace quillmap::tools::explore_timeline {
namespace {

json::array blocks(std::string_view text) {
  return boost::json::parse(text).as_array();
}

// The window's entries with the blocks it refers to copied in too, into `storage`: plain entries
// the writer's pages and the window itself are checked against.
std::vector<days::DayEntry> slice_entries(const std::vector<days::DayEntry>& entries,
                                          std::uint64_t start, std::uint64_t count,
                                          std::uint64_t total, bool nested,
                                          const json::storage_ptr& storage = {},
                                          std::span<const std::uint64_t> known = {}) {
  std::vector<days::DayEntry> out;
  for (cap::WindowEntry& shown :
       cap::window_entries(entries, start, count, total, nested, storage, known)) {
    if (shown.whole != nullptr) shown.entry.blocks = json::array(*shown.whole, storage);
    out.push_back(std::move(shown.entry));
  }
  return out;
}

std::vector<std::int64_t> ids(const json::array& list) {
  std::vector<std::int64_t> out;
  for (const json::value& b : list) out.push_back(b.as_object().at("id").to_number<std::int64_t>());
  return out;
}

TEST(Days, UniqueInPeriodAndByDay) {
  EXPECT_EQ(ids(days::unique_by_id(blocks(R"([{"id":7},{"id":9},{"id":7.0}])"))),
            (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(days::unique_by_id(blocks(R"([{"x":1},{"id":"a"}])")).size(), 1u);
  // No id given twice: the list as it came, not in the order of its ids.
  EXPECT_EQ(ids(days::unique_by_id(blocks(R"([{"id":9},{"id":7},{"id":8}])"))),
            (std::vector<std::int64_t>{9, 7, 8}));

  const json::array dated = blocks(R"([
    {"id":1,"page":{"name":"p"}},
    {"id":2,"page":{"journalDay":0}},
    {"id":3,"page":{"journal-day":20250401}},
    {"id":4,"page":{"journalDay":20250331}},
    {"id":5}])");
  EXPECT_EQ(ids(days::in_period(dated, days::Period{20250301, 20250331})),
            (std::vector<std::int64_t>{4}));
  EXPECT_EQ(days::in_period(dated, std::nullopt).size(), 5u);

  const auto entries = days::entries_by_day(blocks(R"([
    {"id":1,"page":{"journalDay":20250303,"v":"first"}},
    {"id":2},
    {"id":3,"page":{"journalDay":20250301}},
    {"id":4,"page":{"journalDay":20250303,"v":"second"}}])"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].date, 20250301);
  EXPECT_EQ(entries[1].date, 20250303);
  EXPECT_EQ(ids(entries[1].blocks), (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(entries[1].page.as_object().at("v"), "first");
  EXPECT_FALSE(entries[2].date);
  EXPECT_TRUE(entries[2].page.is_null());
  EXPECT_TRUE(days::entries_by_day({}).empty());

  // Blocks read into an arena stay in it, moved through each step rather than copied out.
  boost::json::monotonic_resource arena;
  const json::storage_ptr memory(&arena);
  json::array read =
      boost::json::parse(R"([{"id":1,"page":{"journalDay":20250301}},{"id":2}])", memory)
          .as_array();
  const auto kept = days::entries_by_day(
      days::in_period(days::unique_by_id(std::move(read)), days::Period{20250301, 20250301}));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].blocks.storage(), memory);
}

// Journal pages of one day keep the order the answer gave them; many days come out in order.
TEST(Days, StableSortedKeepsTiesInPlace) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, char>> items;
    std::string expected;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"one", {{1, 'a'}}, "a"},
      {"ties keep their order", {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {2, 'e'}}, "bdace"},
      {"reversed", {{5, 'a'}, {4, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}}, "edcba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string order;
    for (const auto& item : days::stable_sorted(
             c.items, [](const auto&a, const auto&b) { return a.first < b.first; })) {
      order += item.second;
    }
    EXPECT_EQ(order, c.expected);
  }

  // Many days, given newest first: oldest first, each entry with its own blocks and page.
  json::array many;
  for (int day = 28; day >= 1; --day) {
    json::object block;
    block["id"] = day;
    block["page"] = json::object{{"journalDay", 20250200 + day}, {"n", day}};
    many.push_back(std::move(block));
  }
  many.push_back(json::object{{"id", 99}});
  const auto entries = days::entries_by_day(std::move(many));
  ASSERT_EQ(entries.size(), 29u);
  for (int day = 1; day <= 28; ++day) {
    const days::DayEntry& entry = entries[static_cast<std::size_t>(day - 1)];
    EXPECT_EQ(entry.date, 20250200 + day);
    EXPECT_EQ(ids(entry.blocks), (std::vector<std::int64_t>{day}));
    EXPECT_EQ(entry.page.as_object().at("n"), day);
  }
  EXPECT_FALSE(entries.back().date);
  EXPECT_EQ(ids(entries.back().blocks), (std::vector<std::int64_t>{99}));
}

// A journal page read as given is dated by the day its camelCased form shows: with both
// "journal-day" and "journalDay", the later one, in either order.
TEST(Days, JournalPageDatedByTheDayItShows) {
  struct Case {
    std::string page;
    std::int64_t day;
  };
  const Case cases[] = {
      {R"({"journal-day":20250101})", 20250101},
      {R"({"journalDay":20250102,"name":"x"})", 20250102},
      {R"({"journal-day":20250101,"name":"x","journalDay":20250102})", 20250102},
      {R"({"journalDay":20250102,"journal-day":20250101})", 20250101},
      {R"({"journal-day":20250101,"journal-day":20250103})", 20250103},
      {R"({"journal-day":20250101,"journalDay":"20250102"})", 0},
      {R"({"journal-Day":20250101,"journal_day":20250102})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const json::object page = json::parse(c.page, 4).value().as_object();
    EXPECT_EQ(camelized_journal_day(page), c.day);
    const json::object shown = block_tree::camelize_keys(page);
    const json::value* day = shown.if_contains("journalDay");
    EXPECT_EQ(day != nullptr ? quillmap::wire::whole_number(*day).value_or(0) : 0, c.day);
  }
}

TEST(Timeline, WeightIsThirteenTimesTheWrittenBlocks) {
  // The varied values spread over two days and an undated entry, as the blocks of each.
  Timeline timeline;
  timeline.entries.resize(3);
  std::uint64_t written = 0;
  std::size_t i = 0;
  for (const std::string_view text : testing::kVariedJson) {
    const json::value block = json::parse(text, 64).value();
    written += json::write(block).size();
    timeline.entries[i++ % 3].blocks.push_back(block);
  }
  // Weighed in the walk over the blocks, or when asked.
  for (const bool weigh : {true, false}) {
    timeline.count_blocks(true, weigh, [](auto&&...) {});
    EXPECT_EQ(timeline.weight(), 13 * written);
  }
  EXPECT_EQ(Timeline{}.weight(), 0u);
  // Weighed up to a length: exact within it, and past it once the blocks are longer, however
  // much longer they are.
  for (const std::uint64_t most : {written, written - 1, std::uint64_t{1}, std::uint64_t{0}}) {
    timeline.count_blocks(
        true, true, [](auto&&...) {}, most);
    if (most >= written) {
      EXPECT_EQ(timeline.written_bytes(), written);
    } else {
      EXPECT_GT(timeline.written_bytes(), most);
      EXPECT_LE(timeline.written_bytes(), written);
    }
  }
}

// The concepts of the entries counted and ranked as a timeline's gathering counts them, in the
// walk over its blocks.
std::vector<top_concepts::TopConcept> ranked_concepts(
    const std::vector<days::DayEntry>& entries, const top_concepts::ConceptRefs& refs,
    const std::unordered_set<std::int64_t>& alias_ids, std::uint64_t limit) {
  Timeline timeline;
  timeline.entries = entries;
  top_concepts::Counter counter(refs, alias_ids);
  timeline.count_blocks(true, false,
                        [&](const json::value&, const json::value* id,
                            std::optional<std::int64_t> date) { counter.count(id, date); });
  return std::move(counter).ranked(limit);
}

TEST(TopConcepts, ExclusionsRanksAndLimit) {
  const json::object block = boost::json::parse(R"({"refs":[
    {"id":1,"name":"alpha","original-name":"Alpha"},
    {"id":1,"name":"alpha"},
    {"id":2,"name":"jan 1st","journal?":true},
    {"id":3,"name":"day","journal-day":20250101},
    {"id":4,"name":"nulled","journal-day":null,"original-name":""},
    {"id":5,"name":"todo"},{"id":6,"name":"Todo"},{"id":7,"name":"card"},
    {"name":"no id"},"text",{"db/id":8,"name":"viadb"},
    {"id":"x","db/id":10,"name":"db id when the id is no whole number"},
    {"name":"late","original-name":"Late","id":11},{"name":"after","journal?":true,"id":12}]})")
                                 .as_object();
  const auto refs = top_concepts::extract_concept_refs(block.at("refs"));
  std::vector<std::string> names;
  for (const auto& r : refs) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "nulled", "Todo", "viadb",
                                             "db id when the id is no whole number", "Late"}));

  // Alpha and beta: 3 blocks on 3 days (name order); gamma: 3 blocks on 2 days; delta: undated.
  std::vector<days::DayEntry> entries = {
      {20250101, blocks(R"([{"id":10,"children":[{"id":11}]}])"), nullptr},
      {20250102, blocks(R"([{"id":12},{"id":13}])"), nullptr},
      {20250103, blocks(R"([{"id":14}])"), nullptr},
      {std::nullopt, blocks(R"([{"id":15}])"), nullptr},
  };
  top_concepts::ConceptRefs map;
  const top_concepts::ConceptRef alpha{"Alpha", 1}, beta{"beta", 2}, gamma{"gamma", 3},
      delta{"delta", 4}, self{"Self", 9};
  map.reserve(3);
  // Given again after others, a block keeps only its last concepts.
  map.set(13, std::vector{alpha, beta, delta});
  map.set(10, std::vector{beta, gamma, self});
  map.set(11, std::vector{alpha, gamma});
  map.set(12, std::vector{beta, alpha});
  map.set(13, std::vector{gamma});
  map.set(14, std::vector{beta, alpha});
  // Given again, a block keeps only its last concepts.
  map.set(15, std::vector{alpha, beta});
  map.set(15, std::vector{delta});
  const auto ranked = ranked_concepts(entries, map, {9}, 10);
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0], (top_concepts::TopConcept{"Alpha", 3, 3}));
  EXPECT_EQ(ranked[1], (top_concepts::TopConcept{"beta", 3, 3}));
  EXPECT_EQ(ranked[2], (top_concepts::TopConcept{"gamma", 3, 2}));
  EXPECT_EQ(ranked[3], (top_concepts::TopConcept{"delta", 1, 0}));
  // Newest day first, and a day's blocks split over two entries of that day: the days counted
  // alike.
  const std::vector<days::DayEntry> newest_first = {entries[2], entries[1], entries[0], entries[3]};
  EXPECT_EQ(ranked_concepts(newest_first, map, {9}, 10), ranked);
  const std::vector<days::DayEntry> split = {
      entries[0],
      {20250102, blocks(R"([{"id":12}])"), nullptr},
      {20250102, blocks(R"([{"id":13}])"), nullptr},
      entries[2],
      entries[3],
  };
  EXPECT_EQ(ranked_concepts(split, map, {9}, 10), ranked);
  EXPECT_EQ(ranked_concepts(entries, map, {}, 10).size(), 5u);
  EXPECT_EQ(ranked_concepts(entries, map, {9}, 1).front().name, "Alpha");
  EXPECT_EQ(boost::json::serialize(top_concepts::concept_value(ranked[0])),
            R"({"name":"Alpha","count":3,"days":3})");
}

TEST(Cap, AnchorsAndWindows) {
  // Counted nested, then top-level only, over two entries.
  Timeline counted;
  counted.entries = {
      {1, blocks(R"([{"uuid":"u","id":1,"children":[{"id":2}]},{"id":1.5},3])"), nullptr},
      {2, blocks(R"([{"children":[{"uuid":7,"id":4}],"id":3,"uuid":"w"}])"), nullptr}};
  const std::vector<cursor::Anchor> all_anchors = {{std::string("u")}, {std::int64_t{2}},
                                                   {std::string()},    {std::string()},
                                                   {std::string("w")}, {std::int64_t{4}}};
  const std::vector<cursor::Anchor> top_anchors = {all_anchors[0], all_anchors[2], all_anchors[3],
                                                   all_anchors[4]};
  for (const bool nest : {true, false}) {
    SCOPED_TRACE(nest);
    std::vector<std::optional<std::int64_t>> dates;
    counted.count_blocks(
        nest, false, [&](const json::value&, const json::value*, std::optional<std::int64_t> date) {
          dates.push_back(date);
        });
    std::vector<cursor::Anchor> anchors;
    for (const json::value* block : counted.anchors) anchors.push_back(cap::anchor_of(*block));
    EXPECT_EQ(anchors, nest ? all_anchors : top_anchors);
    EXPECT_EQ(counted.counted,
              nest ? (std::vector<std::uint64_t>{4, 2}) : (std::vector<std::uint64_t>{3, 1}));
    // Every block is walked, counted or not.
    EXPECT_EQ(dates, (std::vector<std::optional<std::int64_t>>{1, 1, 1, 1, 2, 2}));
  }

  const std::vector<days::DayEntry> entries = {
      {1, blocks(R"([{"id":1},{"id":2},{"id":3}])"), nullptr},
      {2, {}, nullptr},
      {3, blocks(R"([{"id":4,"children":[{"id":5}]},{"id":6},{"id":7}])"), nullptr},
      {4, {}, nullptr},
  };
  const auto window = slice_entries(entries, 2, 3, 7, true);
  ASSERT_EQ(window.size(), 3u);
  EXPECT_EQ(ids(window[0].blocks), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(window[1].date, 2);  // the empty day sits before block 4 of this window
  EXPECT_EQ(window[2].date, 3);
  EXPECT_EQ(cap::counted(window[2].blocks, true), 2u);
  // Counts known beforehand and memory named for the window give the same window, built there.
  const std::uint64_t known[] = {3, 0, 3, 0};
  boost::json::monotonic_resource memory;
  const auto named = slice_entries(entries, 2, 3, 7, true, &memory, known);
  EXPECT_EQ(named, window);
  EXPECT_EQ(named[2].blocks[0].storage().get(), &memory);
  // The empty day at a window's end goes to the next page; the last one to the last page.
  EXPECT_EQ(slice_entries(entries, 0, 3, 7, true).size(), 1u);
  const auto last = slice_entries(entries, 5, 10, 7, true);
  EXPECT_EQ(last.back().date, 4);
  // Without nesting a top-level block travels with its children.
  const auto top = slice_entries(entries, 3, 1, 6, false);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].blocks[0].as_object().at("children").as_array().size(), 1u);
  // A window refers to the blocks of an entry it takes whole where they lie, and copies the
  // blocks it cuts; either way it shows what a copy of the blocks gives.
  for (const bool nested : {true, false}) {
    SCOPED_TRACE(nested);
    const std::uint64_t total = nested ? 7 : 6;
    for (std::uint64_t start = 0; start <= total; ++start) {
      for (std::uint64_t count = 0; count <= total - start; ++count) {
        SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(count));
        const auto referred = cap::window_entries(entries, start, count, total, nested);
        const auto copied = slice_entries(entries, start, count, total, nested);
        ASSERT_EQ(referred.size(), copied.size());
        for (std::size_t i = 0; i < referred.size(); ++i) {
          EXPECT_EQ(referred[i].blocks(), copied[i].blocks);
          EXPECT_EQ(referred[i].entry.date, copied[i].date);
          if (referred[i].whole != nullptr) {
            EXPECT_TRUE(referred[i].entry.blocks.empty());
          }
        }
      }
    }
  }
  const auto taken = cap::window_entries(entries, 0, 7, 7, true);
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].whole, &entries[0].blocks);
  EXPECT_EQ(taken[2].whole, &entries[2].blocks);
  EXPECT_EQ(cap::window_entries(entries, 1, 6, 7, true)[0].whole, nullptr);
  // No counted block at all: every empty day is kept.
  const std::vector<days::DayEntry> empty = {{1, {}, nullptr}, {2, {}, nullptr}};
  EXPECT_EQ(slice_entries(empty, 0, 0, 0, true).size(), 2u);
  // A journal page kept as read is camelCased in the window that shows it.
  const std::vector<days::DayEntry> journal = {
      {1,
       {},
       json::parse(R"({"journal-day":1,"original-name":"A","journalDay":2})", 4).value(),
       true}};
  const auto shown = slice_entries(journal, 0, 0, 0, true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(json::write(shown[0].page), R"({"journalDay":2,"originalName":"A"})");
  EXPECT_FALSE(shown[0].page_camelized_when_shown);
}

// Memory that counts what is taken from it: the arena a kept timeline lives in.
class CountingMemory final : public boost::json::memory_resource {
 public:
  std::size_t taken = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    ++taken;
    return ::operator new(bytes, std::align_val_t(align));
  }
  void do_deallocate(void* p, std::size_t, std::size_t align) override {
    ::operator delete(p, std::align_val_t(align));
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

TEST(Cap, PagesOfAKeptTimelineTakeNothingFromItsMemory) {
  // Whatever a page copies out of the kept entries must land in the default memory: a copy in
  // the timeline's own would stay there, growing it with every page read through a cursor.
  CountingMemory memory;
  const json::storage_ptr kept(&memory);
  Timeline timeline;
  timeline.entries.push_back(
      {20250101,
       boost::json::parse(R"([{"uuid":"a","content":"one","children":[{"uuid":"b",
         "content":"two","children":[{"uuid":"c"}]}]},{"uuid":"d","content":"three"}])",
                          kept)
           .as_array(),
       boost::json::parse(R"({"originalName":"Jan 1st, 2025"})", kept)});
  timeline.entries.push_back(
      {std::nullopt, boost::json::parse(R"([{"uuid":"e","page":{"name":"p"}}])", kept).as_array(),
       nullptr});
  timeline.summary = json::object{{"totalDays", 1}};
  for (const bool nested : {true, false}) {
    SCOPED_TRACE(nested);
    timeline.count_blocks(nested, false, [](auto&&...) {});
    const std::size_t before = memory.taken;
    PageContext context;
    context.timeline = &timeline;
    context.nested = nested;
    context.args.include_content = nested;
    context.total = timeline.anchors.size();
    context.start = 1;
    context.limit = context.total - 1;
    context.window = cap::window_entries(timeline.entries, 1, context.limit, context.total, nested);
    for (const cap::WindowEntry& entry : context.window) {
      EXPECT_EQ(entry.entry.page.storage(), json::storage_ptr());
      for (const json::value& block : entry.entry.blocks) {
        EXPECT_EQ(block.storage(), json::storage_ptr());
      }
    }
    PageWriter writer(context);
    for (std::uint64_t shown = 0; shown <= context.limit; ++shown) {
      writer.text(shown, FitState::Cut);
    }
    EXPECT_EQ(memory.taken, before);
  }
}

TEST(Entries, KeysSnippetsAndNumbers) {
  struct KeyCase {
    std::int64_t date;
    std::string week;
  };
  const KeyCase weeks[] = {{20250101, "2025-W01"}, {20250107, "2025-W01"}, {20250108, "2025-W02"},
                           {20250115, "2025-W03"}, {20241231, "2024-W53"}, {20241230, "2024-W53"},
                           {20231231, "2023-W53"}, {20240229, "2024-W09"}, {20250230, "2025-W09"}};
  for (const KeyCase& c : weeks) {
    EXPECT_EQ(period_key(days::DayEntry{c.date, {}, nullptr}, days::GroupBy::Week), c.week)
        << c.date;
  }
  EXPECT_EQ(period_key(days::DayEntry{20251130, {}, nullptr}, days::GroupBy::Month), "202511");
  EXPECT_FALSE(period_key(days::DayEntry{std::nullopt, {}, nullptr}, days::GroupBy::Month));

  EXPECT_EQ(parse_signed(" 07"), 7);
  EXPECT_EQ(parse_signed("12ab"), 12);
  EXPECT_EQ(parse_signed("-3"), -3);
  EXPECT_FALSE(parse_signed("-"));
  EXPECT_FALSE(parse_signed("99999999999999999999"));

  const std::string eighty(80, 'x');
  const std::string long_line = std::string(76, 'y') + " tail";
  EXPECT_EQ(snippet_of(json::object{{"content", "\n  \n  " + eighty + "\nmore"}}), eighty);
  EXPECT_EQ(snippet_of(json::object{{"content", long_line + "x"}}), std::string(76, 'y') + " ...");
  EXPECT_EQ(snippet_of(json::object{{"content", "  "}}), "");
  EXPECT_EQ(snippet_of(json::value(3)), "");

  EXPECT_EQ(boost::json::serialize(object_of({{"a", 1}, {"b", 2}, {"a", 3}})), R"({"a":3,"b":2})");
}

TEST(Entries, FormsAndGroups) {
  const json::value page = boost::json::parse(R"({"originalName":"Jan 1st, 2025","name":"jan"})");
  const days::DayEntry day{20250101, blocks(R"([{"uuid":"a","content":"one","children":[{"uuid":"b",
                             "content":"two"},{"uuid":"c","content":""}]},{"uuid":"d"},
                             {"uuid":"e","content":"three"}])"),
                           page};
  const days::DayEntry undated{
      std::nullopt, blocks(R"([{"uuid":"f","content":"x","page":{"name":"topic"}}])"), nullptr};
  EXPECT_EQ(
      boost::json::serialize(day_entry(day, true, false)),
      R"({"date":20250101,"pageName":"Jan 1st, 2025","blockCount":5,"snippets":["one","","three"]})");
  const json::object slim_undated = day_entry(undated, true, true);
  EXPECT_TRUE(slim_undated.at("date").is_null());
  EXPECT_FALSE(slim_undated.contains("pageName"));
  EXPECT_EQ(slim_undated.at("blocks").as_array()[0].as_object().at("pageName"), "topic");
  const json::object full = day_entry(day, false, true);
  EXPECT_EQ(full.at("page"), page);

  Args args;
  args.group_by = days::GroupBy::Week;
  args.include_content = false;
  const days::DayEntry jan7{20250107, blocks(R"([{"content":"seven"}])"), page};
  const json::array grouped = write_entries({day, undated, jan7}, args);
  ASSERT_EQ(grouped.size(), 3u);  // the undated entry splits the week in two
  EXPECT_EQ(grouped[0].as_object().at("period"), "2025-W01");
  EXPECT_TRUE(grouped[1].as_object().contains("date"));
  EXPECT_EQ(grouped[2].as_object().at("period"), "2025-W01");
  args.group_by = days::GroupBy::Day;
  Args plain;
  plain.include_content = false;
  EXPECT_EQ(write_entries({day, jan7}, args), write_entries({day, jan7}, plain));
}

TEST(Page, WarningsCursorAndTotals) {
  Timeline timeline;
  json::array many;
  for (int i = 0; i < 5; ++i)
    many.push_back(json::object{{"uuid", "u" + std::to_string(i)}, {"content", "c"}});
  timeline.entries = {{20250101, many, json::object{{"name", "d"}}}};
  timeline.count_blocks(true, false, [](auto&&...) {});
  timeline.summary = json::object{{"totalDays", 1}};
  PageContext context;
  context.timeline = &timeline;
  context.total = 5;
  context.limit = 2;
  context.window = cap::window_entries(timeline.entries, 0, 2, 5, true);
  context.newest_first = true;
  const json::object full =
      boost::json::parse(PageWriter(context).text(2, FitState::Full)).as_object();
  EXPECT_EQ(full.at("hasMore"), true);
  EXPECT_EQ(full.at("totals"), (json::object{{"blocks", 5}, {"days", 1}}));
  const json::object& warning = full.at("warnings").as_array().back().as_object();
  EXPECT_EQ(warning.at("code"), "blocks_truncated");
  EXPECT_EQ(warning.at("message"),
            "Showing 1-2 of 5 blocks (nested ones counted; newest day first). A day cut between "
            "two pages is on both with the same date, a block marked childrenTruncated lost "
            "children that the next page starts with, and a block that starts a page under "
            "another block names it in ancestors. max_blocks is the page size (at most 1000). To "
            "read less, narrow the period.");
  const auto decoded = cursor::decode(full.at("nextCursor").as_string(), kTool);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->anchor, cursor::Anchor{std::string("u1")});

  context.limit = 0;
  context.window = cap::window_entries(timeline.entries, 0, 0, 5, true);
  const json::object none =
      boost::json::parse(PageWriter(context).text(0, FitState::Full)).as_object();
  EXPECT_EQ(none.at("hasMore"), false);
  EXPECT_EQ(none.at("warnings").as_array().back().as_object().at("howToFetchAll"),
            "Set max_blocks above 0 to read blocks.");

  const json::object end =
      boost::json::parse(PageWriter(context).text(0, FitState::End)).as_object();
  EXPECT_EQ(end.size(), 2u);  // summary and entries
}

TEST(Page, WrittenPiecesMatchTheWholePage) {
  // Days around a week's end and a month's end, an empty day, an undated entry, nested blocks
  // a page can end inside, blocks that are not objects and text beyond ASCII.
  const json::value jan = boost::json::parse(R"({"originalName":"Jan 31st, 2025","name":"j"})");
  const json::value feb = boost::json::parse(R"({"name":"feb 1st, 2025","x":"é"})");
  Timeline timeline;
  timeline.entries = {
      {20250131, blocks(R"([{"uuid":"a","content":"über [[Topic]]","children":[{"uuid":"b",
         "content":"#tag two","children":[{"uuid":"c","content":"three"}]},{"uuid":"d"}]},
         7,{"uuid":"e","content":"four\nfive","properties":{"k":"v"}}])"),
       jan},
      {20250201, {}, feb},
      {20250201, blocks(R"([{"uuid":"f","content":"six","children":[{"uuid":"g"}]},"x"])"), feb},
      {20250203, blocks(R"([{"uuid":"h","content":"seven"}])"), feb},
      // A journal page kept as read, camelCased where it is shown.
      {20250204, blocks(R"([{"uuid":"j","content":"nine"}])"),
       boost::json::parse(R"({"original-name":"Feb 4th, 2025","name":"f","journal-day":20250204})"),
       true},
      {std::nullopt, blocks(R"([{"uuid":"i","content":"eight","page":{"name":"topic"}}])"),
       nullptr},
  };
  timeline.summary = json::object{{"totalDays", 5}};
  timeline.date_range = json::object{{"start", 20250131}, {"end", 20250204}};
  struct Case {
    std::string name;
    std::optional<days::GroupBy> group_by;
    bool slim;
    bool include_content;
    Pairs head = {};
  };
  const Case cases[] = {
      {"slim days", std::nullopt, true, true},
      {"full days", days::GroupBy::Day, false, true},
      {"counts by day", std::nullopt, true, false},
      {"slim weeks", days::GroupBy::Week, true, true},
      {"full months", days::GroupBy::Month, false, true},
      {"counts by week", days::GroupBy::Week, false, false},
      {"under a head", std::nullopt, true, true, {{"page", "P \"q\""}, {"n", 1.5}}},
      // A key given twice keeps its first place and its last value.
      {"a head repeating a page's keys",
       std::nullopt,
       true,
       true,
       {{"summary", 1}, {"warnings", 2}, {"page", "P"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timeline.head = c.head;
    PageContext context;
    context.args.group_by = c.group_by;
    context.args.slim_results = c.slim;
    context.args.include_content = c.include_content;
    context.nested = c.include_content;
    timeline.count_blocks(context.nested, false, [](auto&&...) {});
    context.timeline = &timeline;
    context.total = timeline.anchors.size();
    context.start = 1;
    context.limit = context.total - 1;
    // Written from a window that names the days' pages, as the tool's is when a page shows only
    // their names, and checked against pages written from their whole copies.
    const cap::PageShown page_shown =
        c.slim || !c.include_content ? cap::PageShown::Name : cap::PageShown::Whole;
    context.window = cap::window_entries(timeline.entries, 1, context.limit, context.total,
                                         context.nested, {}, {}, page_shown);
    const auto window =
        slice_entries(timeline.entries, 1, context.limit, context.total, context.nested);
    PageWriter writer(context);
    for (std::uint64_t shown = 0; shown <= context.limit; ++shown) {
      SCOPED_TRACE(shown);
      for (const FitState state : {FitState::Cut, FitState::End}) {
        json::object page = page_members(context, shown, state);
        page["entries"] = write_entries(
            slice_entries(window, 0, shown, context.limit, context.nested), context.args);
        const std::string whole = boost::json::serialize(page);
        EXPECT_EQ(writer.text(shown, state), whole);
        // Measured against budgets about its length: a page is measured only until it is past.
        const std::size_t chars = text::count_chars(whole);
        for (const std::size_t budget : {chars - 1, chars, chars / 2, std::size_t{0}}) {
          EXPECT_EQ(writer.fits(shown, state, budget), chars <= budget) << budget;
          EXPECT_EQ(PageWriter(context).fits(shown, state, budget), chars <= budget) << budget;
        }
      }
    }
  }
}

TEST(Call, StoredArgumentsTipsAndCursors) {
  Args args;
  args.page = "Project Atlas";
  EXPECT_EQ(stored_arguments(args, std::nullopt, false), (json::object{{"page", "Project Atlas"}}));
  Args week;
  week.last_n = 7;
  week.max_blocks = 5000;
  week.top_concepts_limit = 10;
  EXPECT_EQ(boost::json::serialize(stored_arguments(week, days::Period{20250101, 20250107}, true)),
            R"({"start_date":20250101,"end_date":20250107,"max_blocks":1000,"newest_first":true})");
  EXPECT_EQ(tips::date_range_tips(std::string("Project Atlas")),
            (std::vector<std::string>{
                R"(To follow the top concept: logseq_explore_context {"page":"Project Atlas"}.)"}));
  EXPECT_TRUE(tips::date_range_tips(std::string(" ")).empty());
  EXPECT_TRUE(tips::date_range_tips(std::nullopt).empty());

  const auto token = [](json::object stored, cursor::Position position) {
    return cursor::encode(cursor::Cursor{
        1, std::string(kTool), std::move(stored), position, cursor::Anchor{std::string("u")}, {}});
  };
  const cursor::Position at{cursor::Position::Index{3}};
  const auto good = Resume::read(token({{"start_date", 20250101}, {"end_date", 20250102}}, at));
  ASSERT_TRUE(good.ok());
  EXPECT_FALSE(good->newest_first);
  const json::object refused[] = {
      {{"page", "a"}, {"last_n", 3}},
      {{"page", "a"}, {"preset", "today"}},
      {{"group_by", "week"}},
      {{"page", "a"}, {"newest_first", nullptr}},
      {{"page", "a"}, {"newest_first", "yes"}},
      {{"page", 3}},
  };
  for (const json::object& stored : refused) {
    const auto read = Resume::read(token(stored, at));
    ASSERT_FALSE(read.ok()) << boost::json::serialize(stored);
    EXPECT_NE(read.error().text().find("its arguments are not a timeline this tool reads"),
              std::string::npos);
  }
  const auto sections =
      Resume::read(token({{"page", "a"}}, cursor::Position{cursor::Position::Sections{1, 2, 3}}));
  ASSERT_FALSE(sections.ok());
  EXPECT_NE(sections.error().text().find("its position is not one block"), std::string::npos);
}

}  // namespace
}  // namespace quillmap::tools::explore_timeline
