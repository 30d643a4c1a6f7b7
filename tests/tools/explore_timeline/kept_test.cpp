// A timeline kept for its later pages with only the members they read gives the pages of the
// whole one.
#include "tools/explore_timeline/kept.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <functional>
#include <string>

#include "json.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/timeline.hpp"

namespace quillmap::tools::explore_timeline {
namespace {

// Both steps throw on text that is not JSON or not an array, so a mistake in the sample data ends
// the test instead of giving an empty list.
json::array blocks(std::string_view text) {
  return boost::json::parse(text).as_array();
}

// Blocks with every member an answer gives, nested, some without a uuid text or not objects;
// journal pages read as given and camelCased when shown (the later of two keys camelCased alike
// taking the place of the earlier), a page without a name, whose blocks name theirs in a group,
// and the undated entry.
Timeline gathered() {
  // Later tests pick entries by index, so their order matters: 0 is January 31st, 1 an empty day
  // without a name, 2 the same date with blocks, 3 February 3rd and 4 the undated entry.
  Timeline timeline;
  days::DayEntry jan{
      20250131, blocks(R"([{"id":1,"uuid":"a","left":{"id":9},"refs":[{"id":4}],"format":"markdown",
        "content":"über [[Topic]] #tag","pathRefs":[{"id":4},{"id":8}],"parent":{"id":9},
        "page":{"id":9},"marker":"TODO","properties":{"k":"v","e":""},"level":1,"children":[
          {"id":2,"uuid":"b","content":"two","level":2,"children":[{"id":3,"uuid":7,
            "content":"three","children":[]}]},{"id":5,"content":"no uuid","children":[]}]},
        7,{"id":6,"uuid":"e","content":"four\nfive","resolvedContent":"x","ancestors":[1],
        "childrenTruncated":1,"children":"none"}])"),
      boost::json::parse(R"({"original-name":"Jan 31st, 2025","name":"jan","journal-day":1})")};
  // Tells the window that this page still has its keys as read, such as "original-name", and that
  // they are to be camelCased when shown. Entry 3 sets the same flag as the last value of its
  // braces.
  jan.page_camelized_when_shown = true;
  // The empty name counts as no name, which makes the blocks of entry 2 carry the names of their
  // own pages.
  const json::value unnamed = boost::json::parse(R"({"name":"","id":10})");
  timeline.entries = {
      std::move(jan),
      {20250201, {}, unnamed},
      {20250201, blocks(R"([{"id":11,"uuid":"f","content":"six","format":"org","page":
         {"original-name":"Feb 1st","x":1},"children":[{"id":12,"uuid":"g","page":{"name":"n"}}]},
         "x"])"),
       unnamed},
      {20250203, blocks(R"([{"id":13,"uuid":"h","content":"seven","children":[]}])"),
       boost::json::parse(R"({"original-name":"Feb 3rd","originalName":"","name":"feb 3rd"})"),
       true},
      {std::nullopt,
       blocks(R"([{"id":14,"uuid":"i","content":"eight","page":{"originalName":"Topic"},
         "children":[{"id":15,"uuid":"j","content":"nine","page":{"name":"p"}}]},{"id":16}])"),
       nullptr},
  };
  // Summary and date range are fixed by hand and not derived from the entries; the tests need only
  // that the part carries them over unchanged.
  timeline.summary = json::object{{"totalDays", 4}};
  timeline.date_range = json::object{{"start", 20250131}, {"end", 20250203}};
  return timeline;
}

