/*
 * Checks how the context tool turns gathered lists into one page of results and how a cursor leads
 * to the next page, with hand-made data in place of a graph. A listing, start positions and limits
 * go into View::make; result() takes a number of entries from it and gives a TopicContext, whose
 * to_value() is compared as JSON text. The cursor in that result holds positions and the ids of
 * last entries. Resume goes the other way: read() must accept the token first, then starts() finds
 * the positions again in a listing. Ids begin at 100, 200 and 300 for the three lists, so an
 * anchor shows which list it belongs to.
 */
#include "tools/explore_context/mod.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor.hpp"
#include "json.hpp"
#include "support/table.hpp"
#include "text.hpp"

namespace quillmap::tools::explore_context {
namespace {

// Expects valid JSON: value() is taken without a check, so a typing mistake in a test's text shows
// up here and not as a failed comparison.
json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// The array is copied into a local first, because the parsed value is a temporary and both
// iterators must come from one array that is still alive.
std::vector<json::value> values_of(std::string_view array) {
  const json::array parsed = parse(array).as_array();
  return {parsed.begin(), parsed.end()};
}

// Comparing written text checks order, member order and values in one step, and a failure prints
// readable JSON.
std::string written(const std::vector<json::value>& values) {
  return json::write(json::array(values.begin(), values.end()));
}

TEST(Sections, BlocksOfAnAliasGroupPutThePageOwnFirst) {
  const auto rows = values_of(R"([{"id":1,"page":{"id":8}},{"id":2,"page":{"db/id":3}},)"
                              R"({"id":3,"page":{"id":3}},{"id":4},5])");
  // With the flag off the page id 3 has no effect and the rows keep their order.
  EXPECT_EQ(written(blocks_of(rows, false, 3)), written(rows));
  // Rows 2 and 3 move to the front since their page id is 3, whether it is spelled db/id or id.
  // The others follow in their old order, including row 4 without a page and the bare number 5.
  EXPECT_EQ(
      written(blocks_of(rows, true, 3)),
      R"([{"id":2,"page":{"db/id":3}},{"id":3,"page":{"id":3}},{"id":1,"page":{"id":8}},{"id":4},5])");
  // Without a page id, the blocks without one come first.
  EXPECT_EQ(
      written(blocks_of(rows, true, std::nullopt)),
      R"([{"id":4},5,{"id":1,"page":{"id":8}},{"id":2,"page":{"db/id":3}},{"id":3,"page":{"id":3}}])");
}

TEST(Sections, RelatedPagesOncePerPageInGroupOrderAndReferencesInRankedOrder) {
  std::vector<references::SourceGroup> groups;
  // Blocks 1 to 3 share this group's page, so they give three references but one related page.
  groups.push_back(
      {values_of(R"([{"id":1},{"id":2},{"id":3}])"), parse(R"({"id":5,"name":"five"})")});
  // A null page: its blocks name their pages; one names none, one names an empty page.
  groups.push_back({values_of(R"([{"id":4,"page":{"db/id":6,"name":"six"}},{"id":7},)"
                              R"({"id":8,"page":{}},{"id":9,"page":{"id":5}}])"),
                    json::value(nullptr)});
  // This page is an object without an id: enough to be a reference's source, not enough to be a
  // related page.
  groups.push_back({values_of(R"([{"id":10}])"), parse(R"({"name":"no id"})")});
  json::WrittenTexts texts;
  std::vector<references::KeptGroup> kept;
  for (const references::SourceGroup& g : groups) {
    kept.push_back(references::keep_group(g.blocks, g.page, texts));
  }
  std::vector<json::value> related;
  for (const references::Kept& page : related_pages_of(kept)) related.push_back(parse(page.text));
  // Page 5 comes from the first group and page 6 from block 4. Block 9 names page 5 again and adds
  // nothing; the empty page and the page without an id are left out.
  EXPECT_EQ(written(related), R"([{"id":5,"name":"five"},{"db/id":6,"name":"six"}])");
  json::array rows;
  for (const references::KeptReference& row : references_of(kept)) {
    rows.push_back(
        json::object{{"b", parse(row.block.text).at("id")}, {"p", parse(row.source_page)}});
  }
  // Seven of the eight blocks remain. Block 7 is dropped because neither its group nor the block
  // itself names a page, while block 8 stays with its empty page object.
  EXPECT_EQ(json::write(rows),
            R"([{"b":1,"p":{"id":5,"name":"five"}},{"b":2,"p":{"id":5,"name":"five"}},)"
            R"({"b":3,"p":{"id":5,"name":"five"}},{"b":4,"p":{"db/id":6,"name":"six"}},)"
            R"({"b":8,"p":{}},{"b":9,"p":{"id":5}},{"b":10,"p":{"name":"no id"}}])");
}

TEST(Sections, UnavailableWarningsNameThePage) {
  // The name goes into the message as it is, between quotes. The backslashes seen here come from
  // writing the warning as JSON, so the inner quotes of the name are not escaped a second time.
  EXPECT_EQ(
      json::write(page_blocks_unavailable("Tea \"x\"").to_json()),
      R"({"code":"page_blocks_unavailable","message":"LogSeq returned no answer when looking up the blocks of \"Tea \"x\"\" (possibly no graph open or a re-index in progress), so the empty directBlocks may not mean the page has none. Retry in a moment, or call logseq_get_graph to check which graph is open."})");
  EXPECT_EQ(
      json::write(backlinks_unavailable_warning("Tea").to_json()),
      R"({"code":"backlinks_unavailable","message":"LogSeq returned no answer when looking up the pages that link to \"Tea\" (possibly no graph open or a re-index in progress), so the empty relatedPages and references may not mean nothing links here. Retry in a moment, or call logseq_get_graph to check which graph is open."})");
}

