#include "resolve_refs/mod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run.hpp"
#include "support/standin.hpp"
#include "support/table.hpp"

namespace quillmap::resolve_refs {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// The text must have a JSON array at its top level.
json::array blocks_of(std::string_view text) {
  return parse(text).as_array();
}

// The rows of a target-query answer written as JSON, shared.
std::vector<Row> rows_of(std::string_view answer) {
  // The answer must be well formed and not null, since both the result and the optional inside it
  // are opened unchecked.
  const auto entries = wire::target_rows(parse(answer));
  std::vector<Row> rows;
  for (const auto& entry : *entries.value()) {
    // Row is a shared pointer, so one row can stand in the uuid, embed and page parts of the index
    // at once.
    rows.push_back(std::make_shared<const wire::TargetRow>(*entry));
  }
  return rows;
}

// Falls back from content to name to a fixed word, so a page row prints its name. A null row
// prints "(none)", which makes a key that was asked for but not found visible in the text.
std::string content_of(const Row& row) {
  return row ? row->content.value_or(row->name.value_or("(page)")) : "(none)";
}

// The index in a fixed order: by_uuid, embeds and pages sorted by key, then unanswered.
std::string described(const Targets& targets) {
  std::vector<std::string> lines;
  for (const auto& [uuid, row] : targets.by_uuid)
    lines.push_back("uuid " + uuid + ": " + content_of(row));
  for (const auto& [uuid, items] : targets.embeds) {
    std::string line = "embed " + uuid + ":";
    // The level is written directly before the content: "1eleven" is the block eleven one level
    // below the embedded block.
    for (const EmbedItem& item : items)
      line += " " + std::to_string(item.level) + content_of(item.row);
    lines.push_back(line);
  }
  for (const auto& [name, entry] : targets.pages) {
    std::string line = "page " + name + ": " + content_of(entry.page) + " [";
    // The separating space is left out right after the opening bracket, so a page without blocks
    // prints "[]".
    for (const Row& row : entry.blocks) line += (line.back() == '[' ? "" : " ") + content_of(row);
    lines.push_back(line + "]");
  }
  for (const std::string& key : targets.unanswered) lines.push_back("unanswered " + key);
  // Sorting whole lines removes any dependence on map order. The leading word decides first, so
  // embed lines come before page, unanswered and uuid lines.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// An object whose content is not text is still descended into, but a value that is not an object
// is dropped with its subtree. Empty text counts as content. In the third case the child of the
// block with content 5 gives "x", the non-list children give nothing and the last block gives an
// empty text, hence "x||".
TEST(CollectContents, TakesEveryTextContentDepthFirst) {
  struct Case {
    const char* name;
    std::string blocks;
    std::string expected;
  };
  const Case cases[] = {
      {"none", "[]", ""},
      {"pre-order",
       R"([{"content":"a","children":[{"content":"a1","children":[{"content":"a11"}]},{"content":"a2"}]},{"content":"b"}])",
       "a|a1|a11|a2|b|"},
      {"content that is no text still has its children walked",
       R"([{"content":5,"children":[{"content":"x"}]},{"children":"no"},{"content":""}])", "x||"},
      {"a value that is no object is skipped with what is below it",
       R"([7,[{"content":"hidden"}],{"content":"y"}])", "y|"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    std::vector<std::string> texts;
    collect_contents(blocks_of(c.blocks), texts);
    std::string joined;
    // The bar after each text makes an empty one show up in the joined string.
    for (const std::string& t : texts) joined += t + "|";
    EXPECT_EQ(joined, c.expected);
  });
}

// Upper-case hex digits are accepted and come back in lower case. The first bad text ends the
// check, so the error names "nope" and not "worse".
TEST(UuidsOf, ChecksEveryTextInOrder) {
  const std::vector<std::string> good = {"65A00000-0000-4000-8000-000000000001",
                                         "65a00000-0000-4000-8000-000000000002"};
  const auto uuids = uuids_of(good);
  ASSERT_TRUE(uuids.ok());
  ASSERT_EQ(uuids->size(), 2u);
  EXPECT_EQ((*uuids)[0].text(), "65a00000-0000-4000-8000-000000000001");
  const std::vector<std::string> bad = {good[0], "nope", "worse"};
  EXPECT_EQ(uuids_of(bad).error().text(),
            "Invalid block uuid: \"nope\" (expected 8-4-4-4-12 hex digits)");
}

// One mixed answer fills three parts of the index: the uuids asked for, the blocks below some of
// them, and the pages asked for by name. Row order in the answer must not matter, which is why
// several rows are written out of order.
TEST(Ingest, IndexesWhatWasAskedForFromOneAnswer) {
  // Block 10 on page 1 with children 11 and 12 (12 written first but after 11 by its left
  // link), 13 under 11, 15 under 13 and 14 a fourth level down; page 1 with the top-level
  // blocks 10, 20 and 21; block 30 without page.
  const auto rows = rows_of(R"([
    [{"id":10,"uuid":"U10","content":"ten","page":{"id":1},"parent":{"id":1}}],
    [{"id":12,"uuid":"u12","content":"twelve","page":{"id":1},"parent":{"id":10},"left":{"id":11}}],
    [{"id":11,"uuid":"u11","content":"eleven","page":{"id":1},"parent":{"id":10},"left":{"id":10}}],
    [{"id":13,"uuid":"u13","content":"thirteen","page":{"id":1},"parent":{"id":11}}],
    [{"id":15,"uuid":"u15","content":"fifteen","page":{"id":1},"parent":{"id":13}}],
    [{"id":14,"uuid":"u14","content":"fourteen","page":{"id":1},"parent":{"id":15}}],
    [{"id":1,"uuid":"p1","name":"home","original-name":"Home"}],
    [{"id":21,"uuid":"u21","content":"b","page":{"id":1},"parent":{"id":1},"left":{"id":20}}],
    [{"id":20,"uuid":"u20","content":"a","page":{"id":1},"parent":{"id":1},"left":{"id":1}}],
    [{"id":30,"uuid":"u30","content":"no page"}]])");
  Targets targets;
  // The row written as U10 is found under u10. A page can be found by uuid too, as p1 shows. Block
  // 30 has a row but no page, so it is recorded as not found, just like u99, which has no row.
  const std::vector<std::string> uuids = {"u10", "u30", "u99", "p1"};
  // A block that is not found gets no embed entry: u99 appears only among the uuid lines.
  const std::vector<std::string> below = {"u10", "u99"};
  // A name that matches no page still gets an entry, with a null page and no blocks.
  const std::vector<std::string> names = {"home", "elsewhere"};
  // The embed of u10 starts at level 0 and goes depth first: 11, then 13 and 15 below it, then 12,
  // whose left link puts it after 11. Block 14 would be at level 4 and is left out. The page lists
  // only blocks whose parent is the page itself, with 20 before 21 by their left links.
  ingest(targets, rows, uuids, below, names);
  EXPECT_EQ(described(targets),
            "embed u10: 0ten 1eleven 2thirteen 3fifteen 1twelve\n"
            "page elsewhere: (none) []\n"
            "page home: home [ten a b]\n"
            "uuid p1: home\n"
            "uuid u10: ten\n"
            "uuid u30: (none)\n"
            "uuid u99: (none)\n");
}

TEST(Ingest, ListsEachBlockOfABrokenAnswerOnce) {
  // Block 2 repeated and block 3 its own parent: the embed still holds each block once.
  const auto rows = rows_of(R"([
    [{"id":1,"uuid":"u1","content":"one","page":{"id":9}}],
    [{"id":2,"uuid":"u2","content":"two","page":{"id":9},"parent":{"id":1}}],
    [{"id":2,"uuid":"u2","content":"two again","page":{"id":9},"parent":{"id":1}}],
    [{"id":3,"uuid":"u3","content":"three","page":{"id":9},"parent":{"id":3}}]])");
  Targets targets;
  const std::vector<std::string> u1 = {"u1"};
  // The first of two rows with the same id wins, so "two" is listed and "two again" is not. Block
  // 3 hangs only under itself, so the walk down from block 1 never meets it. Page 9 has no row
  // here, yet u1 is found: naming a page is enough.
  ingest(targets, rows, u1, u1, {});
  EXPECT_EQ(described(targets), "embed u1: 0one 1two\nuuid u1: one\n");
}

