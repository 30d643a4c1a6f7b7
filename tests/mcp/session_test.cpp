/*
 * Runs whole protocol sessions in memory and compares the lines they write. run() queues the input
 * and an end marker, starts a coroutine that does the handshake and then serves, and drives it on
 * one io_context until no work is left. FakeHandler supplies an immediate, a failing and a delayed
 * method, so the tests can tell the session's own answers from the handler's and control which
 * request finishes first. Serving starts only after a successful handshake; a failed one leaves
 * its error text in the Outcome.
 */
#include "mcp/session.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <set>

#include "support/table.hpp"

namespace quillmap::mcp {
namespace {

namespace asio = boost::asio;

// Methods are picked by name: "echo" returns its params, "fail" an error, and "slow" waits for
// params.ms milliseconds, which the caller must supply. For other names the empty reply makes the
// session answer "Method not found".
class FakeHandler : public Handler {
 public:
  InitializeInfo get_info() const override {
    return {"quillmap", "2.0.1", json::object{{"tools", json::object{}}}, "Read-only."};
  }
  asio::awaitable<Reply> handle_request(std::string method, json::value params) override {
    if (method == "echo") co_return Reply(Result<json::value, ErrorData>(params));
    if (method == "fail") co_return Reply(err(ErrorData{-32602, "bad arguments", std::nullopt}));
    if (method == "slow") {
      asio::steady_timer timer(co_await asio::this_coro::executor);
      timer.expires_after(std::chrono::milliseconds(params.at("ms").to_number<int>()));
      // as_tuple returns the timer's error as a value instead of throwing. It isn't looked at, so
      // a wait cut short would also lead to "slept"; holding that answer back is the session's
      // part.
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      co_return Reply(Result<json::value, ErrorData>(json::value("slept")));
    }
    co_return std::nullopt;
  }
};

struct Outcome {
  std::string handshake_error;  // empty when the handshake succeeded
  std::vector<std::string> lines;
};

// Stands in the input for a line that the reader found longer than the limit.
const std::string kOversized = "<a line over the limit>";

// Runs a whole session over the given input lines (the input then ends).
Outcome run(const std::vector<std::string>& input) {
  asio::io_context io;
  // Room for every line plus the end marker. The pushes below run on this thread before io.run(),
  // when nothing takes events yet, so a push into a full queue would wait forever.
  Input channel(io.get_executor(), input.size() + 1);
  for (const std::string& line : input) {
    EXPECT_TRUE(channel.queue()->push(line == kOversized ? InputEvent{OversizedLine{}}
                                                         : InputEvent{InputLine{line}}));
  }
  EXPECT_TRUE(channel.queue()->push(EndOfInput{}));
  Outcome outcome;
  FakeHandler handler;
  Session session(io.get_executor(), handler, [&](std::string line, std::function<void()> done) {
    outcome.lines.push_back(std::move(line));
    // Posted rather than called, so that done runs later from the io_context and not inside the
    // session's own call to the writer.
    asio::post(io, std::move(done));
  });
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto handshake = co_await session.handshake(channel);
        if (!handshake.ok()) {
          outcome.handshake_error = handshake.error().text;
          co_return;
        }
        co_await session.serve(channel);
      },
      asio::detached);
  // Returns once no work is left, so answers to delayed requests are in the outcome too. The
  // coroutine refers to this function's locals, which is why it has to be finished before they go.
  io.run();
  return outcome;
}

const std::string kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
// Repeats what FakeHandler::get_info() returns, along with the protocol version asked for in
// kInit. Lines are compared as whole strings, so the order of members matters as well.
const std::string kInitAnswer =
    R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-06-18","capabilities":)"
    R"({"tools":{}},"serverInfo":{"name":"quillmap","version":"2.0.1"},"instructions":"Read-only."}})";

// The id is null because an OversizedLine event carries no text to take one from. The limit in the
// message is 16 * 1024 * 1024 bytes.
const std::string kOversizedAnswer =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: the line is )"
    R"(longer than 16777216 bytes"}})";

