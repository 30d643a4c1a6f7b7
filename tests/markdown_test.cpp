/*
 * Checks the Markdown text made from pages, blocks, properties and result footers. Where many
 * inputs are tried, a table row holds JSON text and the exact expected output; parse turns the
 * JSON into a value, and for_each_case hands the row to a lambda that renders and compares. Small
 * helpers build the page options. The tree tests look one level deeper, at the writer's separate
 * entries. Whole strings are compared, so a lost tab, blank line or trailing space is a failure.
 */
#include "markdown.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::markdown {
namespace {

json::value parse(std::string_view text) {
  return json::parse(text, 64).value();
}

// Counts pieces, not bytes: repeat(grin, 8) gives 8 characters in 32 bytes, which the budget rows
// depend on.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct PageCase {
  const char* name;
  std::string page;
  PageOptions options;
  std::string expected;
};

// Default options write the header alone, so rows about blocks have to start from here.
PageOptions full() {
  PageOptions options;
  options.with_blocks = true;
  return options;
}
// Starts from full() because the budget limits block lines and would have nothing to cut without
// them. The note is the line written after a cut; std::nullopt leaves that line out, while
// omitting the argument gives "(cut)".
PageOptions budget(std::size_t n, std::optional<std::string> note = "(cut)") {
  PageOptions options = full();
  options.budget = n;
  options.cut_note = std::move(note);
  return options;
}
PageOptions fallback(std::string title) {
  PageOptions options;
  options.fallback_title = std::move(title);
  return options;
}

// The title is the first usable name: a blank originalName and a numeric name are both passed over
// for the fallback title. A leading pre-block with text takes the place of the properties and
// isn't repeated among the blocks, whereas a blank one leaves the properties in place and is
// written as an ordinary block. A child that isn't an object is skipped.
TEST(RenderPage, WritesTitlePropertiesAndTheBlockTree) {
  const std::string grin = "\U0001F600";  // one character, four bytes
  // In the budget rows an entry costs its characters plus one line feed, and the title is free: "-
  // " with 8 emoji costs 11 and "- x" costs 4, so 15 holds both and 11 just the first. A first
  // block that is too long is cut to budget - 63 characters, since the truncation note has 61 and
  // needs a line feed before and after it. Thus 100 keeps 37 ("- " and 35 x), 70 keeps 7 ("- " and
  // 5 emoji), and 30 keeps none.
  const PageCase cases[] = {
      {"properties and two blocks",
       R"({"originalName":"Foo","properties":{"type":"book"},
           "children":[{"content":"first"},{"content":"second"}]})",
       full(), "# Foo\n\ntype:: book\n\n- first\n- second\n"},
      {"without blocks: header only, trailing blank line dropped",
       R"({"name":"foo","children":[{"content":"x"}]})",
       {},
       "# foo\n"},
      {"without blocks, with resolved-from line and properties",
       R"({"original-name":"Bar","resolvedFrom":{"name":"b","matchedBy":"alias"},
           "properties":{"createdAt":1,"tags":["a","[[b]] c",3,true,null,""],"empty":[]}})",
       {},
       "# Bar\n\n(resolved from \"b\", matched by alias)\n\ncreated-at:: 1\ntags:: [[a]], [[b]] c, "
       "3, true\n"},
      {"title falls back past blank names to the fallback", R"({"originalName":"  ","name":5})",
       fallback("asked"), "# asked\n"},
      {"no children", R"({"name":"p"})", full(), "# p\n\n(this page has no blocks)\n"},
      {"empty children", R"({"name":"p","children":[]})", full(),
       "# p\n\n(this page has no blocks)\n"},
      {"nested blocks indent by tabs, later content lines by two spaces",
       R"({"name":"p","children":[{"content":"a\nmore","children":[{"content":"b",
           "children":[{"content":""}]}]},"not a block",{"content":"c"}]})",
       full(), "# p\n\n- a\n  more\n\t- b\n\t\t- \n- c\n"},
      {"pre-block content replaces the properties and is not written again",
       R"({"name":"p","properties":{"x":"y"},"children":[
           {"pre-block?":true,"content":"title:: Foo\ntags:: a\n\n"},
           {"content":"one","children":[{"preBlock?":true,"content":"k:: v"}]}]})",
       full(), "# p\n\ntitle:: Foo\ntags:: a\n\n- one\n"},
      {"a lone pre-block leaves no blocks",
       R"({"name":"p","children":[{"preBlock?":true,"content":"k:: v"}]})", full(),
       "# p\n\nk:: v\n\n(this page has no blocks)\n"},
      {"a blank pre-block: properties shown and the block written",
       R"({"name":"p","properties":{"x":"y"},"children":[{"pre-block?":true,"content":" "}]})",
       full(), "# p\n\nx:: y\n\n-  \n"},
      {"pre-block flag must be JSON true",
       R"({"name":"p","children":[{"pre-block?":"true","content":"k:: v"}]})", full(),
       "# p\n\n- k:: v\n"},
      {"first block over the budget keeps nothing under 63",
       R"({"name":"p","children":[{"content":")" + repeat("x", 38) + R"("}]})", budget(30),
       "# p\n\n\n[This block is longer than the limit and was truncated here.]\n\n(cut)\n"},
      {"first block over the budget keeps budget - 63 characters",
       R"({"name":"p","children":[{"content":")" + repeat("x", 118) + R"("}]})", budget(100),
       "# p\n\n- " + repeat("x", 35) +
           "\n[This block is longer than the limit and was truncated here.]\n\n(cut)\n"},
      {"the cut counts characters, not bytes",
       R"({"name":"p","children":[{"content":")" + repeat(grin, 100) + R"("}]})", budget(70),
       "# p\n\n- " + repeat(grin, 5) +
           "\n[This block is longer than the limit and was truncated here.]\n\n(cut)\n"},
      {"a multi-byte line that fills the budget exactly fits",
       R"({"name":"p","children":[{"content":")" + repeat(grin, 8) + R"("},{"content":"x"}]})",
       budget(11), "# p\n\n- " + repeat(grin, 8) + "\n\n(cut)\n"},
      {"room for both lines and their line feeds",
       R"({"name":"p","children":[{"content":")" + repeat(grin, 8) + R"("},{"content":"x"}]})",
       budget(15), "# p\n\n- " + repeat(grin, 8) + "\n- x\n"},
      {"the second block does not fit: no block note, the cut note only",
       R"({"name":"p","children":[{"content":"ab"},{"content":"cd"}]})", budget(6),
       "# p\n\n- ab\n\n(cut)\n"},
      {"cut without a cut note", R"({"name":"p","children":[{"content":"ab"},{"content":"cd"}]})",
       budget(6, std::nullopt), "# p\n\n- ab\n"},
  };
  testing::for_each_case(cases, [](const PageCase& c) {
    EXPECT_EQ(render_page(parse(c.page), c.options), c.expected);
  });
}