// Visible text leaves out the id:: property line and trailing spaces, so "two " comes back as
// "two".
TEST(VisibleTexts, ShowWhatTheRendererShows) {
  Targets targets;
  const auto rows = rows_of(R"([
    [{"id":1,"uuid":"u1","content":"one\nid:: 65a00000-0000-4000-8000-000000000001","page":{"id":9}}],
    [{"id":2,"uuid":"u2","content":"two ","page":{"id":9},"parent":{"id":1}}],
    [{"id":3,"uuid":"u3","content":"three","page":{"id":9},"parent":{"id":1},"left":{"id":2}}],
    [{"id":9,"name":"p"}],
    [{"id":4,"content":"top","page":{"id":9},"parent":{"id":9}}]])");
  const std::vector<std::string> u1 = {"u1"};
  const std::vector<std::string> p = {"p"};
  ingest(targets, rows, u1, u1, p);
  // Wraps each text in angle brackets so that leftover spaces and the borders between texts can be
  // seen. The lookup text fills both of the token's last fields.
  const auto texts = [&](tokens::TokenKind kind, std::string lookup, std::uint64_t max_embed) {
    std::string out;
    for (const std::string& t :
         visible_texts(targets, {kind, 0, 0, "", lookup, lookup}, max_embed)) {
      out += "<" + t + ">";
    }
    return out;
  };
  EXPECT_EQ(texts(tokens::TokenKind::Ref, "u1", 20), "<one>");
  // Block u2 is in the rows but was not asked for by uuid, so the index has no entry for it and
  // nothing is shown.
  EXPECT_EQ(texts(tokens::TokenKind::Ref, "u2", 20), "");
  EXPECT_EQ(texts(tokens::TokenKind::BlockEmbed, "u1", 20), "<one><two><three>");
  // The limit counts the embedded block itself: with 2, "one" and "two" fit and "three" is cut.
  EXPECT_EQ(texts(tokens::TokenKind::BlockEmbed, "u1", 2), "<one><two>");
  // Only block 4 names page 9 as its parent, so it is the only top-level block of the page.
  EXPECT_EQ(texts(tokens::TokenKind::PageEmbed, "p", 20), "<top>");
  // A page that was never indexed gives no texts rather than an error.
  EXPECT_EQ(texts(tokens::TokenKind::PageEmbed, "q", 20), "");
}