// A listing of `blocks` blocks (ids 100+), `references` rows (block ids 200+) and `related`
// pages (ids 300+).
std::shared_ptr<ContextList> listing_of(std::size_t blocks, std::size_t references,
                                        std::size_t related) {
  // Returned as non-const so that a test can still change a field, as the temporal one does,
  // before a view is made from it.
  auto l = std::make_shared<ContextList>();
  l->page = "topic";
  l->page_record = parse(R"({"id":1,"name":"topic","properties":{"a":1}})");
  for (std::size_t i = 0; i < blocks; ++i) {
    l->blocks.push_back(references::keep(
        json::object{{"id", 100 + i}, {"uuid", "b" + std::to_string(i)}}, l->texts));
  }
  for (std::size_t i = 0; i < references; ++i) {
    // The rows share one source page, given as JSON text, because the paging tests look at block
    // ids and not at sources.
    l->references.push_back(
        {references::keep(json::object{{"id", 200 + i}}, l->texts), R"({"id":2})"});
  }
  for (std::size_t i = 0; i < related; ++i) {
    l->related.push_back(references::keep(json::object{{"id", 300 + i}}, l->texts));
  }
  // Set on each listing so that tests can tell a fresh result, which shows it, from a continued
  // one, which does not.
  l->resolved_from = json::object{{"name", "t"}, {"matchedBy", "alias"}, {"resolvedTo", "topic"}};
  return l;
}

Request request_of(std::uint64_t blocks, std::uint64_t references, std::uint64_t related) {
  Request r;
  r.page = "topic";
  r.max_blocks = blocks;
  r.max_references = references;
  r.max_related_pages = related;
  return r;
}

// The defaults describe a fresh call: zero starts and no anchors from an earlier cursor. The key
// {5, 9} is fixed so that a test can find it again in the cursor of the result.
View view_of(std::shared_ptr<const ContextList> l, const Request& r, Starts starts = {},
             bool fresh = true, cursor::SectionAnchors previous = {}) {
  return View::make(std::move(l), starts, r, fresh, previous, r.stored(), {5, 9});
}

std::string warnings_of(const TopicContext& result) {
  json::array out;
  for (const meta::Warning& w : result.warnings) out.push_back(w.to_json());
  return json::write(out);
}

