// The Logseq a test talks to: a stand-in started on a free port with a fresh token and the
// sample graph (or another graph folder), or the real Logseq named by QUILLMAP_TEST_LOGSEQ_URL
// and QUILLMAP_TEST_LOGSEQ_TOKEN. Either way a temporary configuration file for quillmap names
// it. The stand-in is stopped when the Standin is destroyed, and dies by itself when the test
// process does (its standard input closes).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"

namespace quillmap::testing {

struct StandinOptions {
  /// The graph folder; empty for the sample graph (tests/fixtures/sample).
  std::string graph;
  /// More command-line options, such as fault options or "--spelling", "alt".
  std::vector<std::string> args;
  /// The configuration file's timeoutMs.
  std::uint64_t timeout_ms = 10000;
};

/// One HTTP answer of the stand-in.
struct HttpAnswer {
  unsigned status = 0;
  std::string body;
};

class Standin {
 public:
  /// Starts the stand-in and waits for its ready line, or takes the real Logseq from the
  /// environment; writes the configuration file. The error says what went wrong, with what the
  /// stand-in wrote to standard error.
  static Result<std::unique_ptr<Standin>, std::string> start(StandinOptions options = {});

  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;
  /// Stops the stand-in (SIGTERM, then SIGKILL after five seconds) and removes the configuration.
  ~Standin();

  /// The API base URL (without "/api"), such as http://127.0.0.1:40123.
  const std::string& url() const { return url_; }
  const std::string& token() const { return token_; }
  /// The configuration file: {"apiUrl", "authToken", "timeoutMs"}.
  const std::string& config_path() const { return config_path_; }
  bool is_real_logseq() const { return pid_ <= 0; }
  /// The stand-in's process id (0 for a real Logseq).
  pid_t pid() const { return pid_; }

  /// One POST with the bearer token, such as post("/api", R"({"method": ..., "args": [...]})").
  Result<HttpAnswer, std::string> post(std::string_view path, std::string_view body) const;

  // Control of the stand-in. Against a real Logseq each of these skips the calling test (test
  // bodies that use them start with QM_REQUIRE_STANDIN so that they stop at once); a refused
  // control request is a test failure.

  /// Sets a fault, a JSON object such as {"method": "logseq.Editor.getPage", "answer": "null"}
  /// (the members are described in standin/src/standin/faults.cljs).
  void set_fault(const json::value& fault);
  void clear_faults();
  /// The API requests received since the last call (each {method, args, headers, status,
  /// answerMs}); taking them clears the record.
  json::array requests();
  /// "logseq" (id, journal?) or "alt" (db/id, journal): the keys of Datalog answers.
  void set_spelling(std::string_view spelling);
  /// What is current in the app: {currentPage, currentBlock, selectedBlocks}.
  void set_current(const json::value& current);

 private:
  Standin() = default;
  bool control(std::string_view action, json::object members, json::value* answer = nullptr);

  pid_t pid_ = 0;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string url_;
  std::string token_;
  std::string config_path_;
};

/// A fixture whose tests share one stand-in, started once before the suite's first test.
class StandinSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  static Standin& standin() { return *shared_; }

 private:
  static std::unique_ptr<Standin> shared_;
  static std::string start_error_;
};

}  // namespace quillmap::testing

/// Skips the rest of the test when it runs against a real Logseq, which has no faults and no
/// record of requests.
#define QM_REQUIRE_STANDIN(standin) \
  if ((standin).is_real_logseq()) GTEST_SKIP() << "needs the Logseq stand-in"