// Missing members are appended, hasMore before warnings, while existing ones are overwritten where
// they stand. The old hasMore value is not kept: in the last case true becomes false, because the
// single warning carries no text on how to fetch the rest.
TEST(WithMeta, SetsHasMoreAndWarningsInPlace) {
  struct Case {
    const char* name;
    std::string meta;
    std::vector<meta::Warning> warnings;
    std::string expected;
  };
  const meta::Warning embed{"embed_truncated", "Embed cut.", "Call again."};
  // Without a way to fetch the rest, howToFetchAll is left out of the JSON instead of being
  // written as null.
  const meta::Warning depth{"refs_depth_limit", "Deep.", std::nullopt};
  const Case cases[] = {
      {"no warnings", "{}", {}, R"({"hasMore":false,"warnings":[]})"},
      {"a warning with the way to fetch the rest",
       R"({"a":1})",
       {depth, embed},
       R"({"a":1,"hasMore":true,"warnings":[{"code":"refs_depth_limit","message":"Deep."},)"
       R"({"code":"embed_truncated","message":"Embed cut.","howToFetchAll":"Call again."}]})"},
      {"members already there keep their place",
       R"({"warnings":0,"b":2,"hasMore":true})",
       {depth},
       R"({"warnings":[{"code":"refs_depth_limit","message":"Deep."}],"b":2,"hasMore":false})"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(json::write(with_meta(parse(c.meta).as_object(), c.warnings)), c.expected);
  });
}

// ---------------------------------------------------------------------------------------------
// The whole resolution against real datascript on the sample graph.

class ResolveOnTheGraph : public testing::StandinSuite {
 protected:
  void SetUp() override {
    StandinSuite::SetUp();
    if (!standin().is_real_logseq()) standin().requests();  // forget earlier calls
  }

  client::LogseqClient client() const {
    return client::LogseqClient(config::Config{standin().url(), standin().token(), 10000, {}});
  }

  // The annotated blocks and the warnings as compact JSON, or the error's text.
  std::string resolved(std::string_view blocks, ResolveLimits limits = {}) const {
    // The client is a named local so that it lives until the run has finished.
    const client::LogseqClient c = client();
    const auto result = testing::run(resolve_with_limits(c, blocks_of(blocks), limits));
    // A failure comes back as plain text, so a test can compare success and failure with the same
    // kind of check.
    if (!result.ok()) return result.error().text();
    json::array warnings;
    for (const meta::Warning& w : result->warnings) warnings.push_back(w.to_json());
    return json::write(json::object{{"blocks", result->blocks}, {"warnings", std::move(warnings)}});
  }

