/*
 * Exercises the way from a call's JSON arguments to its pages of hits, with many messages and
 * written forms compared character by character. Arguments become Args, then Filters measured
 * against a fixed today, then a stored form in which the period is spelled out as days. A cursor
 * token carries arguments with a position and the id of the last hit, and Resume reads it back or
 * refuses it. On the answer side, rows stream into hits that refer to their written block texts,
 * are sorted newest first, and resume_start finds where the next page begins.
 */
#include "tools/find_blocks/arguments.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor.hpp"
#include "support/answer_pieces.hpp"
#include "support/table.hpp"
#include "support/varied_json.hpp"
#include "support/whole_answers.hpp"
#include "tool.hpp"
#include "tools/find_blocks/filters.hpp"
#include "tools/find_blocks/listing.hpp"
#include "tools/find_blocks/wire.hpp"

namespace quillmap::tools::find_blocks {
namespace {

// Fixed so that relative periods have known days. last_n counts today itself, so 7 gives 20251114
// to 20251120; last_week is the Monday to Sunday before the current week, 20251110 to 20251116.
const dates::CalendarDate kToday = *dates::CalendarDate::real(2025, 11, 20);  // a Thursday

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// The hits of `answer` as the server's reader reads them, their texts kept in `texts`.
Result<std::optional<std::vector<wire::Hit>>, wire::ShapeError> read_hits(
    std::string_view answer, bool has_text, wire::Kept kept,
    std::shared_ptr<json::WrittenTexts> texts = std::make_shared<json::WrittenTexts>()) {
  // has_text makes the sink drop blocks without content, and kept chooses between the whole block
  // and its slim members. A malformed answer is an error, while a null answer succeeds with an
  // empty optional, which is not the same as an empty list.
  wire::HitsSink sink(has_text, kept, std::move(texts));
  return testing::answer_pieces::streamed(answer, sink);
}

// The parser takes a pointer, so the object needs a name that outlives the call. GoogleTest's
// ASSERT macros work only in functions returning void, hence EXPECT plus a default Args when
// parsing fails.
Args args_of(std::string_view text) {
  const json::object object = parse(text).as_object();
  auto args = tool::parse_args<Args>(&object);
  EXPECT_TRUE(args.ok()) << (args.ok() ? "" : args.error().text());
  return args.ok() ? std::move(args).value() : Args{};
}

// Shared ending of both "none given" refusals: the one for no arguments at all and the one that
// also explains that an empty text filters nothing.
constexpr std::string_view kNoFilter =
    "\n\nExpected: At least one of: text, page, links_to, property with value, or a period "
    "(start_date with end_date, last_n or preset)\nExample: text: \"importer\", or links_to: "
    "[\"alice\"], or property: \"status\" with value: \"doing\", or last_n: 7";

// Several cases hold more than one fault, and the single message expected shows which check comes
// first. A blank page wins over a property without value, and that in turn wins over a period
// whose month is 13 and whose start lies after its end.
TEST(FindBlocksFilters, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::string_view args;
    std::string error;
  };
  // The example differs by parameter, so each case appends its own after this common part. In
  // links_to the first blank name is quoted exactly as given: the single space, not the tab after
  // it.
  const std::string blank_page =
      "\n\nExpected: a page name, alias or ISO date; a blank name is no page\nExample: ";
  const Case cases[] = {
      {"nothing", "{}", "Invalid parameter 'filters': none given" + std::string(kNoFilter)},
      {"only an empty text", R"({"text":""})",
       "Invalid parameter 'filters': none given: text is empty, so it filters nothing" +
           std::string(kNoFilter)},
      {"a blank page before anything else", R"({"page":"","text":"x","property":"a"})",
       "Invalid parameter 'page': \"\"" + blank_page + "page: \"project atlas\""},
      {"the first blank links_to name", R"({"links_to":["alice"," ","\t"]})",
       "Invalid parameter 'links_to': \" \"" + blank_page + "links_to: [\"alice\"]"},
      {"a property without value before a bad period",
       R"({"property":"status","start_date":20251301,"end_date":20251101})",
       "Invalid parameter 'value': missing\n\nExpected: the value to match (property and value go "
       "together)\nExample: value: \"active\""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto filters = Filters::from_args(args_of(c.args), kToday);
    ASSERT_FALSE(filters.ok());
    EXPECT_EQ(filters.error().text(), c.error);
  });
}

// The description joins its conditions in a fixed order: text, property, period. The property name
// appears normalized, createdAt as created-at, and its value is left out.
TEST(FindBlocksFilters, WhatPassesAndHowItIsDescribed) {
  struct Case {
    const char* name;
    std::string_view args;
    std::string description;
  };
  // An empty text is ignored when another filter is present, yet three spaces count as a text and
  // are not trimmed. A lone page gives an empty description, because page and link names are
  // described from the resolved scope, which these filters do not have yet.
  const Case cases[] = {
      {"an empty text with a period searches by period", R"({"text":"","last_n":7})",
       "sit on journal pages from 20251114 to 20251120"},
      {"spaces are a text, taken as given", R"({"text":"   "})", R"(contain "   ")"},
      {"only a page: its name is resolved later", R"({"page":"x"})", ""},
      {"everything, the property named but not its value",
       R"({"text":"importer","property":"createdAt","value":"x","preset":"last_week"})",
       R"(contain "importer" and have the property "created-at" and sit on journal pages from 20251110 to 20251116)"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto filters = Filters::from_args(args_of(c.args), kToday);
    ASSERT_TRUE(filters.ok()) << filters.error().text();
    EXPECT_EQ(filters->describe(), c.description);
  });

  // Once scoped, the page and link names come from the scope rather than from the arguments, which
  // here hold just a text. The ids stay out of the wording, and a name listed twice is described
  // twice.
  Filters scoped = Filters::scoped(
      *Filters::from_args(args_of(R"({"text":"importer"})"), kToday),
      {scope::NamedIds{"project atlas", {1}}, {{"alice", {2}}, {"alice", {2}}}, {}});
  EXPECT_EQ(
      scoped.describe(),
      R"(contain "importer" and sit on the page "project atlas" and link to "alice" and link to "alice")");
}

// A count past what 32 bits hold reaches the period as the largest 32-bit count, which the
// period takes as its longest reach, never as a count wrapped around to a few days.
TEST(FindBlocksFilters, ACountOfDaysPastWhat32BitsHoldIsTheLongestReach) {
  // 4294967296 is 2^32, which would become 0 if cut to its low 32 bits. The comparison with 60000,
  // itself already past the longest reach, shows that both end at the same limit.
  auto huge = Filters::from_args(args_of(R"({"last_n":4294967296})"), kToday);
  auto longest = Filters::from_args(args_of(R"({"last_n":60000})"), kToday);
  ASSERT_TRUE(huge.ok() && longest.ok());
  EXPECT_EQ(huge->period, longest->period);
}

// With nothing noted, both values are empty optionals rather than an empty list or object. The two
// shapes differ: resolved names are a list of objects, aliases one object keyed by page name.
TEST(FindBlocksNotes, ValuesAreAbsentWithoutNotes) {
  scope::Notes notes;
  EXPECT_FALSE(notes.resolved_from_value());
  EXPECT_FALSE(notes.resolved_aliases_value());
  notes.resolved_from.push_back({"pa", resolve::MatchKind::Alias, "Project Atlas"});
  notes.resolved_aliases.push_back({"Project Atlas", {"PA", "Project Atlas"}});
  EXPECT_EQ(json::write(*notes.resolved_from_value()),
            R"([{"name":"pa","matchedBy":"alias","resolvedTo":"Project Atlas"}])");
  EXPECT_EQ(json::write(*notes.resolved_aliases_value()),
            R"({"Project Atlas":["PA","Project Atlas"]})");
}

// Limits are stored as they take effect: absent becomes 100, 750 becomes 500, and 0 stays 0. Keys
// follow a fixed order whatever the input order, so value before property is written back as
// property before value. Names are neither trimmed nor merged: " P " keeps its spaces, and a and A
// both stay.
TEST(FindBlocksStoredArguments, DefaultsCapsAndResolvedPeriods) {
  struct Case {
    const char* name;
    std::string_view args;
    std::string stored;
  };
  const Case cases[] = {
      {"defaults written out", R"({"text":"x"})",
       R"({"text":"x","limit":100,"include_context":false,"slim_results":true})"},
      {"the limit capped; the preset as its days", R"({"preset":"last_week","limit":750})",
       R"({"start_date":20251110,"end_date":20251116,"limit":500,"include_context":false,"slim_results":true})"},
      {"a number value as a float", R"({"property":"n","value":3,"limit":0})",
       R"({"property":"n","value":3.0,"limit":0,"include_context":false,"slim_results":true})"},
      {"names as given", R"({"page":" P ","links_to":["a","A"],"value":true,"property":"done"})",
       R"({"page":" P ","links_to":["a","A"],"property":"done","value":true,"limit":100,"include_context":false,"slim_results":true})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const Args args = args_of(c.args);
    // The period has to come from the filters, since the arguments may name just a preset. Written
    // as days, it means the same period when it is read on a later day.
    auto filters = Filters::from_args(args, kToday);
    ASSERT_TRUE(filters.ok()) << filters.error().text();
    EXPECT_EQ(json::write(stored_arguments(args, filters->period)), c.stored);
  });
}

// Goes through the real encoder without checking the arguments against the tool, so a well-formed
// token can carry values the tool refuses. That lets a case reach the checks made after decoding.
std::string token_of(std::string_view args, cursor::Position position, cursor::Anchor anchor) {
  return cursor::encode(cursor::Cursor{1,
                                       std::string(kToolName),
                                       parse(args).as_object(),
                                       std::move(position),
                                       std::move(anchor),
                                       {1, 2}});
}

TEST(FindBlocksResume, RefusesWhatIsNoCursorOfThisTool) {
  const cursor::Position index{cursor::Position::Index{3}};
  struct Case {
    const char* name;
    std::string token;
    std::string reason;
  };
  // The first two cases break the position and the anchor, the other three the arguments. A limit
  // in words, an unknown preset and a nested cursor string share one reason, which does not say
  // which argument was at fault.
  const Case cases[] = {
      {"sections", token_of("{}", {cursor::Position::Sections{}}, {40}),
       "this is not a cursor of this tool: its position is not one hit"},
      {"a text anchor", token_of("{}", index, {std::string("uuid")}),
       "this is not a cursor of this tool: its last hit is not a block id"},
      {"a limit in words", token_of(R"({"text":"x","limit":"ten"})", index, {40}),
       "its arguments are not ones this tool takes"},
      {"an unknown preset", token_of(R"({"preset":"fortnight"})", index, {40}),
       "its arguments are not ones this tool takes"},
      {"a cursor inside", token_of(R"({"text":"x","cursor":"abc"})", index, {40}),
       "its arguments are not ones this tool takes"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto resume = Resume::read(c.token);
    ASSERT_FALSE(resume.ok());
    // The expected text is built by cursor::invalid from the same token and tool name, so this
    // pins the reason and not the wording around it.
    EXPECT_EQ(resume.error().text(), cursor::invalid(c.token, kToolName, c.reason).text());
  });

  // A null cursor counts as absent and passes, unlike the string one above. The position gives at,
  // the anchor gives last_id, and the token's arguments are kept as they were, null included.
  auto resume = Resume::read(token_of(R"({"text":"x","cursor":null})", index, {40}));
  ASSERT_TRUE(resume.ok()) << resume.error().text();
  EXPECT_EQ(resume->at, 3u);
  EXPECT_EQ(resume->last_id, 40);
  EXPECT_EQ(resume->args.text, "x");
  EXPECT_EQ(json::write(resume->cursor.args), R"({"text":"x","cursor":null})");
}

// Makes hits with chosen ids, where "order" records the input position so that hits with equal ids
// can be told apart after sorting.
std::vector<wire::Hit> hits_with_ids(std::vector<std::int64_t> ids) {
  // Static because the hits hold views into these texts and are returned to the caller; a local
  // store would leave the views dangling.
  static json::WrittenTexts texts;
  std::vector<wire::Hit> hits;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string_view text = texts.add(json::object{{"id", ids[i]}, {"order", i}});
    hits.push_back({ids[i], text, text.size()});
  }
  return hits;
}

