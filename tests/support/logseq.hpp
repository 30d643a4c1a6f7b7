// What a test of asynchronous Logseq calls needs: the API client of its Logseq (the stand-in or
// the real one), running one coroutine to its end (support/run.hpp), and a suite sharing one
// stand-in on a graph folder other than the sample graph.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "client.hpp"
#include "config.hpp"
#include "support/run.hpp"
#include "support/standin.hpp"

namespace quillmap::testing {

/// A client of the stand-in, with its time-out.
inline client::LogseqClient client_for(const Standin& standin, std::uint64_t timeout_ms = 10000) {
  return client::LogseqClient(
      config::Config{standin.url(), standin.token(), timeout_ms, std::nullopt});
}

/// A fixture whose tests share one stand-in on the graph folder `kGraph` (a path from the
/// source tree's root), started before the suite's first test.
template <const char* kGraph>
class GraphSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    StandinOptions options;
    options.graph = std::string(QUILLMAP_SOURCE_DIR "/") + kGraph;
    auto started = Standin::start(std::move(options));
    if (started.ok()) {
      shared_ = std::move(started).value();
    } else {
      start_error_ = started.error();
    }
  }
  static void TearDownTestSuite() { shared_.reset(); }

 protected:
  void SetUp() override {
    ASSERT_NE(shared_, nullptr) << start_error_;
    if (shared_->is_real_logseq()) GTEST_SKIP() << "needs the stand-in, which loads this graph";
  }
  static Standin& standin() { return *shared_; }

 private:
  static inline std::unique_ptr<Standin> shared_;
  static inline std::string start_error_;
};

}  // namespace quillmap::testing