  // The Datalog queries the stand-in received since the last look.
  std::vector<std::string> queries() const {
    // Each call returns only what arrived since the one before. A test that needs the list twice
    // must keep it, as the test with ten equal blocks does.
    std::vector<std::string> out;
    for (const json::value& request : standin().requests()) {
      if (request.at("method").as_string() == "logseq.DB.datascriptQuery") {
        out.emplace_back(request.at("args").as_array().at(0).as_string());
      }
    }
    return out;
  }
};

// Page links, tags and double brackets around something that is not a uuid do not count as
// references here. Such blocks gain no resolved members, and the 5, which is no block, passes
// through unchanged.
TEST_F(ResolveOnTheGraph, LeavesBlocksWithoutReferencesAloneAndAsksNothing) {
  const std::string blocks =
      R"j([{"content":"[[Project Atlas]] #tag ((not-a-uuid))","children":[{"content":"x"}]},5])j";
  // The input is written compactly, so the same text can serve as the expected output.
  EXPECT_EQ(resolved(blocks), R"({"blocks":)" + blocks + R"(,"warnings":[]})");
  if (!standin().is_real_logseq()) {
    EXPECT_TRUE(queries().empty());
  }
}

// Block 10 refers to 11, which points back to 10, so 10 is listed as a cycle and its reference
// stays as written. From 30 the chain goes to 31 and 32: the first two are filled in, and 32 gets
// depth_limit with null content and page. The page Design Notes is found but gives empty text with
// status ok, whereas a missing page has null content. A child without references gains nothing,
// even when its parent does.
TEST_F(ResolveOnTheGraph, ResolvesTwoLevelsWithCyclesMissingTargetsAndEmbeds) {
  // The expected JSON is cut at a fixed width, in the middle of words and uuids, and only makes
  // sense once the pieces are joined.
  EXPECT_EQ(
      resolved(R"j([
        {"uuid":"65a00000-0000-4000-8000-000000000010",
         "content":"Cycle start: see ((65a00000-0000-4000-8000-000000000011))",
         "children":[{"content":"no reference"}]},
        {"content":"((65a00000-0000-4000-8000-000000000030))"},
        {"content":"((65a00000-0000-4000-8000-0000000000ff)) {{embed [[No Such Page]]}}"},
        {"content":"{{embed ((65a00000-0000-4000-8000-000000000001))}}"},
        {"content":"{{embed [[alice martin]]}} {{embed [[Design Notes]]}}"}])j"),
      R"j({"blocks":[{"uuid":"65a00000-0000-4000-8000-000000000010","content":"Cycle start: )j"
      R"j(see ((65a00000-0000-4000-8000-000000000011))","children":[{"content":"no reference)j"
      R"j("}],"resolvedContent":"Cycle start: see Cycle end: back to ((65a00000-0000-4000-80)j"
      R"j(00-000000000010))","resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000011",)j"
      R"j("content":"Cycle end: back to ((65a00000-0000-4000-8000-000000000010))","page":"Re)j"
      R"j(fs and Embeds","status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000010","cont)j"
      R"j(ent":null,"page":"Refs and Embeds","status":"cycle"}]},{"content":"((65a00000-0000)j"
      R"j(-4000-8000-000000000030))","resolvedContent":"Chain one: Chain two: ((65a00000-000)j"
      R"j(0-4000-8000-000000000032))","resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-00000)j"
      R"j(0000030","content":"Chain one: Chain two: ((65a00000-0000-4000-8000-000000000032)))j"
      R"j(","page":"Refs and Embeds","status":"ok"},{"uuid":"65a00000-0000-4000-8000-0000000)j"
      R"j(00031","content":"Chain two: ((65a00000-0000-4000-8000-000000000032))","page":"Ref)j"
      R"j(s and Embeds","status":"ok"},{"uuid":"65a00000-0000-4000-8000-000000000032","conte)j"
      R"j(nt":null,"page":null,"status":"depth_limit"}]},{"content":"((65a00000-0000-4000-80)j"
      R"j(00-0000000000ff)) {{embed [[No Such Page]]}}","resolvedContent":"((65a00000-0000-4)j"
      R"j(000-8000-0000000000ff)) {{embed [[No Such Page]]}}","resolvedRefs":[{"uuid":"65a00)j"
      R"j(000-0000-4000-8000-0000000000ff","content":null,"page":null,"status":"missing"},{")j"
      R"j(embed":"page","content":null,"page":"No Such Page","status":"missing"}]},{"content)j"
      R"j(":"{{embed ((65a00000-0000-4000-8000-000000000001))}}","resolvedContent":"Goals\n )j"
      R"j( - Ship the first map by [[Mar 15th, 2024]]\n  - Keep the budget under 15000","res)j"
      R"j(olvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000001","embed":"block","conten)j"
      R"j(t":"Goals\n  - Ship the first map by [[Mar 15th, 2024]]\n  - Keep the budget under)j"
      R"j( 15000","page":"Project Atlas","status":"ok"}]},{"content":"{{embed [[alice martin)j"
      R"j(]]}} {{embed [[Design Notes]]}}","resolvedContent":"- tags:: person\nrole:: engine)j"
      R"j(er\nteam:: [[Alpha Team]]\njoined_at:: 2021\n- Leads the data model of [[Project A)j"
      R"j(tlas]]\n- Reads [[Books]] on #design ","resolvedRefs":[{"embed":"page","content":")j"
      R"j(- tags:: person\nrole:: engineer\nteam:: [[Alpha Team]]\njoined_at:: 2021\n- Leads)j"
      R"j( the data model of [[Project Atlas]]\n- Reads [[Books]] on #design","page":"Alice )j"
      R"j(Martin","status":"ok"},{"embed":"page","content":"","page":"Design Notes","status")j"
      R"j(:"ok"}]}],"warnings":[{"code":"refs_depth_limit","message":"1 reference(s) were no)j"
      R"j(t followed because they are more than 2 levels deep. They are left as written.","h)j"
      R"j(owToFetchAll":"Fetch each ref whose status is \"depth_limit\" with logseq_get_bloc)j"
      R"j(k (its uuid) or logseq_get_page (its page)."}]})j");
  if (!standin().is_real_logseq()) {
    // The blocks name seven targets and the second level needs more, yet two queries are enough,
    // so the targets of a level have to be asked for together.
    EXPECT_EQ(queries().size(), 2u);
  }
}