// The version is inserted as raw JSON, so the caller includes the quotes, as in "\"2025-06-18\"".
std::string init_with_version(const std::string& version) {
  return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":)" + version +
         R"(,"capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

// A supported version is answered with itself, and an unknown one with the newest, so 1999-01-01
// gets 2025-11-25 rather than an error.
TEST(Session, NegotiatesTheProtocolVersion) {
  struct Case {
    const char* name;
    std::string requested;
    std::string answered;
  };
  const Case cases[] = {
      {"newest", "\"2025-11-25\"", "2025-11-25"},
      {"2025-06-18", "\"2025-06-18\"", "2025-06-18"},
      {"2025-03-26", "\"2025-03-26\"", "2025-03-26"},
      {"oldest", "\"2024-11-05\"", "2024-11-05"},
      {"unknown", "\"1999-01-01\"", "2025-11-25"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Outcome o = run({init_with_version(c.requested)});
    ASSERT_EQ(o.handshake_error, "");
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_NE(o.lines[0].find("\"protocolVersion\":\"" + c.answered + "\""), std::string::npos)
        << o.lines[0];
  });
}

// Some input ends the handshake: another request, which is first answered with an error, or a
// notification or an initialize without an id, which get no line. After "request first" the valid
// kInit is left unanswered. Other input is answered and the handshake waits on: a ping, unparsable
// text, a line over the limit, or bad initialize params.
TEST(Session, HandshakeFailsWhenInputEndsOrAnotherMessageComesFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::string error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"input closed", {}, "the input closed before the client sent initialize", {}},
      {"request first",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", kInit},
       "the client sent tools/list before initialize",
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: the server is not initialized"}})"}},
      {"notification first",
       {R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
       "the client sent notifications/initialized before initialize",
       {}},
      {"initialize without an id",
       {R"({"jsonrpc":"2.0","method":"initialize","params":{}})"},
       "the client sent initialize without an id, so it can't be answered",
       {}},
      {"garbage then closed",
       {"not json"},
       "the input closed before the client sent initialize",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: syntax error"}})"}},
      {"ping is answered before initialize",
       {R"({"jsonrpc":"2.0","id":"p","method":"ping"})", kInit},
       "",
       {R"({"jsonrpc":"2.0","id":"p","result":{}})", kInitAnswer}},
      {"a line over the limit is answered and the handshake waits on",
       {kOversized, kInit},
       "",
       {kOversizedAnswer, kInitAnswer}},
      {"bad initialize params then a good one",
       {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})", kInit},
       "",
       {R"({"jsonrpc":"2.0","id":0,"error":{"code":-32602,"message":"Invalid params: initialize takes protocolVersion, capabilities and clientInfo with its name and version"}})",
        kInitAnswer}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Outcome o = run(c.input);
    EXPECT_EQ(o.handshake_error, c.error);
    EXPECT_EQ(o.lines, c.lines);
  });
}

