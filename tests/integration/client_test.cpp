// The API client against the Logseq stand-in: the request as a real HTTP server receives it,
// Datalog inputs read and run by real datascript, every failure the stand-in can play, and many
// calls at once.
#include "client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "support/logseq.hpp"
#include "support/raw_http_peer.hpp"
#include "support/standin.hpp"
#include "support/table.hpp"

namespace quillmap::client {
namespace {

namespace asio = boost::asio;
using CallResult = Result<json::value, LogseqError>;

// Deep enough for a fault whose body nests beyond what the client reads.
json::value parse(std::string_view text) {
  // The extra two levels count the nesting past the limit: the "one level deeper" case has a body
  // of kMaxAnswerDepth + 1 arrays, and the fault object around it adds one more, so the fault's
  // own text nests kMaxAnswerDepth + 2 deep. With less room the test could not read its own fault.
  return json::parse(text, kMaxAnswerDepth + 2).value();
}

// Runs `n` calls at once on a fresh I/O context until every one has finished.
template <class MakeCall>
std::vector<CallResult> run_all(std::size_t n, MakeCall make_call) {
  // A new context for each batch, as a context whose run() has ended would need a restart before
  // it ran more work.
  asio::io_context io;
  // Sized before the first call starts, so the slots never move while coroutines write to them.
  // They are optional because they fill in the order calls finish, not in the order of `i`.
  std::vector<std::optional<CallResult>> results(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Nothing runs until io.run() below, when the loop is long over, so `i` is captured by value;
    // by reference each coroutine would write to the wrong slot. `results` and `make_call` may be
    // references because this function outlives the run.
    asio::co_spawn(
        io, [&, i]() -> asio::awaitable<void> { results[i].emplace(co_await make_call(i)); },
        [](std::exception_ptr e) {
          // Thrown from the completion handler, the exception leaves through io.run() and fails
          // the test at its cause, instead of later as an empty slot.
          if (e) std::rethrow_exception(e);
        });
  }
  // One thread drives all the calls, which take turns where they suspend, so writing the results
  // needs no lock. It returns once no call has work left.
  io.run();
  std::vector<CallResult> out;
  // Hands the results back by index: out[i] is the answer to make_call(i), whichever call finished
  // first.
  for (auto& r : results) out.push_back(std::move(r).value());
  return out;
}

std::string outcome(const CallResult& r) {
  // One string for success and failure lets a case table hold both kinds side by side. An answer
  // of JSON null gives "null", while an error gives its message.
  return r.ok() ? json::write(r.value()) : r.error().text();
}

class ClientAgainstStandin : public testing::StandinSuite {
 protected:
  // The default leaves ample time for ordinary calls; the failure table passes 500 ms so that its
  // slow answers run into the limit.
  LogseqClient client(std::uint64_t timeout_ms = 10000) const {
    return testing::client_for(standin(), timeout_ms);
  }

  std::string query(std::string text, std::vector<edn::DatalogInput> inputs) const {
    const LogseqClient c = client();
    // The lambda borrows `text`, `inputs` and `c`, which is sound because run_all returns only
    // after the call has ended. A failed query comes back as its error text, so a mismatch in a
    // test prints the reason.
    return outcome(run_all(1, [&](std::size_t) { return c.datascript_query(text, inputs); })[0]);
  }
};

TEST_F(ClientAgainstStandin, SendsExactlyThePostTheApiExpects) {
  QM_REQUIRE_STANDIN(standin());
  // Reading the record also empties it, so the single record expected below can only be this
  // test's call.
  standin().requests();
  const LogseqClient c = client();
  json::array args = {"Project Atlas", parse(R"({"b":1,"a":[true,null,"\u00e9"]})")};
  const auto result =
      run_all(1, [&](std::size_t) { return c.request("logseq.Editor.getPage", args); })[0];
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->at("originalName").as_string(), "Project Atlas");

  const json::array records = standin().requests();
  ASSERT_EQ(records.size(), 1u);
  const json::object& record = records[0].as_object();
  EXPECT_EQ(record.at("method").as_string(), "logseq.Editor.getPage");
  EXPECT_EQ(json::write(record.at("args")), R"(["Project Atlas",{"b":1,"a":[true,null,"é"]}])");
  // Spelled out here because the Content-Length header is checked against its size in bytes: 88,
  // with é counting as two.
  const std::string body =
      R"({"method":"logseq.Editor.getPage","args":["Project Atlas",{"b":1,"a":[true,null,"é"]}]})";
  // The last colon is the one before the port; the scheme has a colon too.
  const std::string port = standin().url().substr(standin().url().rfind(':') + 1);
  // The whole list is compared, so a header added, moved or spelled in another case fails the
  // test.
  EXPECT_EQ(json::write(record.at("headers")),
            R"([["Host","127.0.0.1:)" + port + R"("],["authorization","Bearer )" +
                standin().token() +
                R"("],["content-type","application/json"],["Content-Length",")" +
                std::to_string(body.size()) + R"("]])");
}