struct BlockCase {
  const char* name;
  const char* block;
  std::string expected;
};

// A blank uuid counts as none. A continued block leaves out its own line, so its children move up
// to depth 0. Resolved content appears only where it differs from the content, with its later
// lines indented two spaces further than ordinary ones. Unlike in a page, a pre-block is written
// here like other blocks.
TEST(RenderBlock, WritesTheBlockThenItsChildren) {
  const BlockCase cases[] = {
      {"block with children",
       R"({"uuid":"u-1","content":"top","children":[{"content":"a\nb","resolvedContent":"A\nB"},
           {"content":"same","resolvedContent":"same"}]})",
       "# Block ((u-1))\n\n- top\n\t- a\n\t  b\n\t  [resolved] A\n\t    B\n\t- same\n"},
      {"no uuid", R"({"content":"x"})", "# Block\n\n- x\n"},
      {"blank uuid", R"({"uuid":" ","content":"x"})", "# Block\n\n- x\n"},
      {"continued: children from depth 0",
       R"({"uuid":"u","continued":true,"children":[{"content":"c","children":[{"content":"d"}]}]})",
       "# Block ((u)) (continued)\n\n- c\n\t- d\n"},
      {"continued without uuid", R"({"continued":true,"children":[{"content":"c"}]})",
       "# Block (continued)\n\n- c\n"},
      {"pre-blocks are written", R"({"uuid":"u","pre-block?":true,"content":"k:: v"})",
       "# Block ((u))\n\n- k:: v\n"},
  };
  testing::for_each_case(
      cases, [](const BlockCase& c) { EXPECT_EQ(render_block(parse(c.block)), c.expected); });
}