TEST(ViewResult, PagedWarningsOnAFreshCallAndOnItsContinuation) {
  const auto l = listing_of(250, 3, 0);
  const View first = view_of(l, request_of(50, 20, 10));
  // The count runs over the windows in the order blocks, references, related pages: 50 + 3 + 0 =
  // 53 means that nothing in the windows is cut.
  const TopicContext page = first.result(53, false, false);
  EXPECT_EQ(
      warnings_of(page),
      R"([{"code":"blocks_truncated","message":"Showing 1-50 of 250 blocks.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page. Or set max_blocks to 250 (or higher) to get all 250 in one call. A result this large may be saved to a file by the host instead of shown; the server can't tell."}])");
  EXPECT_TRUE(page.has_more);
  const json::object value = page.to_value();
  EXPECT_TRUE(value.contains("resolvedFrom"));
  // The summary counts what this page shows, 50 blocks, while totals counts the whole listing,
  // 250.
  EXPECT_EQ(
      json::write(value.at("summary")),
      R"({"totalBlocks":50,"totalRelatedPages":0,"totalReferences":3,"pageProperties":{"a":1}})");
  EXPECT_EQ(json::write(value.at("totals")), R"({"blocks":250,"relatedPages":0,"references":3})");
  const auto next = cursor::decode(*page.next_cursor, "logseq_explore_context");
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->position, (cursor::Position{cursor::Position::Sections{50, 3, 0}}));
  // Anchors are the ids of the last entries shown: block 100 + 49 = 149 and reference 200 + 2 =
  // 202. No related page was shown, so that list has no anchor.
  EXPECT_EQ(next->anchor, (cursor::Anchor{cursor::SectionAnchors{149, 202, std::nullopt}}));
  EXPECT_EQ(next->snapshot, (snapshots::SnapshotKey{5, 9}));

  // Continues from the decoded cursor, with fresh set to false. The index check keeps std::get
  // from throwing if the anchor is of another kind, since the EXPECT above reports a mismatch
  // without stopping the test.
  const View second = view_of(
      l, request_of(50, 20, 10), Starts{50, 3, 0, {}}, false,
      next->anchor.kind.index() == 2 ? std::get<2>(next->anchor.kind) : cursor::SectionAnchors{});
  // The references already start at their end, 3 of 3, so the 50 entries are blocks 51 to 100.
  const TopicContext again = second.result(50, false, false);
  // The advice to raise max_blocks is missing here: it belongs to a fresh call, and a continuation
  // takes the cursor with no other argument.
  EXPECT_EQ(
      warnings_of(again),
      R"([{"code":"blocks_truncated","message":"Showing 51-100 of 250 blocks.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page."}])");
  const json::object continued = again.to_value();
  EXPECT_FALSE(continued.contains("resolvedFrom"));
  EXPECT_FALSE(continued.contains("summary"));
  // No reference shown: the references anchor of the cursor stays.
  const auto after = cursor::decode(*again.next_cursor, "logseq_explore_context");
  // The block anchor moves on to 100 + 99 = 199. Dropping the 202 would make the next call report
  // the references as gone, as a position past the start without an anchor does.
  EXPECT_EQ(after->anchor, (cursor::Anchor{cursor::SectionAnchors{199, 202, std::nullopt}}));
}