TEST_F(ClientAgainstStandin, DatalogInputsOfEveryKindReachDatascript) {
  // The id of the "tasks" page is asked for, not written as a number, since it is the database
  // that assigns it. The entity id and the written-in id cases below both use it.
  const auto id_rows = parse(query(R"([:find ?p :in $ ?n :where [?p :block/name ?n]])",
                                   {{edn::DatalogInput::Name{"tasks"}}}));
  ASSERT_TRUE(id_rows.is_array() && !id_rows.as_array().empty()) << json::write(id_rows);
  const std::int64_t tasks_id = id_rows.as_array()[0].as_array()[0].to_number<std::int64_t>();

  struct Case {
    const char* name;
    std::string query;
    std::vector<edn::DatalogInput> inputs;
    std::string expected;
  };
  // Looks a page up by its original name and returns its stored lower-case name, so the special
  // characters must survive both in the input and in the answer: Quote "Marks" finds quote
  // "marks".
  const std::string by_original =
      R"([:find ?n :in $ ?t :where [?p :block/original-name ?t] [?p :block/name ?n]])";
  // Each case binds one kind of input, and the last two bind none and write their values into the
  // query. In "texts" the unknown name simply adds no row, and an empty list gives an empty
  // answer, not an error. The upper-case A in the uuid must still find the block stored with a
  // lower-case one.
  const Case cases[] = {
      {"text with double quotes",
       by_original,
       {{edn::DatalogInput::Text{"Quote \"Marks\""}}},
       R"([["quote \"marks\""]])"},
      {"text with a backslash",
       by_original,
       {{edn::DatalogInput::Text{"Back\\slash"}}},
       R"([["back\\slash"]])"},
      {"text with accents",
       by_original,
       {{edn::DatalogInput::Text{"Caf\u00e9 Cr\u00e8me"}}},
       "[[\"caf\u00e9 cr\u00e8me\"]]"},
      {"name",
       R"([:find ?o :in $ ?n :where [?p :block/name ?n] [?p :block/original-name ?o]])",
       {{edn::DatalogInput::Name{"project atlas"}}},
       R"([["Project Atlas"]])"},
      {"texts",
       R"([:find ?n :in $ [?n ...] :where [?p :block/name ?n]])",
       {{edn::DatalogInput::Texts{{"nothing by this name", "tasks"}}}},
       R"([["tasks"]])"},
      {"no texts",
       R"([:find ?n :in $ [?n ...] :where [?p :block/name ?n]])",
       {{edn::DatalogInput::Texts{}}},
       "[]"},
      {"journal day",
       R"([:find ?o :in $ ?d :where [?p :block/journal-day ?d] [?p :block/original-name ?o]])",
       {{edn::DatalogInput::JournalDay{*edn::JournalDay::from_ymd(2024, 2, 29)}}},
       R"([["Feb 29th, 2024"]])"},
      {"entity id",
       R"([:find ?n :in $ ?p :where [?p :block/name ?n]])",
       {{edn::DatalogInput::EntityId{tasks_id}}},
       R"([["tasks"]])"},
      {"namespace leaf",
       R"([:find ?n :in $ ?s :where [?p :block/name ?n] [?p :block/namespace] )"
       R"([(clojure.string/ends-with? ?n ?s)]])",
       {{edn::DatalogInput::NamespaceLeaf{"rust"}}},
       R"([["tech/languages/rust"]])"},
      {"ids written into the query",
       "[:find ?n :where " +
           edn::ground_ids(std::vector<std::uint64_t>{static_cast<std::uint64_t>(tasks_id)}, "?p") +
           " [?p :block/name ?n]]",
       {},
       R"([["tasks"]])"},
      {"uuids written into the query",
       "[:find ?c :where " +
           edn::ground_uuids(
               std::vector{*edn::BlockUuid::parse("65A00000-0000-4000-8000-000000000021")}, "?u") +
           " [?b :block/uuid ?u] [?b :block/content ?c]]",
       {},
       R"([["TODO Review the schema\nid:: 65a00000-0000-4000-8000-000000000021"]])"},
  };
  testing::for_each_case(cases,
                         [&](const Case& c) { EXPECT_EQ(query(c.query, c.inputs), c.expected); });
}