std::string written(const std::vector<wire::Hit>& hits) {
  std::vector<std::string_view> texts;
  for (const wire::Hit& hit : hits) texts.push_back(hit.text);
  return json::write(json::value(json::read_written(texts)));
}

// Sorting by descending id must be stable: of the two hits with id 7, the one from position 1
// stays ahead of the one from position 3.
TEST(FindBlocksListing, HitsOrderAndWhereAPageStarts) {
  std::vector<wire::Hit> hits = hits_with_ids({5, 7, 9, 7});
  sort_newest_first(hits);
  EXPECT_EQ(written(hits),
            R"([{"id":9,"order":2},{"id":7,"order":1},{"id":7,"order":3},{"id":5,"order":0}])");

  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;
    std::uint64_t at;
    std::int64_t last_id;
    std::uint64_t start;
    bool stale;
  };
  // A page ended cleanly when the hit just before at has last_id: with at 3, index 2 holds 40, so
  // the start is 3 and nothing is stale. Otherwise the start falls after the ids not below
  // last_id. For 95, 90, 60, 20 and last_id 40 that is again 3, but stale. An at of 0 has no hit
  // before it, and an at past the end of the list must not be read.
  const Case cases[] = {
      {"unchanged", {90, 60, 40, 20}, 3, 40, 3, false},
      {"the anchor gone, one added", {95, 90, 60, 20}, 3, 40, 3, true},
      {"one added before the anchor", {90, 60, 40, 20}, 2, 40, 3, true},
      {"an empty list", {}, 3, 40, 0, true},
      {"at 0 is never where a page ended", {90}, 0, 90, 1, true},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::vector<wire::Hit> list = hits_with_ids(c.ids);
    const Start start = resume_start(list, c.at, c.last_id);
    EXPECT_EQ(start.start, c.start);
    EXPECT_EQ(start.stale, c.stale);
  });

  Listing listing;
  // A listing without hits weighs nothing.
  EXPECT_EQ(listing.weight(), 0u);
  // A hit kept in part weighs as its whole text.
  listing.hits = std::vector<wire::Hit>{{1, R"({"id":1,"a":"b"})", 16}, {2, R"({"uuid":"u"})", 19}};
  // The second text is 12 bytes long but counts as its recorded 19, so the weight is 13 * 35 =
  // 455, the same whichever form is kept.
  EXPECT_EQ(listing.weight(), 13u * (16 + 19));
}

