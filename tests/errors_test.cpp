/*
 * Checks the texts that tool errors show to the caller. Each row builds an error of one kind, lets
 * it convert to ToolError where needed, and compares text() with the full expected message. Names
 * the caller gave are quoted and escaped in the page errors, while reasons and close names are put
 * in as they are; quoted, tested last, shows the escaping by itself.
 */
#include "errors.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::errors {
namespace {

using resolve::Candidate;
using resolve::MatchKind;

// Starts with a space because it follows the full stop of the sentence before it.
const std::string kTry =
    " Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.";
// Starts with a comma, as it carries on the sentence "Showing 10 of 12".
const std::string kNarrow =
    ", the most this lists; the rest can't be fetched in one call. To narrow it down, call "
    "logseq_find_pages with text set to part of the page name you mean, or use its full "
    "namespaced name.";

struct TextCase {
  const char* name;
  ToolError error;
  std::string expected;
};

// Numbers run from 1 to count, so a count of 10 gives P1 to P10. Each candidate differs only in
// its two names; the message shows the second, capitalized one.
std::vector<Candidate> numbered_aliases(int count) {
  std::vector<Candidate> out;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    out.push_back({"p" + n, "P" + n, "declares alias \"x\"", MatchKind::Alias});
  }
  return out;
}

TEST(ToolError, TextOfEveryKind) {
  // An empty example is left out just like an absent one, so no dangling "Example:" line appears.
  // The parameter name is put between single quotes without escaping, as the row with it's shows.
  // An entity id of -3 and a missing one share the same hint about a positive integer.
  const TextCase cases[] = {
      {"logseq error", client::LogseqError{client::LogseqError::Api{"boom"}},
       "LogSeq API error: boom"},
      {"unexpected shape",
       wire::ShapeError{"logseq.Editor.getPage", "answer.name", "expected a string, got a number"},
       "LogSeq answered logseq.Editor.getPage in a shape this server can't read: answer.name: "
       "expected a string, got a number\n\nSteps to fix:\n1. Check which LogSeq version is "
       "running. This server is tested against LogSeq 0.10.x, and a different version may name "
       "or type fields differently\n2. If the version is right, report this on the project's "
       "GitHub issues with the method name and the path above (leave out page names and block "
       "text)"},
      {"invalid parameter with example",
       ToolError::InvalidParameter{"limit", "0", "at least 1", "limit: 1"},
       "Invalid parameter 'limit': 0\n\nExpected: at least 1\nExample: limit: 1"},
      {"invalid parameter without example",
       ToolError::InvalidParameter{"limit", "2.5", "an integer", std::nullopt},
       "Invalid parameter 'limit': 2.5\n\nExpected: an integer"},
      {"invalid parameter with empty example, name not escaped",
       ToolError::InvalidParameter{"it's", "x", "y", ""},
       "Invalid parameter 'it's': x\n\nExpected: y"},
      {"page not found", PageNotFound{"Projets", {"Projects", "Project ideas"}},
       "No page \"Projets\". Closest: Projects, Project ideas." + kTry},
      {"invalid value", edn::InvalidValue{edn::InvalidValue::EntityId{-3}},
       "Invalid entity id: -3 (expected a positive integer)"},
      {"missing entity id", ToolError::MissingEntityId{},
       "Invalid entity id: missing (expected a positive integer)"},
      {"message", ToolError::Message{"Failed to retrieve graph information"},
       "Failed to retrieve graph information"},
  };
  testing::for_each_case(cases, [](const TextCase& c) { EXPECT_EQ(c.error.text(), c.expected); });
}

TEST(PageNotFound, TextQuotesOnlyTheName) {
  // The name is quoted as given, blanks included, with quotes, backslashes and line breaks
  // escaped. With no close names the "Closest:" sentence is left out altogether.
  const TextCase cases[] = {
      {"no close names", PageNotFound{"Nowhere", {}}, "No page \"Nowhere\"." + kTry},
      {"escapes in the name, none in the close names", PageNotFound{"a\"b\\c\nd", {"x\"y"}},
       "No page \"a\\\"b\\\\c\\nd\". Closest: x\"y." + kTry},
      {"name not trimmed", PageNotFound{" Tea ", {}}, "No page \" Tea \"." + kTry},
  };
  testing::for_each_case(cases, [](const TextCase& c) { EXPECT_EQ(c.error.text(), c.expected); });
}

TEST(AmbiguousPage, TextListsCandidatesAndTheRest) {
  // The last field is the total number of matches, which may exceed the candidates listed. With 10
  // listed out of 12, the text says "and 2 more" and adds the advice on narrowing down; with 2 of
  // 2 both are left out. In the last row the name and the original name are escaped, while the
  // quotes inside the reason stay as they are.
  const TextCase cases[] = {
      {"all listed",
       AmbiguousPage{"Tea",
                     {{"green tea", "Green Tea", "declares alias \"tea\"", MatchKind::Alias},
                      {"black tea", "Black Tea", "declares alias \"tea\"", MatchKind::Alias}},
                     2},
       "\"Tea\" matches 2 pages: \"Green Tea\" (declares alias \"tea\"); \"Black Tea\" (declares "
       "alias \"tea\"). Repeat the call with the exact name of one of them."},
      {"ten of twelve", AmbiguousPage{"x", numbered_aliases(10), 12},
       "\"x\" matches 12 pages: \"P1\" (declares alias \"x\"); \"P2\" (declares alias \"x\"); "
       "\"P3\" (declares alias \"x\"); \"P4\" (declares alias \"x\"); \"P5\" (declares alias "
       "\"x\"); \"P6\" (declares alias \"x\"); \"P7\" (declares alias \"x\"); \"P8\" (declares "
       "alias \"x\"); \"P9\" (declares alias \"x\"); \"P10\" (declares alias \"x\") and 2 more. "
       "Showing 10 of 12" +
           kNarrow + " Repeat the call with the exact name of one of them."},
      {"escaped name and original name, reason as it is",
       AmbiguousPage{
           "a\"b", {{"q", "Q\\", "namespace page ending in /\"a\"", MatchKind::NamespaceLeaf}}, 1},
       "\"a\\\"b\" matches 1 pages: \"Q\\\\\" (namespace page ending in /\"a\"). Repeat the call "
       "with the exact name of one of them."},
  };
  testing::for_each_case(cases, [](const TextCase& c) { EXPECT_EQ(c.error.text(), c.expected); });
}

TEST(Quoted, WritesAJsonStringLiteral) {
  EXPECT_EQ(quoted("a\"b\\c\b\f\n\r\t\x01\x1f é"),
            "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f é\"");
}

}  // namespace
}  // namespace quillmap::errors
