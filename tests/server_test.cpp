/*
 * Checks the server as a session sees it: what it tells about itself, which methods it answers,
 * and what it leaves to the session. Requests go through handle_request() with a method name and
 * parsed params, and the reply is either empty, a result or an error. The servers are built with a
 * fixed clock and a client that cannot reach Logseq, so replies depend on the request alone. A
 * separate test covers how a start time becomes a stamp in milliseconds.
 */
#include "server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/run.hpp"
#include "support/table.hpp"
#include "tools/mod.hpp"

namespace quillmap::server {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// The stamp is unsigned, so a time before 1970 must become 0 and not wrap to a huge number.
// Rounding toward zero would already take -1 microsecond to 0; the case a whole day before the
// epoch is the one that needs the lower bound.
TEST(StartStamp, WholeMillisecondsSinceTheEpochAndZeroForAClockBeforeIt) {
  struct Case {
    const char* name;
    system_clock::duration since_epoch;
    std::uint64_t stamp;
  };
  const Case cases[] = {
      {"the epoch", system_clock::duration::zero(), 0},
      {"a fraction is cut off", microseconds(1999), 1},
      {"a day in 2025", milliseconds(1735689600123), 1735689600123},
      {"just before the epoch", -microseconds(1), 0},
      {"long before the epoch", -milliseconds(86400000), 0},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(start_stamp(system_clock::time_point(c.since_epoch)), c.stamp);
  });
}

// The clock is made of two functions: one returns a fixed instant, noon UTC on that day, and the
// other returns the same date for whatever instant it is given. Neither the machine's clock nor
// its time zone can change a result.
LogseqServer unreachable_server() {
  // Nothing listens on port 1: no case below may reach Logseq. Today is Wednesday 2025-01-08.
  return LogseqServer(
      client::LogseqClient(config::Config{"http://127.0.0.1:1", "t", 1000, {}}), true,
      dates::Clock([] { return std::int64_t{1736337600000}; },
                   [](std::int64_t) { return dates::CalendarDate::real(2025, 1, 8); }),
      1736337600000);
}

TEST(LogseqServer, TellsItsNameVersionThreeEmptyCapabilitiesAndTheInstructions) {
  const mcp::InitializeInfo info = unreachable_server().get_info();
  EXPECT_EQ(info.name, "quillmap");
  EXPECT_EQ(info.version, "2.0.1");
  EXPECT_EQ(json::write(info.capabilities), R"({"prompts":{},"resources":{},"tools":{}})");
  EXPECT_EQ(info.instructions, INSTRUCTIONS);
  // The exact size makes a change of length in the instructions show up here, even though just the
  // first line is compared in full.
  EXPECT_EQ(INSTRUCTIONS.size(), 1142u);
  EXPECT_EQ(INSTRUCTIONS.substr(0, 59),
            "Read-only access to a LogSeq graph. Nothing here edits it.\n");
  // The guide puts a blank line and a heading right after the instructions, so a newline at their
  // end would add a second blank line there.
  EXPECT_NE(INSTRUCTIONS.back(), '\n');
}

