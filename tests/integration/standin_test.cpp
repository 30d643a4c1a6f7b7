// The GoogleTest helper around the Logseq stand-in: it starts the stand-in, writes the
// configuration file, passes control requests and stops the stand-in again.
#include "support/standin.hpp"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json.hpp"

namespace quillmap::testing {
namespace {

class StandinHelperTest : public StandinSuite {};

// GoogleTest's ASSERT macros return without a value and so cannot be used in a function that
// returns one; a text that does not parse is recorded as a failure and read as null.
json::value parse_json(const std::string& text) {
  auto parsed = json::parse(text, 64);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed).value() : json::value();
}

TEST_F(StandinHelperTest, WritesAConfigurationNamingTheStandin) {
  std::ifstream in(standin().config_path());
  std::stringstream text;
  text << in.rdbuf();
  const auto config = parse_json(text.str());
  EXPECT_EQ(config.at("apiUrl").as_string(), standin().url());
  EXPECT_EQ(config.at("authToken").as_string(), standin().token());
  // The parser holds a small positive number as signed, so it is converted; asking for it directly
  // as unsigned would throw.
  EXPECT_EQ(config.at("timeoutMs").to_number<std::uint64_t>(), 10000u);
  QM_REQUIRE_STANDIN(standin());
  EXPECT_EQ(standin().token().size(), 32u);
  // Searching from position 0 only makes this a test of the prefix. The port after it is left
  // open, as it can differ from run to run.
  EXPECT_EQ(standin().url().rfind("http://127.0.0.1:", 0), 0u) << standin().url();
}

TEST_F(StandinHelperTest, AnswersFromTheSampleGraphAndRecordsTheRequest) {
  QM_REQUIRE_STANDIN(standin());
  // Empties the record, so the one request below is counted alone.
  standin().requests();
  const auto answer =
      standin().post("/api", R"({"method":"logseq.App.getCurrentGraph","args":[]})");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 200u);
  EXPECT_EQ(answer->body,
            R"({"url":"logseq_local_/graphs/sample","name":"sample","path":"/graphs/sample"})");

  const auto records = standin().requests();
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records[0].as_object();
  EXPECT_EQ(record.at("method").as_string(), "logseq.App.getCurrentGraph");
  EXPECT_EQ(json::write(record.at("args")), "[]");
  // The header is searched for because its position does not matter here. Names are compared by
  // exact case: this helper sends "Authorization", while the client sends it in lower case.
  bool saw_token = false;
  for (const auto& header : record.at("headers").as_array()) {
    const auto& pair = header.as_array();
    if (pair[0].as_string() == "Authorization") {
      saw_token = pair[1].as_string() == "Bearer " + standin().token();
    }
  }
  EXPECT_TRUE(saw_token) << json::write(record.at("headers"));
  // The call above already took the record, so a second one finds nothing.
  EXPECT_TRUE(standin().requests().empty());
}

TEST_F(StandinHelperTest, SetsAndClearsFaults) {
  QM_REQUIRE_STANDIN(standin());
  const auto body = R"({"method":"logseq.Editor.getPage","args":["Tasks"]})";
  // The fault names the method it applies to, the same one that `body` calls.
  standin().set_fault(
      parse_json(R"({"method":"logseq.Editor.getPage","answer":"status","status":503})"));
  EXPECT_EQ(standin().post("/api", body)->status, 503u);
  standin().set_spelling("alt");
  standin().clear_faults();
  // The spelling is back to "logseq" before the next request, so the answer is read by its usual
  // keys.
  standin().set_spelling("logseq");
  const auto answer = standin().post("/api", body);
  EXPECT_EQ(answer->status, 200u);
  EXPECT_EQ(parse_json(answer->body).at("name").as_string(), "tasks");
}

TEST(StandinPerTest, StartsAnotherGraphWithOptionsAndStopsItsProcess) {
  const auto dir = std::filesystem::temp_directory_path() / "quillmap-standin-test-graph";
  // The folder has a fixed name, and a run that stopped early may have left it behind with other
  // pages.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "pages");
  std::ofstream(dir / "pages" / "Only Page.md") << "- the one block\n";

  auto started = Standin::start({.graph = dir.string(), .args = {"--null"}, .timeout_ms = 250});
  ASSERT_TRUE(started.ok()) << started.error();
  auto standin = std::move(started).value();
  QM_REQUIRE_STANDIN(*standin);
  const pid_t pid = standin->pid();
  const auto config_path = standin->config_path();
  EXPECT_EQ(
      standin->post("/api", R"({"method":"logseq.Editor.getPage","args":["only page"]})")->body,
      "null");
  // The --null option acts like a fault set from the start: the page is answered as null until
  // this call, and then as itself.
  standin->clear_faults();
  EXPECT_EQ(
      parse_json(
          standin->post("/api", R"({"method":"logseq.Editor.getPage","args":["only page"]})")->body)
          .at("originalName")
          .as_string(),
      "Only Page");

  standin.reset();
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for still counts as existing, so ESRCH shows that it was both stopped and reaped.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(std::filesystem::exists(config_path));
  std::filesystem::remove_all(dir);
}

TEST(StandinPerTest, ReportsAGraphItCannotLoad) {
  auto started = Standin::start({.graph = "/nonexistent/graph", .args = {}, .timeout_ms = 10000});
  if (started.ok()) QM_REQUIRE_STANDIN(*started.value());
  ASSERT_FALSE(started.ok());
  // Only part of the message is compared, so other text may stand around it.
  EXPECT_NE(started.error().find("graph folder not found: /nonexistent/graph"), std::string::npos)
      << started.error();
}

}  // namespace
}  // namespace quillmap::testing
