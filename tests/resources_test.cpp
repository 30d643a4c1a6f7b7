/*
 * Checks the path from a resource URI to its answer: the page name is decoded and checked, the
 * guide or a page is read, and failures are turned into protocol errors with a code, a message and
 * sometimes data. Results are flattened to text so that one comparison covers all these parts.
 * Reads go through a client that cannot reach a server, so an expected answer has to come from the
 * URI alone. Further tests fix the text of a page and of the guide, tie the guide's order to the
 * tool table, and pin the two resource listings.
 */
#include "resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "server.hpp"
#include "support/run.hpp"
#include "support/table.hpp"
#include "tools/mod.hpp"

namespace quillmap::resources {
namespace {

// The words "name" and "error" in front keep a page name from being taken for an error text. Data
// is appended when there is some, so an expected error without it also states that none was sent.
std::string shown(const Result<std::string, mcp::ErrorData>& r) {
  if (r.ok()) return "name " + *r;
  return "error " + std::to_string(r.error().code) + ": " + r.error().message +
         (r.error().data ? " data " + json::write(*r.error().data) : "");
}

TEST(PageNameFromUri, DecodesChecksAndTrims) {
  const std::string name200(200, 'n');
  std::string encoded200;
  std::string accents200;
  // One round adds six characters to the URI, which decode to two bytes and one character. After
  // 200 rounds the name is 400 bytes long but still 200 characters, so it passes a limit of 200
  // that counts characters and would fail one that counts bytes.
  for (int i = 0; i < 200; ++i) {
    encoded200 += "%C3%A9";
    accents200 += "\xc3\xa9";
  }
  struct Case {
    const char* name;
    std::string uri;
    std::string expected;
  };
  // Decoding runs once: in 100%2541 the %25 becomes a percent sign and the 41 after it stays,
  // which gives 100%41 and not 100A. Trimming comes before counting: the last case has a blank on
  // both sides of 201 characters and is reported as 201, not 203. Escapes must also form valid
  // UTF-8, so a lone E9 byte and the encoded surrogate U+D800 are refused like broken escapes.
  const Case cases[] = {
      {"a plain name", "logseq://page/Project%20Atlas", "name Project Atlas"},
      {"escapes in either case", "logseq://page/caf%c3%a9", "name caf\xc3\xa9"},
      {"upper case", "logseq://page/Caf%C3%A9", "name Caf\xc3\xa9"},
      {"a plus stays a plus", "logseq://page/a+b", "name a+b"},
      {"a namespace slash, encoded or not", "logseq://page/work%2Fatlas/notes",
       "name work/atlas/notes"},
      {"blanks around are trimmed", "logseq://page/%20%09x%20", "name x"},
      {"characters outside escapes are kept as sent", "logseq://page/\xc3\xa9t\xc3\xa9",
       "name \xc3\xa9t\xc3\xa9"},
      {"a decoded percent sign is not decoded again", "logseq://page/100%2541", "name 100%41"},
      {"nothing after the prefix", "logseq://page/",
       "error -32602: No page name in logseq://page/. Use logseq://page/{name}."},
      {"only blanks", "logseq://page/%20%20",
       "error -32602: No page name in logseq://page/%20%20. Use logseq://page/{name}."},
      {"a percent sign at the end", "logseq://page/100%",
       "error -32602: Invalid page name encoding in logseq://page/100%. URL-encode the page "
       "name."},
      {"one digit after it", "logseq://page/a%4",
       "error -32602: Invalid page name encoding in logseq://page/a%4. URL-encode the page "
       "name."},
      {"no hexadecimal digits", "logseq://page/%zz",
       "error -32602: Invalid page name encoding in logseq://page/%zz. URL-encode the page "
       "name."},
      {"a byte that is no UTF-8", "logseq://page/%E9",
       "error -32602: Invalid page name encoding in logseq://page/%E9. URL-encode the page "
       "name."},
      {"an encoded surrogate", "logseq://page/%ED%A0%80",
       "error -32602: Invalid page name encoding in logseq://page/%ED%A0%80. URL-encode the page "
       "name."},
      {"200 characters", "logseq://page/" + name200, "name " + name200},
      {"characters, not bytes, are counted", "logseq://page/" + encoded200, "name " + accents200},
      {"201 characters", "logseq://page/%20" + name200 + "x%20",
       "error -32602: Page name is 201 characters; the limit is 200."},
  };
  testing::for_each_case(
      cases, [](const Case& c) { EXPECT_EQ(shown(page_name_from_uri(c.uri)), c.expected); });
}

client::LogseqClient unreachable_client() {
  // Nothing listens on port 1: no case below may get a page.
  return client::LogseqClient(config::Config{"http://127.0.0.1:1", "t", 1000, {}});
}

// A success is written as JSON and so starts with a brace, while a failure starts with "error";
// the two cannot be confused. The client is a named local, so it lives until the read has
// finished.
std::string read_shown(const std::string& uri) {
  const client::LogseqClient client = unreachable_client();
  auto result = testing::run(read(client, uri));
  if (result.ok()) return json::write(*result);
  return "error " + std::to_string(result.error().code) + ": " + result.error().message +
         (result.error().data ? " data " + json::write(*result.error().data) : "");
}

TEST(Read, AnswersTheGuideAndRefusesEveryOtherUriThatIsNoPage) {
  struct Case {
    const char* name;
    std::string uri;
    std::string expected;
  };
  // The guide's text is taken from build_guide(), so this case checks the wrapping and not the
  // wording; json::write supplies the quotes and escapes that let it be joined to the raw JSON
  // around it. URIs that match no resource get -32002 with the URI as data, compared exactly and
  // with regard to case. A page URI without a name does match the page form and gets -32602
  // without data.
  const Case cases[] = {
      {"the guide in one text item with its URI and type", "logseq://guide",
       R"({"contents":[{"uri":"logseq://guide","mimeType":"text/markdown","text":)" +
           json::write(json::value(build_guide())) + "}]}"},
      {"case matters", "LOGSEQ://guide",
       R"(error -32002: Unknown resource "LOGSEQ://guide". Available: logseq://guide, logseq://page/{name}. data {"uri":"LOGSEQ://guide"})"},
      {"a slash after the guide", "logseq://guide/",
       R"(error -32002: Unknown resource "logseq://guide/". Available: logseq://guide, logseq://page/{name}. data {"uri":"logseq://guide/"})"},
      {"another scheme", "https://example.com/page/x",
       R"(error -32002: Unknown resource "https://example.com/page/x". Available: logseq://guide, logseq://page/{name}. data {"uri":"https://example.com/page/x"})"},
      {"the page prefix without its slash", "logseq://page",
       R"(error -32002: Unknown resource "logseq://page". Available: logseq://guide, logseq://page/{name}. data {"uri":"logseq://page"})"},
      {"the URI quoted with JSON escapes", "x\"\n",
       R"(error -32002: Unknown resource "x\"\n". Available: logseq://guide, logseq://page/{name}. data {"uri":"x\"\n"})"},
      {"the empty URI", "",
       R"(error -32002: Unknown resource "". Available: logseq://guide, logseq://page/{name}. data {"uri":""})"},
      {"a page URI with no name fails before Logseq is asked", "logseq://page/",
       "error -32602: No page name in logseq://page/. Use logseq://page/{name}."},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(read_shown(c.uri), c.expected); });
}

TEST(PageError, PageNotFoundIsMissingAnAmbiguousNameIsInvalidAnythingElseInternal) {
  const std::string uri = "logseq://page/No%20Such";
  const errors::PageNotFound missing{"No Such", {"No Such Thing"}};
  const errors::AmbiguousPage ambiguous{
      "atlas",
      {resolve::Candidate{"atlas", "Atlas", "exact name", resolve::MatchKind::Exact},
       resolve::Candidate{"work/atlas", "work/atlas", "namespace page ending in atlas",
                          resolve::MatchKind::NamespaceLeaf}},
      2};
  struct Case {
    const char* name;
    errors::ToolError error;
    std::string expected;
  };
  // The messages are taken from the errors' own text(), so these cases fix the code and the data,
  // whatever the wording. The URI is attached for a missing page and for neither of the others.
  const Case cases[] = {
      {"not found", missing, "-32002 " + missing.text() + R"( {"uri":"logseq://page/No%20Such"})"},
      {"ambiguous", ambiguous, "-32602 " + ambiguous.text()},
      {"anything else", errors::ToolError::Message{"Failed."}, "-32603 Failed."},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    const mcp::ErrorData e = page_error(c.error, uri);
    EXPECT_EQ(std::to_string(e.code) + " " + e.message + (e.data ? " " + json::write(*e.data) : ""),
              c.expected);
  });
}

TEST(PageMarkdown, CutAtTheBudgetWithTheNoteAndStillTheFooter) {
  // Either block fits the budget of 50000 characters alone, but together they need more than
  // 60000. The second is expected to be left out whole, not cut in its middle, and the warnings
  // still follow the note.
  const std::string first(30000, 'a');
  const std::string second(30000, 'b');
  const auto page =
      json::parse(R"({"name":"","children":[{"uuid":"u1","content":")" + first +
                      R"("},{"uuid":"u2","content":")" + second +
                      R"("}],"hasMore":false,"warnings":[{"code":"c","message":"m."}]})",
                  64);
  // Stops the test before *page is used if the text built above did not parse.
  ASSERT_TRUE(page.ok());
  // The page's own name is empty, and the heading expected is the name passed as the second
  // argument.
  EXPECT_EQ(page_markdown(*page, "asked name"),
            "# asked name\n\n- " + first +
                "\n\n[Cut at 50000 characters. The page continues. Read the rest in pages with "
                "logseq_get_page and detail \"full\", or one block with logseq_get_block.]\n\n---\n"
                "Warnings:\n- c: m.\n");
}

TEST(BuildGuide, TheInstructionsThenTenToolsFivePromptsAndTwoResources) {
  const std::string guide = build_guide();
  // The head ends inside the first tool's line, so it fixes both the instructions and the tool
  // that comes first. The tool lines after it are checked one by one further down.
  const std::string head = "# quillmap guide\n\n" + std::string(server::INSTRUCTIONS) +
                           "\n\n## Tools\n\n- logseq_find_pages: ";
  EXPECT_EQ(guide.substr(0, head.size()), head);
  const std::string tail =
      "\n\n## Prompts\n\n"
      "- weekly_summary: Summarize a Monday-to-Friday week of journal entries into a few short "
      "signals. Defaults to this week.\n"
      "- monthly_summary: Summarize a month from its weekly summary pages, stating the "
      "trajectory of each thread. Defaults to this month.\n"
      "- continue_on: Pick up where I left off on a topic: current state, latest activity, open "
      "tasks and a suggested next step.\n"
      "- what_do_i_know: Research a topic across the graph: notes, connections and gaps, with "
      "sources.\n"
      "- prioritize_tasks: Find open TODO and DOING tasks, spot stale ones and suggest what to "
      "do next.\n"
      "\n## Resources\n\n"
      "- logseq://guide: this guide\n"
      "- logseq://page/{name}: one page as text (URL-encode the name; aliases and ISO dates "
      "work)\n";
  // Sizes are unsigned: with a guide shorter than the tail the subtraction below would wrap round
  // and substr would throw, so the test stops here instead.
  ASSERT_GE(guide.size(), tail.size());
  EXPECT_EQ(guide.substr(guide.size() - tail.size()), tail);
  // One line per tool, in the guide's order, each the first line of its description.
  const std::size_t tools = guide.find("## Tools\n\n") + 10;
  // The heading and its blank line are 10 characters long, so this starts at the first tool. It
  // ends before the blank line that precedes the prompts, which leaves the last tool line without
  // a newline.
  const std::string lines = guide.substr(tools, guide.find("\n\n## Prompts") - tools);
  std::size_t count = 0;
  std::size_t at = 0;
  // Here at is the start of the current line. On the last line find() returns npos and the loop
  // breaks before ++at, which would wrap it to 0.
  for (std::string_view name : GUIDE_ORDER) {
    SCOPED_TRACE(std::string(name));
    const std::string start = "- " + std::string(name) + ": ";
    // Stops at the first mismatch, since the position of the next line would tell little once this
    // one is wrong.
    ASSERT_EQ(lines.substr(at, start.size()), start);
    at = lines.find('\n', at);
    ++count;
    if (at == std::string::npos) break;
    ++at;
  }
  // The two checks work together: a full count shows that no name of the order lacks a line, and
  // npos shows that no line follows the last name. One extra line would leave at on a real
  // position.
  EXPECT_EQ(count, std::size(GUIDE_ORDER));
  EXPECT_EQ(at, std::string::npos);
}

// The guide lists the tools of its own order, not of the tool table, so a tool added to the
// table alone would be missing from the guide without a word.
TEST(GuideOrder, NamesEveryToolOfTheTableOnce) {
  std::vector<std::string> registered;
  for (const tool::Tool& t : tools::list()) registered.push_back(t.name);
  std::vector<std::string> ordered(std::begin(GUIDE_ORDER), std::end(GUIDE_ORDER));
  // Both lists must be sorted: set_difference requires it, and adjacent_find sees a duplicate only
  // when equal names stand side by side.
  std::ranges::sort(registered);
  std::ranges::sort(ordered);
  std::vector<std::string> missing;
  std::ranges::set_difference(registered, ordered, std::back_inserter(missing));
  // ADD_FAILURE does not end the test, so one run reports all the missing names.
  for (const std::string& name : missing) {
    ADD_FAILURE() << name << " is in the tool table (src/tools/mod.cpp) but not in "
                  << "resources::GUIDE_ORDER, so logseq://guide leaves it out";
  }
  EXPECT_EQ(std::ranges::adjacent_find(ordered), ordered.end())
      << "resources::GUIDE_ORDER names a tool twice";
}

TEST(Lists, OneResourceAndOneTemplate) {
  // The size is asserted, not just expected, because the first element is read right after.
  // Comparing the written JSON also fixes the order of the members.
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(
      json::write(list()[0].to_json()),
      R"({"uri":"logseq://guide","name":"guide","title":"LogSeq reading guide","description":"How to read this server's results, which tool to start with, and an index of tools and prompts.","mimeType":"text/markdown"})");
  ASSERT_EQ(templates().size(), 1u);
  EXPECT_EQ(
      json::write(templates()[0].to_json()),
      R"({"uriTemplate":"logseq://page/{name}","name":"page","title":"LogSeq page","description":"One page and its blocks as Markdown text. The name is case-insensitive and may be an alias or an ISO date (2025-01-01) for a journal.","mimeType":"text/markdown"})");
}

}  // namespace
}  // namespace quillmap::resources