// Writes every page from the whole and from the part and compares the texts, for each start, each
// number of blocks shown and both ways a page can end.
TEST(Kept, PagesOfTheKeptPartAreThoseOfTheWhole) {
  struct Case {
    std::string name;
    std::optional<days::GroupBy> group_by;
    bool include_content;
  };
  const Case cases[] = {
      {"slim days", std::nullopt, true},
      {"slim weeks", days::GroupBy::Week, true},
      {"slim months", days::GroupBy::Month, true},
      {"counts by day", days::GroupBy::Day, false},
      {"counts by week", days::GroupBy::Week, false},
      {"counts by month", days::GroupBy::Month, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args args;
    args.group_by = c.group_by;
    args.include_content = c.include_content;
    // Only grouping and content are set here, so this also guards the defaults of the other
    // arguments: if they no longer gave a form that shows a part, the comparison below would be
    // meaningless.
    ASSERT_TRUE(kept::shows_part(args));
    Timeline whole = gathered();
    // Weighed or not, the part weighs what the whole does.
    whole.count_blocks(args.include_content, c.include_content, [](auto&&...) {});
    const Timeline part = kept::shown_part(whole, args);
    EXPECT_NE(part.memory, nullptr);
    // The part holds fewer members than the whole, yet must report the whole's weight and not the
    // length of what it kept.
    EXPECT_EQ(part.weight(), whole.weight());
    EXPECT_EQ(part.summary, whole.summary);
    EXPECT_EQ(part.counted, whole.counted);
    ASSERT_EQ(part.anchors.size(), whole.anchors.size());
    for (std::size_t i = 0; i < whole.anchors.size(); ++i) {
      // The pointers lead to different blocks in the two timelines, so what is compared is the
      // anchor each block gives.
      EXPECT_EQ(cap::anchor_of(*part.anchors[i]), cap::anchor_of(*whole.anchors[i])) << i;
    }
    // The anchors are the part's own blocks, in the order a walk over them gives.
    std::vector<const json::value*> walked;
    for (const days::DayEntry& entry : part.entries) {
      // The walk visits nested blocks in either form. When only counts are shown, the top flag
      // leaves those out, as only top-level blocks are then anchors.
      cap::each_block(entry.blocks, [&](const json::value& block, const json::value*, bool top) {
        if (top || args.include_content) walked.push_back(&block);
      });
    }
    // Addresses are compared here, not contents: an anchor that still pointed into the whole would
    // fail even if its block looked the same.
    EXPECT_EQ(part.anchors, walked);
    // The sample has 13 blocks when nested ones count and 8 when only top-level ones do, the items
    // that are not objects included.
    const std::uint64_t total = whole.anchors.size();
    // Starting at every block covers pages that begin inside a parent's children, at an item that
    // is not an object, and next to the empty day.
    for (std::uint64_t start = 0; start < total; ++start) {
      SCOPED_TRACE(start);
      // One lambda builds both contexts, so they differ in nothing but the timeline. The context
      // points at that timeline and its window may refer to blocks lying in it, so the timeline
      // has to outlive the context.
      const auto context_of = [&](const Timeline& timeline) {
        PageContext context;
        context.args = args;
        context.nested = args.include_content;
        context.timeline = &timeline;
        context.total = total;
        context.start = start;
        // The window always reaches the last block: with 13 blocks and start 10 the limit is 3,
        // and the loop below shows 0, 1, 2 and 3 of them.
        context.limit = total - start;
        context.fresh = start == 0;
        context.window = cap::window_entries(timeline.entries, start, context.limit, total,
                                             context.nested, {}, timeline.counted);
        return context;
      };
      const PageContext whole_context = context_of(whole);
      const PageContext part_context = context_of(part);
      PageWriter whole_pages(whole_context);
      PageWriter part_pages(part_context);
      // One writer serves all lengths in turn, so anything it remembers between texts is tested
      // too. For 13 blocks this makes 104 pairs of start and length, each written in both states.
      for (std::uint64_t shown = 0; shown <= total - start; ++shown) {
        for (const FitState state : {FitState::Cut, FitState::End}) {
          EXPECT_EQ(part_pages.text(shown, state), whole_pages.text(shown, state)) << shown;
        }
      }
    }
  }
}

// Pins the exact members that survive. In the slim form an id stays only on blocks without a uuid
// text: the block with id 3 has the number 7 as its uuid and keeps both, while block "b" loses its
// id 2. Children that are empty or not a list are dropped, and a page shrinks to one "name".
TEST(Kept, KeepsOnlyWhatThePagesRead) {
  struct Case {
    std::string name;
    bool include_content;
    std::size_t entry;
    std::string blocks;
    std::string page;
  };
  // In the counts form nested blocks shrink to bare objects that keep only the nesting. The first
  // block's [{"children":[{}]},{}] still holds three blocks to count, while uuid and content stay
  // on top-level blocks alone.
  const Case cases[] = {
      {"slim", true, 0,
       R"([{"uuid":"a","content":"über [[Topic]] #tag","marker":"TODO","properties":{"k":"v","e":""},)"
       R"("children":[{"uuid":"b","content":"two","children":[{"id":3,"uuid":7,"content":"three"}]},)"
       R"({"id":5,"content":"no uuid"}]},7,{"uuid":"e","content":"four\nfive","resolvedContent":"x",)"
       R"("ancestors":[1],"childrenTruncated":1}])",
       R"({"name":"Jan 31st, 2025"})"},
      {"slim blocks of a day without a name", true, 2,
       R"([{"uuid":"f","content":"six","page":{"name":"Feb 1st"},"children":[{"uuid":"g","page":{"name":"n"}}]},"x"])",
       R"({"name":""})"},
      {"slim blocks of no day", true, 4,
       R"([{"uuid":"i","content":"eight","page":{"name":"Topic"},"children":[{"uuid":"j",)"
       R"("content":"nine","page":{"name":"p"}}]},{"id":16}])",
       "null"},
      {"counts", false, 0,
       R"([{"uuid":"a","content":"über [[Topic]] #tag","children":[{"children":[{}]},{}]},7,)"
       R"({"uuid":"e","content":"four\nfive"}])",
       R"({"name":"Jan 31st, 2025"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args args;
    args.include_content = c.include_content;
    const Timeline part = [&] {
      Timeline whole = gathered();
      whole.count_blocks(args.include_content, true, [](auto&&...) {});
      return kept::shown_part(whole, args);
    }();
    // Read once the whole is gone: the part holds its own copies.
    EXPECT_EQ(json::write(part.entries[c.entry].blocks), c.blocks);
    // Comparing written text also fixes the order of the members, which the comparison of values
    // below does not look at.
    EXPECT_EQ(json::write(part.entries[c.entry].page), c.page);
    // Compared member by member, each looked up by its key: the kept objects are found in as
    // any other is.
    EXPECT_EQ(part.entries[c.entry].blocks, boost::json::parse(c.blocks));
    EXPECT_EQ(part.entries[c.entry].page, boost::json::parse(c.page));
  }
}

// Asks whether a part kept earlier may stand for a timeline gathered again: it may only if the new
// whole would give the same part with the same weight, summary, date range and warnings.
TEST(Kept, APartIsTheSameOnlyForAWholeThatGivesIt) {
  struct Case {
    std::string name;
    std::function<void(Timeline&)> change;
    // The answers differ between the forms when a change touches something only the slim form
    // reads, such as a marker or the content of a nested block.
    bool same_slim;
    bool same_counts;
  };
  const auto first = [](Timeline& t) -> json::object& {
    return t.entries[0].blocks[0].as_object();
  };
  // Each change but those that say otherwise keeps the whole's weight, which the part keeps.
  const Case cases[] = {
      {"read again", [](Timeline&) {}, true, true},
      {"a member no page reads", [&](Timeline& t) { first(t)["format"] = "mark_own"; }, true, true},
      {"a member no page reads, weighing more", [&](Timeline& t) { first(t)["format"] = "org!!"; },
       false, false},
      {"a nested block's content",
       [&](Timeline& t) { first(t)["children"].as_array()[0].as_object()["content"] = "owt"; },
       false, true},
      {"a top-level block's content",
       [&](Timeline& t) { first(t)["content"] = "ÜBER [[Topic]] #tag"; }, false, false},
      {"a member the slim form reads", [&](Timeline& t) { first(t)["marker"] = "DONE"; }, false,
       true},
      {"an empty list of children filled",
       [](Timeline& t) {
         // This adds a block, so it matters to the counts form as well, which keeps the nesting in
         // order to count nested blocks.
         t.entries[3].blocks[0].as_object()["children"] = boost::json::parse(R"([{"uuid":"z"}])");
       },
       false, false},
      {"a block's own page named otherwise in a day without a name",
       [](Timeline& t) {
         // The day has no name, so the slim form names the page on the block and sees the change.
         // The counts form keeps no page on a block and does not.
         t.entries[2].blocks[0].as_object()["page"].as_object()["original-name"] = "Feb 2nd";
       },
       false, true},
      {"a day's page named otherwise",
       [](Timeline& t) { t.entries[0].page.as_object()["original-name"] = "Jan 30th, 2025"; },
       false, false},
      {"the id of a block with a uuid text", [&](Timeline& t) { first(t)["id"] = 8; }, true, true},
      {"the id of a block without a uuid text",
       [&](Timeline& t) { first(t)["children"].as_array()[1].as_object()["id"] = 6; }, false, true},
      {"the summary written otherwise",
       [](Timeline& t) {
         // Equal in value to the integer 4 of the sample, but a double, which is written in
         // another form. Pages have to agree in their text, so this is not the same part.
         t.summary = json::object{{"totalDays", 4.0}};
       },
       false, false},
      {"the date range", [](Timeline& t) { t.date_range.reset(); }, false, false},
      {"a warning", [](Timeline& t) { t.warnings.push_back(meta::Warning{}); }, false, false},
  };
  for (const bool include_content : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (include_content ? ", slim" : ", counts"));
      Args args;
      args.include_content = include_content;
      Timeline before = gathered();
      before.count_blocks(include_content, true, [](auto&&...) {});
      const Timeline part = kept::shown_part(before, args);
      // Gathered anew instead of copied from the first timeline, so no pointer or stored weight of
      // that one can leak into the comparison.
      Timeline after = gathered();
      c.change(after);
      // Counting must follow the change: the anchors point into the blocks and would be left stale
      // by an edit that moves them, and the weight would be that of the unchanged blocks.
      after.count_blocks(include_content, true, [](auto&&...) {});
      EXPECT_EQ(kept::same_part(part, after, args), include_content ? c.same_slim : c.same_counts);
    }
  }
}

TEST(Kept, OnlyTheSlimAndCountsFormsShowPart) {
  struct Case {
    bool slim;
    bool include_content;
    bool resolve_refs;
    bool expected;
  };
  // Without content a part is enough in each listed row, whatever the other two flags say. With
  // content it takes slim results and no resolving of references: the first row passes, the fourth
  // fails for not being slim and the last for resolving.
  const Case cases[] = {
      {true, true, false, true},   {false, false, false, true}, {true, false, true, true},
      {false, true, false, false}, {true, true, true, false},
  };
  for (const Case& c : cases) {
    Args args;
    args.slim_results = c.slim;
    args.include_content = c.include_content;
    args.resolve_refs = c.resolve_refs;
    EXPECT_EQ(kept::shows_part(args), c.expected) << c.slim << c.include_content << c.resolve_refs;
  }
}

}  // namespace
}  // namespace quillmap::tools::explore_timeline