TEST(ViewResult, EmptyWindowsAndSizeCuts) {
  // max_blocks 0 with 7 blocks: range 0, no cursor asked for by the blocks.
  const TopicContext none =
      view_of(listing_of(7, 0, 0), request_of(0, 20, 10)).result(0, false, false);
  // A window of 0 would stay empty on a next page too, so the advice names a higher max_blocks and
  // says nothing of a cursor.
  EXPECT_EQ(
      warnings_of(none),
      R"([{"code":"blocks_truncated","message":"Showing 0 of 7 blocks.","howToFetchAll":"Set max_blocks to 7 (or higher) to get all 7 in one call."}])");
  EXPECT_FALSE(none.has_more);
  EXPECT_FALSE(none.next_cursor);

  // A budget cut inside the references: the size warning, no paged warning for references,
  // the blocks' whole window shown and continued.
  const View cut = view_of(listing_of(3, 5, 2), request_of(2, 20, 10));
  // Four entries use up the 2 blocks and then 2 of the 5 references, leaving 0 related pages. The
  // two flags bring in the size warning and its sentence that even these entries are over the
  // size.
  const TopicContext page = cut.result(4, true, true);
  EXPECT_EQ(
      warnings_of(page),
      R"([{"code":"blocks_truncated","message":"Showing 1-2 of 3 blocks.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page. Or set max_blocks to 3 (or higher) to get all 3 in one call."},)"
      R"({"code":"result_size_truncated","message":"Showing 4 of 9 entries (blocks, then references, then related pages): the result was cut to fit 30000 characters, since a larger one may be saved to a file by the host instead of shown. Even those are over that size, whether from the entry or from the result around it: an entry is never cut inside its text. On this page that is 2 of 2 blocks, 2 of 5 references and 0 of 2 related pages. Read a block in full with logseq_get_block.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page."}])");
  const auto next = cursor::decode(*page.next_cursor, "logseq_explore_context");
  // The lists continue separately: blocks after 2, references after 2, and related pages from the
  // start, so what the cut left out comes on the next page.
  EXPECT_EQ(next->position, (cursor::Position{cursor::Position::Sections{2, 2, 0}}));
}

TEST(ViewResult, TemporalContextOnlyWhenAsked) {
  auto l = listing_of(0, 0, 0);
  Request r = request_of(50, 20, 10);
  EXPECT_EQ(json::write(view_of(l, r).result(0, false, false).to_value().at("temporalContext")),
            R"({"isJournal":false})");
  // The day comes first and the journal flag second. The view made before this line printed no
  // date member at all, not a null one.
  l->temporal = {20240229, true};
  EXPECT_EQ(json::write(view_of(l, r).result(0, false, false).to_value().at("temporalContext")),
            R"({"isJournal":true,"date":20240229})");
  // Switching the request off removes the whole member even though the listing still has a journal
  // day.
  r.include_temporal_context = false;
  EXPECT_FALSE(view_of(l, r).result(0, false, false).to_value().contains("temporalContext"));
}

TEST(TopicContextValue, MembersInOrderAndPagePropertiesAsTheRecordHasThem) {
  struct Case {
    const char* name;
    const char* record;
    const char* properties;
  };
  // false, null and an absent member give an empty object, as does a record that is not an object.
  // Any other value passes unchanged, which the true case shows: it is not forced into an object.
  const Case cases[] = {
      {"false", R"({"properties":false})", "{}"},
      {"null", R"({"properties":null})", "{}"},
      {"true", R"({"properties":true})", "true"},
      {"absent", R"({})", "{}"},
      {"not an object", "7", "{}"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    TopicContext t;
    t.page = "p";
    t.page_record = parse(c.record);
    // Without this flag to_value() writes no summary, and the lookup of pageProperties would have
    // nothing to read.
    t.with_summary = true;
    EXPECT_EQ(json::write(t.to_value().at("summary").at("pageProperties")), c.properties);
  });
  TopicContext t;
  t.page = "p";
  t.resolved_aliases = std::vector<std::string>{"A", "p"};
  t.related.push_back(parse(R"({"id":3})"));
  t.references.push_back({parse(R"({"id":4})"), parse(R"({"id":3})")});
  // Members that were not set, such as summary, nextCursor and temporalContext, are absent, but a
  // missing page record is written as mainPage null. Related pages are wrapped with their
  // relationship, and hasMore, warnings and totals come before the lists.
  EXPECT_EQ(json::write(t.to_value()),
            R"({"page":"p","resolvedAliases":["A","p"],"hasMore":false,"warnings":[],)"
            R"("totals":{"blocks":0,"relatedPages":0,"references":0},"mainPage":null,)"
            R"("directBlocks":[],"relatedPages":[{"page":{"id":3},"relationshipType":"inbound"}],)"
            R"("references":[{"block":{"id":4},"sourcePage":{"id":3}}]})");
}