// A trail is written when it differs from the one before: "b" repeats the trail of "a" and stays
// bare, but "c" shows it again because "top", which has none, came between. Ancestors without a
// snippet are skipped. The trail and its block form one entry, joined by a line feed.
TEST(WriteTree, ShowsEachAncestorsTrailOnce) {
  const json::value blocks = parse(R"([
    {"content":"a","ancestors":[{"snippet":"Root"},{"snippet":"Mid"},{"x":1},"odd"]},
    {"content":"b","ancestors":[{"snippet":"Root"},{"snippet":"Mid"}],
     "children":[{"content":"b1"}]},
    {"content":"top"},
    {"content":"c","ancestors":[{"snippet":"Root"},{"snippet":"Mid"}]},
    {"content":"d","ancestors":[{"snippet":"Other"}],"children":[
      {"content":"d1","ancestors":[{"snippet":"Other"}]}]}
  ])");
  TreeWriter writer;
  write_tree(writer, blocks.get_array(), 0);
  EXPECT_EQ(writer.lines, (std::vector<std::string>{"[under: Root > Mid]\n- a", "- b", "\t- b1",
                                                    "- top", "[under: Root > Mid]\n- c",
                                                    "[under: Other]\n- d", "\t- d1"}));
}

// A snippet line keeps the first non-blank content line, trimmed, and ignores resolved content.
// Blank content leaves the uuid alone, and with no uuid either, a bare "-" without a trailing
// space.
TEST(WriteTree, SnippetLinesCarryTheUuid) {
  const json::value blocks = parse(R"([
    {"uuid":"u1","content":"\n  first line  \nsecond"},
    {"uuid":"u2","content":"   "},
    {"content":""},
    {"uuid":"u3","content":"x","resolvedContent":"y","children":[{"content":"deep"}]}
  ])");
  LineFlags flags;
  flags.snippet_lines = true;
  TreeWriter writer(std::nullopt, flags);
  write_tree(writer, blocks.get_array(), 0);
  EXPECT_EQ(writer.lines, (std::vector<std::string>{"- first line ((u1))", "- ((u2))", "-",
                                                    "- x ((u3))", "\t- deep"}));
}

TEST(BlockEntry, CountsTheEntryOnceWithItsTrail) {
  std::optional<std::string> trail;
  const auto entry =
      block_entry(parse(R"({"content":"h\u00e9","ancestors":[{"snippet":"R"}]})"), 1, {}, trail);
  EXPECT_EQ(entry.text, "\t[under: R]\n\t- h\u00e9");
  // Characters, not bytes: 12 for the tab, "[under: R]" and the line feed, then 5 for the tab, "-
  // " and the two letters. The text is 18 bytes long, as the accented letter takes two.
  EXPECT_EQ(entry.chars, 17u);
  // The trail is also an output, so a caller can pass it on to the next entry and avoid repeating
  // it.
  EXPECT_EQ(trail, "R");
}

struct PropertyCase {
  const char* name;
  const char* key;
  const char* value;
  std::optional<std::string> expected;
};

// A dash goes before an upper-case letter that follows a lower-case letter or a digit, so "URL"
// gets none. In a list, text without brackets is wrapped in [[ ]], nested lists are flattened, and
// null or blank items are dropped. A value that leaves no text gives std::nullopt, meaning no line
// at all, but text that isn't blank keeps its outer spaces.
TEST(PropertyLine, WritesKeysInKebabCaseAndValuesAsText) {
  const PropertyCase cases[] = {
      {"camel case key", "createdAt", "1", "created-at:: 1"},
      {"several humps", "fooBarBaz", "\"x\"", "foo-bar-baz:: x"},
      {"digit before upper case", "a1B", "true", "a1-b:: true"},
      {"all upper case", "URL", "\"u\"", "url:: u"},
      {"kebab stays", "due-date", "false", "due-date:: false"},
      {"non-ASCII key lower-cased", "Ärger", "\"x\"", "ärger:: x"},
      {"list of mixed items", "tags", R"(["a","[[b]] c",3,true,null,""])",
       "tags:: [[a]], [[b]] c, 3, true"},
      {"nested list", "l", R"([["a","b"],"c"])", "l:: [[a]], [[b]], [[c]]"},
      {"empty list", "l", "[]", std::nullopt},
      {"list without text", "l", R"([null," "])", std::nullopt},
      {"object", "o", R"({"a":1})", R"(o:: {"a":1})"},
      {"null", "n", "null", std::nullopt},
      {"blank text", "t", "\" \\t\"", std::nullopt},
      {"untrimmed text", "t", "\" a \"", "t::  a "},
  };
  testing::for_each_case(cases, [](const PropertyCase& c) {
    EXPECT_EQ(property_line(c.key, parse(c.value)), c.expected);
  });
}

struct ResolvedCase {
  const char* name;
  const char* value;
  std::optional<std::string> expected;
};

