#include "server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/run.hpp"
#include "support/table.hpp"

namespace quillmap::server {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::system_clock;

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

LogseqServer unreachable_server() {
  // Nothing listens on port 1: no case below may reach Logseq.
  return LogseqServer(client::LogseqClient(config::Config{"http://127.0.0.1:1", "t", 1000, {}}),
                      true);
}

TEST(LogseqServer, TellsItsNameVersionThreeEmptyCapabilitiesAndTheInstructions) {
  const mcp::InitializeInfo info = unreachable_server().get_info();
  EXPECT_EQ(info.name, "quillmap");
  EXPECT_EQ(info.version, "2.0.1");
  EXPECT_EQ(json::write(info.capabilities), R"({"prompts":{},"resources":{},"tools":{}})");
  EXPECT_EQ(info.instructions, INSTRUCTIONS);
  EXPECT_EQ(INSTRUCTIONS.size(), 1142u);
  EXPECT_EQ(INSTRUCTIONS.substr(0, 59),
            "Read-only access to a LogSeq graph. Nothing here edits it.\n");
  EXPECT_NE(INSTRUCTIONS.back(), '\n');
}

TEST(LogseqServer, AnswersTheToolMethodsAndLeavesEveryOtherToTheSession) {
  struct Case {
    const char* name;
    const char* method;
    const char* params;
    const char* reply;  // the result, "error <code>: <message>", or "none"
  };
  const Case cases[] = {
      {"an unknown tool is an error result", "tools/call", R"({"name":"logseq_get_pages"})",
       R"({"content":[{"type":"text","text":"{\"error\":\"Unknown tool: logseq_get_pages\"}"}],"isError":true})"},
      {"null arguments count as none", "tools/call",
       R"({"name":"logseq_check_links","arguments":null})",
       R"({"content":[{"type":"text","text":"{\"error\":\"Invalid parameter 'before': missing\\n\\nExpected: a string (required)\\nExample: before: \\\"...\\\"\"}"}],"isError":true})"},
      {"a tool this build lacks says so", "tools/call",
       R"({"name":"logseq_explore_timeline","arguments":{}})",
       R"({"content":[{"type":"text","text":"{\"error\":\"logseq_explore_timeline is not available in this build of quillmap.\"}"}],"isError":true})"},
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
      {"prompts are not served yet", "prompts/list", "null", "none"},
      {"nor resources", "resources/read", R"({"uri":"logseq://guide"})", "none"},
      {"ping is the session's", "ping", "null", "none"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    LogseqServer server = unreachable_server();
    const mcp::Reply reply =
        testing::run(server.handle_request(c.method, *json::parse(c.params, 64)));
    std::string got = "none";
    if (reply && reply->ok()) got = json::write(reply->value());
    if (reply && !reply->ok()) {
      got = "error " + std::to_string(reply->error().code) + ": " + reply->error().message;
    }
    EXPECT_EQ(got, c.reply);
  });
}

TEST(LogseqServer, ListsTheTenToolsWithNoCursorWhateverTheRequestCarries) {
  LogseqServer server = unreachable_server();
  for (const char* params : {"null", R"({"cursor":"abc"})"}) {
    const mcp::Reply reply =
        testing::run(server.handle_request("tools/list", *json::parse(params, 64)));
    ASSERT_TRUE(reply && reply->ok());
    const json::object& result = reply->value().as_object();
    EXPECT_EQ(result.size(), 1u);
    EXPECT_EQ(result.at("tools").as_array().size(), 10u);
  }
}

}  // namespace
}  // namespace quillmap::server
