/*
 * Checks how blocks that link to a page are grouped by the page they stand on and how those groups
 * are ordered. Raw blocks go through group_by_source_page; ranking works on kept groups, so the
 * tests pass each source group through keep_group before rank_backlinks. Page objects are compared
 * by name and then by id, with value_text turning a name that is not a string into text. Results
 * are written as JSON or short labels, so one comparison covers both order and content.
 */
#include "tools/explore_context/references.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::tools::explore_context::references {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

std::vector<json::value> values_of(std::string_view array) {
  const json::array parsed = parse(array).as_array();
  return {parsed.begin(), parsed.end()};
}

// Writes the page before its blocks, so that the expected text reads in group order.
std::string written(const std::vector<SourceGroup>& groups) {
  json::array out;
  for (const SourceGroup& g : groups) {
    out.push_back(
        json::object{{"page", g.page}, {"blocks", json::array(g.blocks.begin(), g.blocks.end())}});
  }
  return json::write(out);
}

TEST(GroupBySourcePage, GroupsByPageIdKeepingTheFirstPageAndOrdersBlocksById) {
  // Page 7 is met first (its page object from block 30); block 30 appears twice, the later one
  // replacing it in its place; block 5's page has only db/id and is dropped, as are null, a
  // block without page and a block whose page id is a fraction.
  const auto groups = group_by_source_page(values_of(R"([
    {"id":30,"uuid":"c","content":"first","page":{"id":7,"original-name":"Seven","name":"seven"}},
    null,
    {"id":12,"uuid":"d","page":{"id":9,"name":"nine"}},
    {"id":5,"uuid":"e","page":{"db/id":7,"name":"seven"}},
    {"id":20,"uuid":"a","page":{"id":7,"name":"other spelling"},"properties-text-values":{"a-b":"x"}},
    {"id":30,"uuid":"c","content":"later","page":{"id":7}},
    {"id":40,"uuid":"f"},
    {"id":41,"uuid":"g","page":{"id":7.5}}
  ])"));
  // Page 7 leads because it was met first, though page 9 has the lower block id 12. The group's
  // first page object replaces the one in each block: block 20 loses "other spelling" and the
  // later block 30 gets its names back. Keys with dashes become camel case, inside the properties
  // as well.
  EXPECT_EQ(
      written(groups),
      R"([{"page":{"id":7,"originalName":"Seven","name":"seven"},"blocks":[)"
      R"({"id":20,"uuid":"a","page":{"id":7,"originalName":"Seven","name":"seven"},"propertiesTextValues":{"aB":"x"}},)"
      R"({"id":30,"uuid":"c","content":"later","page":{"id":7,"originalName":"Seven","name":"seven"}}]},)"
      R"({"page":{"id":9,"name":"nine"},"blocks":[{"id":12,"uuid":"d","page":{"id":9,"name":"nine"}}]}])");
}

// Only the first block is given a page, which matters when the group's own page is null. The later
// blocks just raise the count.
SourceGroup group(std::string_view page, std::size_t blocks,
                  std::string_view first_block_page = "null") {
  SourceGroup g{{}, parse(page)};
  for (std::size_t i = 0; i < blocks; ++i) {
    g.blocks.push_back(i == 0 ? json::object{{"id", 1}, {"page", parse(first_block_page)}}
                              : json::value(json::object{{"id", 1 + i}}));
  }
  return g;
}

// Labels read name#idxcount: Alpha#3x5 is page 3 with five blocks. The page is read from the first
// reference, so each group needs at least one block that leads to a page.
std::string rank_names(const std::vector<SourceGroup>& groups) {
  json::WrittenTexts texts;
  std::vector<KeptGroup> kept;
  for (const SourceGroup& g : groups) kept.push_back(keep_group(g.blocks, g.page, texts));
  std::string out;
  for (const KeptGroup& g : rank_backlinks(std::move(kept))) {
    if (!out.empty()) out += ", ";
    const json::value page = parse(g.references.front().source_page);
    out += value_text(page.at("name")) + "#" + json::write(page.at("id")) + "x" +
           std::to_string(g.blocks);
  }
  return out;
}

TEST(RankBacklinks, MostBlocksFirstThenNameThenId) {
  struct Case {
    const char* name;
    std::vector<SourceGroup> groups;
    std::string expected;
  };
  // More blocks come first, then the lower-case name. "Topic" and "topic" are equal in lower case,
  // so bytes decide and the capital T goes first although id 8 is above 7; the two "topic" pages
  // then follow by id, 7 before 9. In the last case the id "x" counts as 0 and wins over 4, and
  // the usable id 1 on its block is not taken instead.
  const Case cases[] = {
      {"count, then names in lower case",
       {group(R"({"id":1,"name":"beta"})", 5), group(R"({"id":2,"name":"alpha"})", 2),
        group(R"({"id":3,"name":"Alpha"})", 5)},
       "Alpha#3x5, beta#1x5, alpha#2x2"},
      {"names equal in lower case by bytes, identical names by id",
       {group(R"({"id":9,"name":"topic"})", 1), group(R"({"id":8,"name":"Topic"})", 1),
        group(R"({"id":7,"name":"topic"})", 1)},
       "Topic#8x1, topic#7x1, topic#9x1"},
      {"a null page ranks by its first block's page",
       {group(R"({"id":4,"name":"m"})", 1), group("null", 1, R"({"id":2,"name":"b"})")},
       "b#2x1, m#4x1"},
      {"an unusable id does not fall back and counts as 0",
       {group(R"({"id":4,"name":"same"})", 1),
        group(R"({"id":"x","name":"same"})", 1, R"({"id":1,"name":"same"})")},
       R"(same#"x"x1, same#4x1)"},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(rank_names(c.groups), c.expected); });
}

TEST(ByPageNameThenId, ComparesNamesThenIdsWithAbsentNamesFirst) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    std::strong_ordering expected;
  };
  // "apple" before "Banana" shows that case is ignored, since by bytes the capital B would be
  // first. An absent name is the empty text, but a null name is the word null and equals a page
  // really called "null". A null page has id 0, which is below 1.
  const Case cases[] = {
      {"by name", R"({"id":9,"name":"apple"})", R"({"id":1,"name":"Banana"})",
       std::strong_ordering::less},
      {"equal names by id", R"({"id":9,"name":"x"})", R"({"id":1,"name":"x"})",
       std::strong_ordering::greater},
      {"no name is the empty text", R"({"id":9})", R"({"id":1,"name":"a"})",
       std::strong_ordering::less},
      {"a null name reads null", R"({"id":1,"name":null})", R"({"id":1,"name":"null"})",
       std::strong_ordering::equal},
      {"a page that is null has id 0", "null", R"({"id":1})", std::strong_ordering::less},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // The groups have no blocks, because this comparison needs just their pages.
    EXPECT_EQ(by_page_name_then_id(SourceGroup{{}, parse(c.a)}, SourceGroup{{}, parse(c.b)}),
              c.expected);
  });
}

TEST(ValueText, StringsAsTheyAreOtherValuesAsCompactJson) {
  // A string loses its outer quotes and its escapes. Other values are written as JSON, which drops
  // the space inside the list below.
  EXPECT_EQ(value_text(parse(R"("a\"b")")), "a\"b");
  EXPECT_EQ(value_text(parse("12")), "12");
  EXPECT_EQ(value_text(parse("null")), "null");
  EXPECT_EQ(value_text(parse("[1, true]")), "[1,true]");
}

}  // namespace
}  // namespace quillmap::tools::explore_context::references