// Each row's line goes between a handshake and a final ping. The ping's answer shows that the
// session survived the line, and comparing the full list shows that notifications and client
// answers produce no output.
TEST(Session, AnswersEveryLineAndCarriesOn) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> answers;
  };
  // An error carries the request's id where that is a string or a number, and null otherwise. Lone
  // surrogate escapes come back as U+FFFD, the bytes EF BF BD. A batch gets one array, in which
  // the error for the invalid item 5 precedes the ping's result although the ping came first; a
  // batch of notifications alone gets no line.
  const Case cases[] = {
      {"ping",
       R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
       {R"({"jsonrpc":"2.0","id":7,"result":{}})"}},
      {"handler result",
       R"({"jsonrpc":"2.0","id":"a","method":"echo","params":{"x":[1,2]}})",
       {R"({"jsonrpc":"2.0","id":"a","result":{"x":[1,2]}})"}},
      {"handler error",
       R"({"jsonrpc":"2.0","id":1,"method":"fail"})",
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"bad arguments"}})"}},
      {"lone surrogate escapes, as JavaScript writes a cut emoji",
       R"({"jsonrpc":"2.0","id":77,"method":"echo","params":{"text":"\ud83d","\udc00":1}})",
       {"{\"jsonrpc\":\"2.0\",\"id\":77,\"result\":{\"text\":\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\":1}"
        "}"}},
      {"unknown method",
       R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})"}},
      {"not json",
       "{\"jsonrpc\":",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: incomplete JSON"}})"}},
      {"not an object",
       "42",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: not an object"}})"}},
      {"wrong version",
       R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
       {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid Request: \"jsonrpc\" must be \"2.0\""}})"}},
      {"method not a string",
       R"({"jsonrpc":"2.0","id":3,"method":5})",
       {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid Request: \"method\" must be a string"}})"}},
      {"id an object",
       R"({"jsonrpc":"2.0","id":{},"method":"ping"})",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: \"id\" must be a string or a number"}})"}},
      {"params a string",
       R"({"jsonrpc":"2.0","id":4,"method":"echo","params":"x"})",
       {R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request: \"params\" must be an object or an array"}})"}},
      {"second initialize",
       kInit,
       {R"({"jsonrpc":"2.0","id":0,"error":{"code":-32600,"message":"Invalid Request: the server is already initialized"}})"}},
      {"unknown notification", R"({"jsonrpc":"2.0","method":"notifications/whatever"})", {}},
      {"client answer", R"({"jsonrpc":"2.0","id":9,"result":{}})", {}},
      {"empty batch",
       "[]",
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: empty batch"}})"}},
      {"batch",
       R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"x"},5])",
       {R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: not an object"}},{"jsonrpc":"2.0","id":1,"result":{}}])"}},
      {"batch of notifications", R"([{"jsonrpc":"2.0","method":"x"}])", {}},
      {"line over the limit", kOversized, {kOversizedAnswer}},
      {"too deep",
       std::string(300, '[') + std::string(300, ']'),
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: too deep"}})"}},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string after = R"({"jsonrpc":"2.0","id":"after","method":"ping"})";
    Outcome o = run({kInit, c.line, after});
    ASSERT_EQ(o.handshake_error, "");
    std::vector<std::string> expected = {kInitAnswer};
    expected.insert(expected.end(), c.answers.begin(), c.answers.end());
    expected.push_back(R"({"jsonrpc":"2.0","id":"after","result":{}})");
    EXPECT_EQ(o.lines, expected);
  });
}

// The echo sent second is answered first, so a waiting request doesn't hold up later ones. The
// input has ended well before the 50 ms are over, yet request 1 still gets its answer.
TEST(Session, AnswersInTheOrderRequestsFinish) {
  Outcome o = run({kInit, R"({"jsonrpc":"2.0","id":1,"method":"slow","params":{"ms":50}})",
                   R"({"jsonrpc":"2.0","id":2,"method":"echo","params":{}})"});
  EXPECT_EQ(o.lines, (std::vector<std::string>{
                         kInitAnswer,
                         R"({"jsonrpc":"2.0","id":2,"result":{}})",
                         R"({"jsonrpc":"2.0","id":1,"result":"slept"})",
                     }));
}

// The wait is ten minutes and io.run() returns only when no work is left, so a cancellation that
// merely hid the answer would keep the test running that long. The ping shows that the session
// goes on.
TEST(Session, CancelledRequestStopsAndGetsNoAnswer) {
  Outcome o =
      run({kInit, R"({"jsonrpc":"2.0","id":3,"method":"slow","params":{"ms":600000}})",
           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
           R"({"jsonrpc":"2.0","id":4,"method":"ping"})"});
  EXPECT_EQ(o.lines,
            (std::vector<std::string>{kInitAnswer, R"({"jsonrpc":"2.0","id":4,"result":{}})"}));
}

// Delays of 0 to 6 ms mix up the order of completion, so the answers are compared as a set.
// Request 0 also reuses the id of kInit, which has been answered by then.
TEST(Session, ManyInterleavedRequestsAreAllAnswered) {
  std::vector<std::string> input = {kInit};
  for (int i = 0; i < 300; ++i) {
    input.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                    R"(,"method":"slow","params":{"ms":)" + std::to_string(i % 7) + "}}");
  }
  Outcome o = run(input);
  // One handshake answer plus 300 replies. Together with finding each of the 300 distinct ids
  // below, this count rules out duplicates and stray lines; it also has to hold before begin() + 1
  // skips the handshake answer.
  ASSERT_EQ(o.lines.size(), 301u);
  std::set<std::string> answered(o.lines.begin() + 1, o.lines.end());
  for (int i = 0; i < 300; ++i) {
    EXPECT_TRUE(
        answered.count(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"result":"slept"})"));
  }
}

}  // namespace
}  // namespace quillmap::mcp