// The hits keep the compact text of each block as read, whole or of the members a slim page
// reads: whole, the block's written value, which reads back as that value; slim, a text that
// reads back as slim as the whole one. Either way the listing weighs the whole texts.
TEST(FindBlocksListing, HitsKeepTheWrittenBlocksAndWeighThem) {
  std::string answer = "[";
  std::vector<std::string> written;
  for (const std::string_view text : testing::kVariedJson) {
    const json::value value = parse(text);
    if (!value.is_object()) continue;
    json::object block = value.as_object();
    // Ids run from 1 in step with the written list, so hit i must have id i + 1. Assigning id,
    // uuid and page also replaces any such members the sample had, which gives every block what
    // the sink requires.
    block["id"] = written.size() + 1;
    block["uuid"] = "u";
    block["page"] = json::object{{"id", 3}, {"name", "p"}};
    // A length above 1 means a row already follows the opening bracket. Counting loop rounds
    // instead would misplace the comma when a sample that is no object is skipped.
    if (answer.size() > 1) answer += ',';
    answer += "[" + json::write(block) + "]";
    written.push_back(json::write(block));
  }
  answer += "]";
  // These are views into the strings of written, which must not change from here on.
  std::vector<std::string_view> whole(written.begin(), written.end());
  json::array slim_of_whole;
  for (const json::value& block : json::read_written(whole)) {
    slim_of_whole.push_back(testing::whole_answers::slim_members(block.get_object()));
  }
  for (const wire::Kept kept : {wire::Kept::kWhole, wire::Kept::kSlim}) {
    SCOPED_TRACE(kept == wire::Kept::kWhole ? "whole" : "slim");
    Listing listing;
    // Held here as well as by the sink, so that after reading, the store can be moved into the
    // listing together with the hits whose texts lie in it.
    const auto kept_texts = std::make_shared<json::WrittenTexts>();
    auto hits = read_hits(answer, false, kept, kept_texts);
    ASSERT_TRUE(hits.ok() && *hits);
    ASSERT_EQ((*hits)->size(), written.size());
    listing.hits = std::move(**hits);
    listing.texts = std::move(*kept_texts);
    std::uint64_t bytes = 0;
    std::vector<std::string_view> texts;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const wire::Hit& hit = (*listing.hits)[i];
      EXPECT_EQ(hit.id, static_cast<std::int64_t>(i + 1));
      // The recorded size is that of the whole block even when just the slim members are kept,
      // which is what the weight relies on.
      EXPECT_EQ(hit.written_size, written[i].size());
      texts.push_back(hit.text);
      bytes += written[i].size();
    }
    if (kept == wire::Kept::kWhole) {
      EXPECT_EQ(texts, whole);
      EXPECT_EQ(json::write(json::value(json::read_written(texts))),
                json::write(json::value(json::read_written(whole))));
    } else {
      // Every block keeps its slim members only, in its order, whatever they hold (floats here).
      EXPECT_EQ(texts[0], R"({"content":"plain words","uuid":"u","page":{"id":3,"name":"p"}})");
      // Slim texts drop the block's id, which the hit still carries as its own field. Number forms
      // survive unchanged, including the sign of -0.0.
      EXPECT_EQ(texts[4],
                R"({"properties":{"rating":2.5,"tiny":1e-07,"huge":1e+300,"negzero":-0.0},)"
                R"("uuid":"u","page":{"id":3,"name":"p"}})");
      // Checks the remaining blocks too, by comparing the slim texts with the slim members taken
      // from the whole blocks.
      EXPECT_EQ(json::write(json::value(json::read_written(texts))),
                json::write(json::value(slim_of_whole)));
    }
    EXPECT_EQ(listing.weight(), 13 * bytes);
  }
}