TEST_F(ClientAgainstStandin, EveryFailureTheStandinPlays) {
  QM_REQUIRE_STANDIN(standin());
  const std::string url = standin().url();
  const auto connect = [&](std::string error) {
    return LogseqError{LogseqError::Connect{url, std::move(error)}}.text();
  };
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    const char* name;
    std::string fault;
    std::string expected;
  };
  const Case cases[] = {
      {"closed", R"({"answer":"close"})",
       connect("the connection was closed before an answer came")},
      {"401", R"({"answer":"status","status":401,"body":"{\"ok\":1}"})",
       LogseqError{LogseqError::Unauthorized{url}}.text()},
      {"404", R"({"answer":"status","status":404})", "HTTP 404: Not Found"},
      {"599", R"({"answer":"status","status":599})", "HTTP 599: "},
      {"not JSON", R"({"answer":"notJson"})",
       "LogSeq answered logseq.Editor.getPage with a body that is not JSON"},
      {"trailing text", R"({"answer":"notJson","body":"{} x"})",
       "LogSeq answered logseq.Editor.getPage with a body that is not JSON"},
      {"empty body", R"({"answer":"notJson","body":""})",
       "LogSeq answered logseq.Editor.getPage with a body that is not JSON"},
      {"error null", R"({"answer":"error","error":null})", "LogSeq API error: null"},
      {"error object", R"({"answer":"error","error":{"code":"E1","message":"boom"}})",
       R"(LogSeq API error: {"code":"E1","message":"boom"})"},
      {"null", R"({"answer":"null"})", "null"},
      {"deepest read", R"({"answer":"body","body":)" + nested(kMaxAnswerDepth) + "}",
       nested(kMaxAnswerDepth)},
      {"one level deeper", R"({"answer":"body","body":)" + nested(kMaxAnswerDepth + 1) + "}",
       LogseqError{LogseqError::TooDeep{"logseq.Editor.getPage", kMaxAnswerDepth}}.text()},
      {"slow head", R"({"delayMs":1500})", LogseqError{LogseqError::Timeout{url, 500}}.text()},
      {"slow body", R"({"answer":"stall","stallMs":1500})",
       LogseqError{LogseqError::Timeout{url, 500}}.text()},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    // Drops the fault of the case before, so that each case meets its own fault alone.
    standin().clear_faults();
    standin().set_fault(parse(c.fault));
    const LogseqClient c500 = client(500);
    const auto result = run_all(1, [&](std::size_t) {
      return c500.request("logseq.Editor.getPage", json::array{"tasks"});
    })[0];
    EXPECT_EQ(outcome(result), c.expected);
  });
  // Leaves no fault of the table set once the loop is done.
  standin().clear_faults();

  // With nobody listening on the port the system refuses the connection, which is a different path
  // from the "closed" case, where the connection opens and then ends. The method name "m" is
  // arbitrary, as no request gets as far as being sent.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  const LogseqClient refused(config::Config{closed, standin().token(), 1000, std::nullopt});
  const LogseqError refusal{LogseqError::Connect{closed, "Connection refused"}};
  EXPECT_EQ(outcome(run_all(1, [&](std::size_t) { return refused.request("m", {}); })[0]),
            refusal.text());
}

TEST_F(ClientAgainstStandin, ManyCallsAtOnceOnOneClientLoseNothing) {
  const LogseqClient c = client();
  // Lower-case names, because each is compared with the "name" member of its answer.
  const std::vector<std::string> pages = {"tasks", "books", "reading", "project atlas",
                                          "alice martin"};
  // The 200 calls go round the five pages, 40 calls each: call 7 asks for pages[2], "reading".
  // Neighbouring calls ask for different pages, so an answer handed to the wrong one of them shows
  // up as a wrong name.
  constexpr std::size_t kCalls = 200;
  const auto results = run_all(kCalls, [&](std::size_t i) {
    return c.request("logseq.Editor.getPage", json::array{pages[i % pages.size()].c_str()});
  });
  for (std::size_t i = 0; i < kCalls; ++i) {
    // Stops at the first failed call, since the next line reads a value that a failed result does
    // not hold.
    ASSERT_TRUE(results[i].ok()) << i << ": " << results[i].error().text();
    EXPECT_EQ(results[i]->at("name").as_string(), pages[i % pages.size()]) << i;
  }
}

}  // namespace
}  // namespace quillmap::client