TEST(LogseqServer, AnswersTheToolPromptAndResourceMethodsAndLeavesEveryOtherToTheSession) {
  struct Case {
    const char* name;
    const char* method;
    const char* params;
    const char* reply;  // the result, "error <code>: <message>", or "none"
  };
  // Failures come in two kinds. An unknown tool or a bad tool argument is a normal result with
  // isError set, while params of the wrong shape are a protocol error with -32602. Arguments given
  // as null count as absent, so the tool itself then reports the parameter it lacks. The weekly
  // prompt shows that the server's clock is used: on Wednesday the 8th the week runs from Monday
  // the 6th to the 8th.
  const Case cases[] = {
      {"an unknown tool is an error result", "tools/call", R"({"name":"logseq_get_pages"})",
       R"({"content":[{"type":"text","text":"{\"error\":\"Unknown tool: logseq_get_pages\"}"}],"isError":true})"},
      {"null arguments count as none", "tools/call",
       R"({"name":"logseq_check_links","arguments":null})",
       R"({"content":[{"type":"text","text":"{\"error\":\"Invalid parameter 'before': missing\\n\\nExpected: a string (required)\\nExample: before: \\\"...\\\"\"}"}],"isError":true})"},
      {"no name", "tools/call", R"({"arguments":{}})",
       "error -32602: Invalid params: tools/call takes a tool name and optionally an arguments "
       "object"},
      {"a name that is no text", "tools/call", R"({"name":5})",
       "error -32602: Invalid params: tools/call takes a tool name and optionally an arguments "
       "object"},
      {"arguments that are no object", "tools/call",
       R"({"name":"logseq_get_graph","arguments":[]})",
       "error -32602: Invalid params: tools/call takes a tool name and optionally an arguments "
       "object"},
      {"no params", "tools/call", "null",
       "error -32602: Invalid params: tools/call takes a tool name and optionally an arguments "
       "object"},
      {"a prompt on the server's today", "prompts/get",
       R"({"name":"weekly_summary","arguments":null})", "weekly 2025-01-06 to 2025-01-08"},
      {"a prompt's own error", "prompts/get", R"({"name":"continue_on","arguments":{}})",
       "error -32602: Prompt \"continue_on\" needs a non-empty \"topic\" argument."},
      {"a prompt without a name", "prompts/get", R"({"arguments":{}})",
       "error -32602: Invalid params: prompts/get takes a prompt name and optionally an "
       "arguments object"},
      {"prompt arguments that are no object", "prompts/get",
       R"({"name":"continue_on","arguments":["x"]})",
       "error -32602: Invalid params: prompts/get takes a prompt name and optionally an "
       "arguments object"},
      {"a resource", "resources/read", R"({"uri":"logseq://guide"})", "the guide"},
      {"an unknown resource", "resources/read", R"({"uri":"logseq:guide"})",
       "error -32002: Unknown resource \"logseq:guide\". Available: logseq://guide, "
       "logseq://page/{name}."},
      {"a resource without a uri", "resources/read", R"({"url":"logseq://guide"})",
       "error -32602: Invalid params: resources/read takes the uri of a resource"},
      {"a uri that is no text", "resources/read", R"({"uri":7})",
       "error -32602: Invalid params: resources/read takes the uri of a resource"},
      {"ping is the session's", "ping", "null", "none"},
      {"so is completion", "completion/complete", "{}", "none"},
      {"and subscribing", "resources/subscribe", R"({"uri":"logseq://guide"})", "none"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    // A new server for each case keeps one request from influencing the next.
    LogseqServer server = unreachable_server();
    const mcp::Reply reply =
        testing::run(server.handle_request(c.method, *json::parse(c.params, 64)));
    // This value stays when the reply is empty, which is how the server leaves a method to the
    // session.
    std::string got = "none";
    if (reply && reply->ok()) got = json::write(reply->value());
    // Whole texts are the prompts' and resources' own tests; here the route is what counts.
    if (got.find("the work week starting Monday 2025-01-06, through 2025-01-08.") !=
        std::string::npos) {
      got = "weekly 2025-01-06 to 2025-01-08";
    }
    if (got.starts_with(R"({"contents":[{"uri":"logseq://guide","mimeType":"text/markdown")")) {
      got = "the guide";
    }
    // Just the code and message are compared. The data that an unknown resource carries does not
    // appear in the expected text.
    if (reply && !reply->ok()) {
      got = "error " + std::to_string(reply->error().code) + ": " + reply->error().message;
    }
    EXPECT_EQ(got, c.reply);
  });
}

TEST(LogseqServer, ListsWholeWithNoCursorWhateverTheRequestCarries) {
  struct Case {
    const char* name;
    const char* method;
    const char* member;
    std::size_t size;
  };
  const Case cases[] = {
      {"every tool of the table", "tools/list", "tools", tools::list().size()},
      {"five prompts", "prompts/list", "prompts", 5},
      {"the guide", "resources/list", "resources", 1},
      {"the page template", "resources/templates/list", "resourceTemplates", 1},
  };
  testing::for_each_case(cases, [](const Case& c) {
    LogseqServer server = unreachable_server();
    // Absent params, an empty object and a cursor must all give the same whole list.
    for (const char* params : {"null", "{}", R"({"cursor":"abc"})"}) {
      SCOPED_TRACE(params);
      const mcp::Reply reply =
          testing::run(server.handle_request(c.method, *json::parse(params, 64)));
      // The reply is dereferenced below, so it must exist and be a success. The assertion leaves
      // the lambda, which ends this case and not the whole test.
      ASSERT_TRUE(reply && reply->ok());
      const json::object& result = reply->value().as_object();
      // A single member means that the reply has no cursor for a next page beside the list.
      EXPECT_EQ(result.size(), 1u);
      EXPECT_EQ(result.at(c.member).as_array().size(), c.size);
    }
  });
}

}  // namespace
}  // namespace quillmap::server