// A row that is no row of one object with a whole "id" is told before any refused block, wherever
// it lies.
TEST(FindBlocksWire, HitsTellABrokenRowBeforeARefusedBlock) {
  struct Case {
    const char* name;
    std::string_view answer;
    bool has_text;
    std::string outcome;  // the hits, or the path and problem of the failure
  };
  // Paths name the row, then the cell, then the member. In the case of two broken rows, the first
  // lacks a uuid and the second an id, yet answer[1][0].id is reported: ids are checked across the
  // whole answer before any block is. The same first row alone gives the uuid error.
  const Case cases[] = {
      {"null: no answer", "null", false, "none"},
      {"a null cell is skipped", R"([[null],[{"id":1,"uuid":"u"}]])", false,
       R"([{"id":1,"uuid":"u"}])"},
      {"without content: dropped only with a text", R"([[{"id":1,"uuid":"u"}]])", true, "[]"},
      {"not a list", "{}", false, "answer: expected a list, got an object"},
      {"an empty row", "[[]]", false, "answer[0]: the row has fewer cells than this server reads"},
      {"two cells", R"([[{"id":1,"uuid":"u"},2]])", false,
       "answer[0]: the row has more cells than this server reads"},
      {"an id with a fraction", R"([[{"id":1.5,"uuid":"u"}]])", false,
       "answer[0][0].id: expected a whole number, got a number with a fraction"},
      {"every id before any block: the second row's id is reported first",
       R"([[{"id":1}],[{"uuid":"u"}]])", false, "answer[1][0].id: required, but missing"},
      {"a block without uuid", R"([[{"id":1}]])", false,
       "answer[0][0].uuid: required, but missing"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto hits = read_hits(c.answer, c.has_text, wire::Kept::kWhole);
    std::string outcome;
    // Folds the three results into one string so that a single table covers them: a failure as
    // path and problem, a null answer as "none", and hits as their JSON list, which is "[]" when
    // all were dropped.
    if (!hits.ok()) {
      EXPECT_EQ(hits.error().method, "logseq.DB.datascriptQuery");
      outcome = hits.error().path + ": " + hits.error().problem;
    } else if (!*hits) {
      outcome = "none";
    } else {
      outcome = written(**hits);
    }
    EXPECT_EQ(outcome, c.outcome);
  });
}

}  // namespace
}  // namespace quillmap::tools::find_blocks