// Ten blocks use the same reference twice each, and these twenty uses must cost one query.
TEST_F(ResolveOnTheGraph, FetchesAReferenceOnceForAllBlocks) {
  std::string blocks = "[";
  for (int i = 0; i < 10; ++i) {
    blocks += std::string(i ? "," : "") +
              R"j({"content":"Decision ((65a00000-0000-4000-8000-000000000002)) and again )j"
              R"j(((65a00000-0000-4000-8000-000000000002))"})j";
  }
  blocks += "]";
  // Both uses are replaced in the text, but the reference is listed once in resolvedRefs.
  const std::string block =
      R"j({"content":"Decision ((65a00000-0000-4000-8000-000000000002)) and again ((65a00000-0)j"
      R"j(000-4000-8000-000000000002))","resolvedContent":"Decision Decision: use [[Tech/Languag)j"
      R"j(es/Rust]] for the core and again Decision: use [[Tech/Languages/Rust]] for the core",)j"
      R"j("resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000002","content":"Decision: )j"
      R"j(use [[Tech/Languages/Rust]] for the core","page":"Project Atlas","status":"ok"}]})j";
  std::string expected = R"j({"blocks":[)j";
  for (int i = 0; i < 10; ++i) expected += (i ? "," : "") + block;
  EXPECT_EQ(resolved(blocks), expected + R"j(],"warnings":[]})j");
  if (!standin().is_real_logseq()) {
    const auto sent = queries();
    // Stops the test here on a wrong count, since the next check indexes the first query.
    ASSERT_EQ(sent.size(), 1u);
    // The first and last positions of the uuid's tail are equal, so the query does not contain it
    // twice.
    EXPECT_EQ(sent[0].find("000000000002"), sent[0].rfind("000000000002")) << sent[0];
  }
}