TEST(ContextListWeight, ThirteenTimesTheCompactJsonOfTheListsAndThePageRecord) {
  ContextList l;
  l.page_record = parse(R"({"id":1,"name":"abcdefghijklmnopqrstuv"})");
  ASSERT_EQ(json::write(l.page_record).size(), 40u);
  // Three empty lists count 2 characters each for their brackets: 13 * (2 + 2 + 2 + 40) = 598.
  EXPECT_EQ(l.weight(), 598u);
  l.blocks.push_back(references::keep(parse(R"({"id":1})"), l.texts));
  l.blocks.push_back(references::keep(parse(R"({"id":2})"), l.texts));
  l.references.push_back({references::keep(parse("1"), l.texts), "2"});
  // The blocks take 19 characters, the references 28, the empty related list 2 and the record 40,
  // so the weight is 13 * 89 = 1157. Brackets, commas and the member names around a reference
  // count too.
  EXPECT_EQ(l.weight(),
            13u * (json::write(json::array{parse(R"({"id":1})"), parse(R"({"id":2})")}).size() +
                   std::string(R"([{"block":1,"sourcePage":2}])").size() + 2 + 40));
}

// Encodes hand-written content, so a test can build tokens that the tool itself would not send.
std::string token_of(std::string_view content) {
  return cursor::base64url_encode(content);
}

TEST(ResumeRead, RefusesWhatIsNotACursorOfThisTool) {
  struct Case {
    const char* name;
    std::string token;
    std::string reason;  // empty when the cursor reads
  };
  const std::string args = R"("args":{"page":"p","max_blocks":3,"unknown":1})";
  const std::string tail = R"(,"snapshot":{"started":1,"n":2}})";
  const std::string sections =
      R"("position":{"kind":"sections","blocks":1,"references":0,"related":0})";
  const std::string anchors = R"("anchor":{"blocks":5})";
  // Each refused token differs from the first one in a single part, so the reason can come from
  // that part alone.
  const Case cases[] = {
      {"reads, unknown members ignored",
       token_of(R"({"v":1,"tool":"logseq_explore_context",)" + args + "," + sections + "," +
                anchors + tail),
       ""},
      {"another tool's",
       token_of(R"({"v":1,"tool":"logseq_get_page",)" + args + "," + sections + "," + anchors +
                tail),
       "this cursor was made by another tool; pass it to the tool that returned it"},
      {"an index position",
       token_of(R"({"v":1,"tool":"logseq_explore_context",)" + args +
                R"(,"position":{"kind":"index","at":3},)" + anchors + tail),
       "this is not a cursor of this tool: its position is not three lists"},
      {"a single anchor",
       token_of(R"({"v":1,"tool":"logseq_explore_context",)" + args + "," + sections +
                R"(,"anchor":7)" + tail),
       "this is not a cursor of this tool: its last entries are not three lists' own"},
      {"a negative page size",
       token_of(R"({"v":1,"tool":"logseq_explore_context","args":{"page":"p","max_blocks":-1},)" +
                sections + "," + anchors + tail),
       "its arguments are not ones this tool takes"},
      {"arguments holding a cursor",
       token_of(R"({"v":1,"tool":"logseq_explore_context","args":{"page":"p","cursor":"x"},)" +
                sections + "," + anchors + tail),
       "its arguments are not ones this tool takes"},
      {"arguments without a page",
       token_of(R"({"v":1,"tool":"logseq_explore_context","args":{"max_blocks":2},)" + sections +
                "," + anchors + tail),
       "its arguments are not ones this tool takes"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto resume = Resume::read(c.token);
    if (c.reason.empty()) {
      ASSERT_TRUE(resume.ok()) << resume.error().text();
      // The page size comes from the cursor's arguments; the limit they leave out takes its
      // default of 20.
      EXPECT_EQ(resume->request.max_blocks, 3u);
      EXPECT_EQ(resume->request.max_references, 20u);
      EXPECT_EQ(resume->position.blocks, 1u);
      EXPECT_EQ(resume->anchors.blocks, 5);
      // The arguments are kept as they were sent, with the unknown member and without added
      // defaults.
      EXPECT_EQ(json::write(resume->stored), R"({"page":"p","max_blocks":3,"unknown":1})");
      return;
    }
    ASSERT_FALSE(resume.ok());
    // The message quotes the first 24 characters and dots. The tokens in this table are longer
    // than that, so the dots are right for each case.
    const std::string shown = json::quote(std::string(text::first_chars(c.token, 24)) + "...");
    EXPECT_EQ(resume.error().text(),
              "Invalid parameter 'cursor': " + shown +
                  "\n\nExpected: the nextCursor of a result of logseq_explore_context, as it was "
                  "sent (" +
                  c.reason + ")\nExample: cursor: \"<nextCursor>\"");
  });
}