// The name is written as JSON, so text keeps its quotes and escapes; a textual matchedBy is
// written bare, and another kind as JSON. Both members have to be present for a line to appear.
TEST(ResolvedFromLine, ShowsTheNameAsJsonAndTheMatchAsText) {
  const ResolvedCase cases[] = {
      {"alias", R"({"name":"a \"q\"","matchedBy":"alias"})",
       R"((resolved from "a \"q\"", matched by alias))"},
      {"match kind not a text", R"({"name":3,"matchedBy":{"k":1}})",
       R"((resolved from 3, matched by {"k":1}))"},
      {"no matchedBy", R"({"name":"a"})", std::nullopt},
      {"no name", R"({"matchedBy":"alias"})", std::nullopt},
      {"not an object", R"("a")", std::nullopt},
  };
  testing::for_each_case(cases, [](const ResolvedCase& c) {
    const json::value v = parse(c.value);
    EXPECT_EQ(resolved_from_line(&v), c.expected);
  });
  // A null pointer is accepted and gives no line.
  EXPECT_EQ(resolved_from_line(nullptr), std::nullopt);
}

struct FooterCase {
  const char* name;
  const char* text;
  const char* result;
  std::vector<std::string> tips;
  std::string expected;
};

// With nothing to show, the text comes back untouched, even its trailing blank lines. Otherwise
// trailing white space is dropped before the rule, and the parts follow in a fixed order:
// warnings, hasMore, nextCursor, tips. A warning with no usable text still gets its "- " line.
TEST(WithFooter, AddsWarningsPagingStateAndTips) {
  const FooterCase cases[] = {
      {"nothing to show: text unchanged", "# P\n\n- a\n\n", R"({"x":1})", {}, "# P\n\n- a\n\n"},
      {"not an object: tips only", "t", R"([1])", {"one"}, "t\n\n---\nTips:\n- one\n"},
      {"more pages",
       "# P\n\n- a\n",
       R"({"hasMore":true,"nextCursor":"abc"})",
       {},
       "# P\n\n- a\n\n---\nhasMore: true\nnextCursor: abc\n"},
      {"cursor without hasMore",
       "t",
       R"({"hasMore":false,"nextCursor":"c"})",
       {},
       "t\n\n---\nnextCursor: c\n"},
      {"hasMore must be JSON true", "t", R"({"hasMore":"true","nextCursor":""})", {}, "t"},
      {"warnings of every shape, then tips",
       "t \n\n  \n",
       R"({"warnings":[
           {"code":"result_size_truncated","message":"Showing 1-2 of 9.","howToFetchAll":"Pass it."},
           {"code":"","message":"no code"},
           {"message":5,"howToFetchAll":""},
           7],
           "hasMore":true})",
       {"tip a", "tip b"},
       "t\n\n---\nWarnings:\n- result_size_truncated: Showing 1-2 of 9. Pass it.\n- no code\n- \n"
       "- \nhasMore: true\nTips:\n- tip a\n- tip b\n"},
      {"empty warnings array", "t", R"({"warnings":[]})", {}, "t"},
  };
  testing::for_each_case(cases, [](const FooterCase& c) {
    const auto meta = FooterMeta::of_result(parse(c.result), c.tips);
    EXPECT_EQ(with_footer(c.text, meta), c.expected);
    // empty() has to agree with the renderer on whether there is a footer.
    EXPECT_EQ(meta.empty(), render_footer(meta).empty());
  });
}

// A member of the wrong kind counts as absent: 1 isn't true, and 7 isn't a cursor. The null
// warning still takes a place in the list, with an empty message.
TEST(FooterMeta, ReadsMembersOfTheRightKindOnly) {
  const auto meta = FooterMeta::of_result(
      parse(R"({"warnings":[{"code":"c","message":"m","howToFetchAll":"h"},null],
                "hasMore":1,"nextCursor":7})"),
      {});
  ASSERT_EQ(meta.warnings.size(), 2u);
  EXPECT_EQ(meta.warnings[0].code, "c");
  EXPECT_EQ(meta.warnings[0].how_to_fetch_all, "h");
  EXPECT_EQ(meta.warnings[1].code, std::nullopt);
  EXPECT_EQ(meta.warnings[1].message, "");
  EXPECT_FALSE(meta.has_more);
  EXPECT_EQ(meta.next_cursor, std::nullopt);
  EXPECT_EQ(render_footer(FooterMeta{}), "");
}

}  // namespace
}  // namespace quillmap::markdown