TEST_F(ResolveOnTheGraph, CutsLongEmbedsAndIndentsEmbeddedChildren) {
  const client::LogseqClient c = client();
  // The uuid of this block is looked up when the test runs. The dot after ?u makes datascript
  // return one bare value instead of a set of rows, hence the check for a string.
  const auto level1 = testing::run(c.datascript_query(
      R"j([:find ?u . :where [?b :block/content "Level 1"] [?b :block/uuid ?u]])j", {}));
  ASSERT_TRUE(level1.ok() && level1->is_string());
  const std::string uuid(level1->get_string());
  const auto result = testing::run(
      resolve(c, blocks_of(R"j([{"content":"{{embed [[Big Page]]}}"},{"content":"{{embed (()j" +
                           uuid + R"j())}}"}])j")));
  ASSERT_TRUE(result.ok()) << result.error().text();
  const auto& blocks = result->blocks;
  const std::string big = std::string(blocks[0].at("resolvedContent").as_string());
  // The 59 characters are two lines of 28, line break included, and the three of "- S".
  EXPECT_EQ(big.substr(0, 59), "- Section 1 of the big page\n- Section 2 of the big page\n- S");
  const std::string end =
      "\n- Section 20 of the big page\n[... 280 more top-level blocks not shown]";
  // The std::min keeps the start from wrapping below zero when the text is shorter than the
  // expected end; the comparison then fails instead of substr throwing.
  EXPECT_EQ(big.substr(big.size() - std::min(big.size(), end.size())), end);
  // The embedded block has no dash, and each level below it is indented two more spaces. The three
  // levels below it are as deep as an embed goes in the index test above.
  EXPECT_EQ(blocks[1].at("resolvedContent").as_string(),
            "Level 1\n  - Level 2\n    - Level 3\n      - Level 4");
  // Only the page embed was cut, 20 of 300 blocks with 280 left over, so the block embed must add
  // no warning.
  ASSERT_EQ(result->warnings.size(), 1u);
  EXPECT_EQ(result->warnings[0],
            (meta::Warning{"embed_truncated",
                           "Embed of page \"Big Page\" shows 20 of 300 top-level blocks.",
                           "Call logseq_get_page with page \"Big Page\" and detail \"full\"."}));
}

TEST_F(ResolveOnTheGraph, MarksReferencesUnavailableWhenLogseqAnswersNull) {
  QM_REQUIRE_STANDIN(standin());
  // A null answer is not an empty one: it says nothing about the targets, so they become
  // unavailable and not missing.
  standin().set_fault(parse(R"j({"method":"logseq.DB.datascriptQuery","answer":"null"})j"));
  EXPECT_EQ(
      resolved(R"j([{"content":"((65a00000-0000-4000-8000-000000000030)) {{embed [[Tasks]]}}"}])j"),
      R"j({"blocks":[{"content":"((65a00000-0000-4000-8000-000000000030)) {{embed [[Tasks]]}}",)j"
      R"j("resolvedContent":"((65a00000-0000-4000-8000-000000000030)) {{embed [[Tasks]]}}",)j"
      R"j("resolvedRefs":[{"uuid":"65a00000-0000-4000-8000-000000000030","content":null,"page)j"
      R"j(":null,"status":"unavailable"},{"embed":"page","content":null,"page":"Tasks","status)j"
      R"j(":"unavailable"}]}],"warnings":[{"code":"refs_unavailable","message":"LogSeq return)j"
      R"j(ed no answer when looking up 2 reference(s) (possibly no graph open or a re-index i)j"
      R"j(n progress), so they were not resolved and are left as written with status \"unava)j"
      R"j(ilable\". This does not mean they are missing. Retry in a moment, or call logseq_ge)j"
      R"j(t_graph to check which graph is open."}]})j");
  // Nothing was resolved at the first level, so no second query follows.
  EXPECT_EQ(queries().size(), 1u);
  standin().clear_faults();
}

// A query that fails ends the whole resolution with its error, while a null answer only marks the
// references.
TEST_F(ResolveOnTheGraph, FailsWithTheFailureOfAQuery) {
  QM_REQUIRE_STANDIN(standin());
  const std::string blocks = R"j([{"content":"((65a00000-0000-4000-8000-000000000001))"}])j";
  standin().set_fault(
      parse(R"j({"method":"logseq.DB.datascriptQuery","answer":"status","status":500})j"));
  EXPECT_EQ(resolved(blocks), "HTTP 500: Internal Server Error");
  // This fault takes over from the one before without clearing it. Its row has a uuid but no id,
  // so the error path leads to the first cell of the first row and its id member.
  standin().set_fault(
      parse(R"j({"method":"logseq.DB.datascriptQuery","answer":"body","body":[[{"uuid":"x"}]]})j"));
  // The expected text is built from the same error types, so the test fixes the path and the
  // problem but not the layout of the message.
  EXPECT_EQ(resolved(blocks), errors::ToolError(quillmap::wire::ShapeError{
                                                    "logseq.DB.datascriptQuery", "answer[0][0].id",
                                                    "required, but missing"})
                                  .text());
  standin().clear_faults();
  // The second limit is the one for embeds, and 1 is the smallest value it takes. The faults are
  // cleared first, so this error can only come from the limit.
  EXPECT_EQ(resolved(blocks, ResolveLimits{2, 0}),
            "Invalid embed limit: 0 (expected an integer, 1 or more)");
}

}  // namespace
}  // namespace quillmap::resolve_refs