TEST(ResumeStarts, FindsEachListAgainFromItsAnchor) {
  const auto l = listing_of(5, 3, 2);  // blocks 100-104, references 200-202, related 300-301
  struct Case {
    const char* name;
    cursor::Position::Sections position;
    cursor::SectionAnchors anchors;
    std::uint64_t blocks, references, related;
    std::vector<std::string> stale;  // "<list> gone|moved"
  };
  // A start is the place after its anchor. Block 103 has index 3, so the list starts at 4 even
  // though the position says 2, and this counts as moved. If the anchor is not found, the position
  // is used up to the list's length: 9 becomes 5. A position of 0 needs no anchor and gives no
  // warning.
  const Case cases[] = {
      {"where the cursor says", {2, 1, 0}, {101, 200, std::nullopt}, 2, 1, 0, {}},
      {"moved", {2, 0, 0}, {103, std::nullopt, std::nullopt}, 4, 0, 0, {"blocks moved"}},
      {"gone, at most the length",
       {9, 3, 1},
       {999, 202, 777},
       5,
       3,
       1,
       {"blocks gone", "related pages gone"}},
      {"no anchor past the start", {0, 2, 0}, {}, 0, 2, 0, {"references gone"}},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    Resume resume;
    resume.position = c.position;
    resume.anchors = c.anchors;
    const Starts starts = resume.starts(*l);
    EXPECT_EQ(starts.blocks, c.blocks);
    EXPECT_EQ(starts.references, c.references);
    EXPECT_EQ(starts.related, c.related);
    std::vector<meta::Warning> expected;
    for (const std::string& s : c.stale) {
      // Splits at the last space, because the list name "related pages" holds a space itself.
      const auto space = s.rfind(' ');
      expected.push_back(paging::stale_warning(s.substr(space + 1) == "gone", s.substr(0, space)));
    }
    EXPECT_EQ(starts.warnings, expected);
  });
  // An empty list with an anchor: start 0, gone.
  ContextList empty;
  Resume resume;
  // The position 3 is cut to the empty list's length, 0, and the lost anchor is still reported.
  resume.position = {3, 0, 0};
  resume.anchors = {100, std::nullopt, std::nullopt};
  const Starts starts = resume.starts(empty);
  EXPECT_EQ(starts.blocks, 0u);
  EXPECT_EQ(starts.warnings, std::vector<meta::Warning>{paging::stale_warning(true, "blocks")});
}

TEST(RequestStored, EveryArgumentButCursorFormatOnlyWhenGiven) {
  Args args;
  args.page = " Tea ";
  // The page name keeps its spaces, and defaults are written out, so a cursor holds the limits the
  // first call ran with.
  EXPECT_EQ(json::write(Request::of(args).stored()),
            R"({"page":" Tea ","max_blocks":50,"max_related_pages":10,"max_references":20,)"
            R"("include_temporal_context":true,"resolve_refs":false,"compact":false})");
  args.format = output_format::OutputFormat::Markdown;
  args.compact = true;
  args.resolve_refs = true;
  const Request r = Request::of(args);
  // What the request does differs from what it stores: with compact and markdown set, resolve is
  // off, yet stored() below still writes resolve_refs as the caller gave it.
  EXPECT_FALSE(r.resolve);
  EXPECT_EQ(
      json::write(r.stored()),
      R"({"page":" Tea ","max_blocks":50,"max_related_pages":10,"max_references":20,)"
      R"("include_temporal_context":true,"resolve_refs":true,"format":"markdown","compact":true})");
}

}  // namespace
}  // namespace quillmap::tools::explore_context
