/*
 * Drives the HTTP client against a scripted peer on the loopback address and compares the text of
 * each answer or error. A test makes an io_context, a peer on it that replies from raw bytes, and
 * a client pointed at the peer's address; the calls are spawned on the same context, which runs
 * until the last call finishes and stops it. Client and peer take turns on one thread there, so
 * their counters need no lock. The look-up that hangs is the exception: it blocks the resolver's
 * own thread, so its state is guarded by a mutex.
 */
#include "client.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_build.hpp"
#include "support/raw_http_peer.hpp"
#include "support/run.hpp"
#include "support/table.hpp"

// A name whose look-up hangs until the test lets it end. This executable's getaddrinfo stands in
// front of the C library's (the resolver of the client under test calls it by that name) and
// passes every other name on.
namespace hanging_look_up {
constexpr std::string_view kName = "look-up-hangs.invalid";
std::mutex mutex;
std::condition_variable released;
// The condition of the wait, guarded by the mutex. A release given before the look-up starts to
// wait is not lost, because the wait checks this flag first.
bool let_end = false;
// Set under the mutex once the wait is over, whether the test released it or the 20 seconds ran
// out. A test that finds it still false knows the look-up has not returned.
bool ended = false;
}  // namespace hanging_look_up

// C linkage and the library's own signature are needed for the symbol to take the place of the
// library's. It can run on a resolver's thread, so shared state is touched only under the mutex.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  namespace h = hanging_look_up;
  // The null check must come first: getaddrinfo may be called with a service and no node, and
  // comparing a null pointer with a string_view is undefined.
  if (node != nullptr && node == h::kName) {
    std::unique_lock lock(h::mutex);
    // Bounded, so that a client that waits for the look-up fails the test instead of hanging it.
    h::released.wait_for(lock, std::chrono::seconds(20), [] { return h::let_end; });
    // The wait has taken the mutex again by now, so this write cannot race with the test's read.
    h::ended = true;
    return EAI_NONAME;
  }
  using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT finds the definition after this executable's in the search order; a plain call by
  // name would come back here and recurse without end. The static keeps the pointer after the
  // first look-up, and its initialisation is thread-safe.
  static const auto real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, result);
}

namespace quillmap::client {
namespace {

namespace asio = boost::asio;
using testing::RawHttpPeer;
using CallResult = Result<json::value, LogseqError>;

// The tests search answers and error texts for this value, so it must not occur in them by chance.
constexpr const char* kToken = "sk-secret-token";

// The time-out comes before the token, so a test can shorten it without naming a token. The braces
// below fill the fields by position, in another order than these parameters.
config::Config config_for(std::string url, std::uint64_t timeout_ms = 5000,
                          std::string token = kToken) {
  return config::Config{std::move(url), std::move(token), timeout_ms, std::nullopt};
}

// Runs `n` calls at once on `io` until every one has finished.
template <class MakeCall>
std::vector<CallResult> run_all(asio::io_context& io, std::size_t n, MakeCall make_call) {
  // Each call writes to the slot of its own index, so the results keep the order of the calls
  // whatever order they finish in. The optional marks a slot whose call has not finished.
  std::vector<std::optional<CallResult>> results(n);
  std::size_t left = n;
  for (std::size_t i = 0; i < n; ++i) {
    // Capturing the locals by reference holds because this function stays in run() until the last
    // call is done. The index is copied, since the loop has moved on by the time a coroutine runs.
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> {
          results[i].emplace(co_await make_call(i));
          // A plain counter is enough, as the coroutines run only on the thread inside run(). The
          // last call stops the context, because the peer may still have work pending that would
          // keep run() from returning. With n of 0 nothing would stop it.
          if (--left == 0) io.stop();
        },
        [](std::exception_ptr e) {
          // Rethrowing carries the exception out of run() and fails the test. Swallowed, it would
          // leave the counter above zero and the context unstopped.
          if (e) std::rethrow_exception(e);
        });
  }
  // Tests make several calls on one context, and the call before left it stopped. Without the
  // restart, run() would return at once with the slots still empty.
  io.restart();
  io.run();
  std::vector<CallResult> out;
  // value() throws on an empty slot, so a call that did not finish cannot pass for a result.
  for (auto& r : results) out.push_back(std::move(r).value());
  return out;
}

// One call through run_all. The lambda refers to the method and arguments by reference, which
// holds because run_all returns only after the call is done. The default method shows up in the
// error texts expected below, as in "LogSeq answered m".
CallResult call(asio::io_context& io, const LogseqClient& client, std::string method = "m",
                json::array args = {}) {
  // The result is moved out of the temporary vector before that vector goes at the end of the
  // statement.
  return std::move(run_all(io, 1, [&](std::size_t) { return client.request(method, args); })[0]);
}

// The answer written as compact JSON, or the error's text.
std::string outcome(const CallResult& r) {
  return r.ok() ? json::write(r.value()) : r.error().text();
}

// A list answer longer than many reads of the client, written as the writer writes it, with
// strings and two-byte characters cut across the ends of the reads.
const std::string& large_list() {
  // Built once and kept, since several rows use it and the function hands out a reference.
  static const std::string text = [] {
    std::string out = "[";
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) out += ',';
      // An element grows with its digits: 27 bytes for 0, 35 for 10000, plus a comma between
      // elements. The whole list is 697781 bytes, and its elements do not line up with reads of a
      // fixed size.
      out +=
          "{\"id\":" + std::to_string(i) + ",\"name\":\"page \xC3\xA9 " + std::to_string(i) + "\"}";
    }
    return out + "]";
  }();
  return text;
}

// The body in chunks of 1000 bytes, ended by the last, empty chunk.
std::string chunked(std::string_view body) {
  std::string out;
  // substr cuts the last piece short: 2500 bytes give chunks of 1000, 1000 and 500. An empty body
  // gives no pieces, only the closing chunk.
  for (std::size_t at = 0; at < body.size(); at += 1000) {
    const std::string_view chunk = body.substr(at, 1000);
    char size[16];
    // The chunked coding writes sizes in hexadecimal, so 1000 goes out as 3e8 and 500 as 1f4.
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    out += std::string(size) + "\r\n" + std::string(chunk) + "\r\n";
  }
  // The chunk of size 0 ends the body, and the empty line after it ends the trailer section.
  return out + "0\r\n\r\n";
}

// The expected text is made by the error type itself, so the wording is pinned in DisplayTexts
// alone and a change of wording need not be repeated in the tables below.
std::string connect_text(const std::string& url, const std::string& error) {
  return LogseqError{LogseqError::Connect{url, error}}.text();
}

// Holds the full wording as literals, not built from the code under test. The other tests compare
// against text(), so they would not notice a change in it.
TEST(LogseqError, DisplayTexts) {
  struct Case {
    const char* name;
    LogseqError error;
    std::string expected;
  };
  // The row without a phrase keeps the blank after the colon: "HTTP 599: ". The escaped bytes in
  // the connect text are the UTF-8 form of a right arrow.
  const Case cases[] = {
      {"connect",
       {LogseqError::Connect{"http://127.0.0.1:12315/", "Connection refused"}},
       "Cannot connect to LogSeq at http://127.0.0.1:12315/\n\nError: Connection refused\n\n"
       "Steps to fix:\n1. Start LogSeq desktop application\n2. Enable HTTP API server: Settings "
       "\xE2\x86\x92 Advanced \xE2\x86\x92 Enable HTTP API server\n3. Verify API URL in "
       "~/.quillmap/config.json matches LogSeq's HTTP server port"},
      {"timeout",
       {LogseqError::Timeout{"http://h:1", 30000}},
       "LogSeq at http://h:1 did not respond within 30000ms\n\nSteps to fix:\n1. Check that "
       "LogSeq is not busy (indexing, a stuck window or a very large graph)\n2. Retry the "
       "request\n3. To allow slower calls, raise \"timeoutMs\" in ~/.quillmap/config.json "
       "(default 30000, per API call)"},
      {"unauthorized",
       {LogseqError::Unauthorized{"http://h:1"}},
       "LogSeq at http://h:1 rejected the auth token (HTTP 401)\n\nSteps to fix:\n1. The token "
       "is invalid or has been changed. Regenerate it in LogSeq's API settings\n2. Update "
       "\"authToken\" in ~/.quillmap/config.json\n3. See tests/integration/setup.md for details"},
      {"http", {LogseqError::Http{404, "Not Found"}}, "HTTP 404: Not Found"},
      {"http without phrase", {LogseqError::Http{599, ""}}, "HTTP 599: "},
      {"api", {LogseqError::Api{"boom"}}, "LogSeq API error: boom"},
      {"not json",
       {LogseqError::NotJson{"logseq.Editor.getPage"}},
       "LogSeq answered logseq.Editor.getPage with a body that is not JSON"},
      {"too deep",
       {LogseqError::TooDeep{"logseq.Editor.getPageBlocksTree", 4096}},
       "LogSeq answered logseq.Editor.getPageBlocksTree with JSON nested more than 4096 levels "
       "deep, deeper than this server reads"},
  };
  testing::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.error.text(), c.expected); });
}

TEST(ErrorText, StringsAsTheyAreOtherValuesAsJson) {
  EXPECT_EQ(error_text(json::value("boom")), "boom");
  EXPECT_EQ(error_text(json::value(nullptr)), "null");
  // "b" stands before "a", so a writer that sorted the members would fail here.
  EXPECT_EQ(error_text(json::parse(R"({"b":1,"a":"x"})", 127).value()), R"({"b":1,"a":"x"})");
}

// The peer hands back the raw bytes it received, which lets the test pin the request exactly.
TEST(Request, SendsOnePostWithTheTwoHeadersAndTheBody) {
  asio::io_context io;
  RawHttpPeer peer(io, [](std::size_t, const auto&) {
    return RawHttpPeer::Reply{RawHttpPeer::answer("HTTP/1.1 200 OK", "[]")};
  });
  const LogseqClient client(config_for(peer.url()));
  // Mixes a string, an object with a nested list, and a fraction, so the body shows each kind
  // written compactly and the members in their given order.
  json::array args = {"x", json::parse(R"({"b":1,"a":[true,null]})", 127).value(), 3.5};
  EXPECT_EQ(outcome(call(io, client, "logseq.Editor.getPage", std::move(args))), "[]");

  ASSERT_EQ(peer.requests().size(), 1u);
  // Written by hand instead of with the JSON writer. Its size also gives the expected
  // Content-Length.
  const std::string body =
      R"({"method":"logseq.Editor.getPage","args":["x",{"b":1,"a":[true,null]},3.5]})";
  // The whole head is compared, so an extra header, another order or another letter case in a name
  // fails the test. The port is put in at run time because it comes from the peer.
  EXPECT_EQ(peer.requests()[0].head,
            "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) +
                "\r\nauthorization: Bearer sk-secret-token\r\n"
                "content-type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
  EXPECT_EQ(peer.requests()[0].body, body);
}

TEST(DatascriptQuery, SendsTheQueryAndEachInputAsEdnText) {
  asio::io_context io;
  RawHttpPeer peer(io, [](std::size_t, const auto&) {
    return RawHttpPeer::Reply{RawHttpPeer::answer("HTTP/1.1 200 OK", "[[1]]")};
  });
  const LogseqClient client(config_for(peer.url()));
  // Both calls run at once; only the first has inputs, so the second shows that an empty list adds
  // nothing after the query.
  const auto results = run_all(io, 2, [&](std::size_t i) {
    std::vector<edn::DatalogInput> inputs;
    if (i == 0) {
      // Text becomes an EDN string with its own quotes, which JSON then escapes. The day becomes
      // the number 2024 * 10000 + 1 * 100 + 31 = 20240131, sent as text. Dereferencing from_ymd
      // needs a real date, as this one is.
      inputs = {{edn::DatalogInput::Text{"abc"}},
                {edn::DatalogInput::JournalDay{*edn::JournalDay::from_ymd(2024, 1, 31)}}};
    }
    return client.datascript_query("[:find ?p :in $ ?n ?d]", std::move(inputs));
  });
  EXPECT_EQ(outcome(results[0]), "[[1]]");
  ASSERT_EQ(peer.requests().size(), 2u);
  std::vector<std::string> bodies = {peer.requests()[0].body, peer.requests()[1].body};
  // The two requests may arrive in either order, so they are sorted. The bodies agree up to the
  // end of the query, where a comma meets a closing bracket; the comma sorts first, which puts the
  // body with inputs at index 0.
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies[0], R"({"method":"logseq.DB.datascriptQuery","args":)"
                       R"(["[:find ?p :in $ ?n ?d]","\"abc\"","20240131"]})");
  EXPECT_EQ(bodies[1],
            R"({"method":"logseq.DB.datascriptQuery","args":["[:find ?p :in $ ?n ?d]"]})");
}

TEST(Request, TurnsEachAnswerIntoItsValueOrItsError) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;  // the value as compact JSON, or the error's text
  };
  // Has no line end: the raw rows below add their own, and answer() is given the status line
  // alone.
  const std::string ok = "HTTP/1.1 200 OK";
  const std::string not_json = "LogSeq answered logseq.Editor.getPage with a body that is not JSON";
  // nested(2) is "[[]]". With 4096 and 4097 the rows stand on both sides of the depth limit.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The size rows go just past a limit: 268435457 is 256 MiB plus one byte, and the chunk size
  // 10000001 is the same number in hexadecimal. Both send two bytes of body, so the refusal must
  // come from the declared size. The last row declares one byte more than it sends, so a complete
  // JSON value still counts as cut off.
  const Case cases[] = {
      {"null is a value", RawHttpPeer::answer(ok, "null"), "null"},
      {"error inside a list is a value", RawHttpPeer::answer(ok, R"([{"error":"x"}])"),
       R"([{"error":"x"}])"},
      {"error null", RawHttpPeer::answer(ok, R"({"error":null})"), "LogSeq API error: null"},
      {"error string beside other members", RawHttpPeer::answer(ok, R"({"a":1,"error":"boom"})"),
       "LogSeq API error: boom"},
      {"error object", RawHttpPeer::answer(ok, R"({"error":{"code":1,"msg":"x"}})"),
       R"(LogSeq API error: {"code":1,"msg":"x"})"},
      {"empty body", RawHttpPeer::answer(ok, ""), not_json},
      {"204", "HTTP/1.1 204 No Content\r\n\r\n", not_json},
      {"text after the value", RawHttpPeer::answer(ok, "{} x"), not_json},
      {"white space after the value", RawHttpPeer::answer(ok, "{} \n\r\n\t "), "{}"},
      {"not JSON", RawHttpPeer::answer(ok, "<html>"), not_json},
      {"4096 levels", RawHttpPeer::answer(ok, nested(4096)), nested(4096)},
      {"4097 levels", RawHttpPeer::answer(ok, nested(4097)),
       "LogSeq answered logseq.Editor.getPage with JSON nested more than 4096 levels deep, deeper "
       "than this server reads"},
      {"chunked body",
       ok + "\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n",
       R"({"a":1})"},
      {"401 with a JSON body", RawHttpPeer::answer("HTTP/1.1 401 Unauthorized", "{\"x\":1}"),
       LogseqError{LogseqError::Unauthorized{"URL"}}.text()},
      {"404", RawHttpPeer::answer("HTTP/1.1 404 Not Found", "{}"), "HTTP 404: Not Found"},
      {"599 without a phrase", "HTTP/1.1 599 \r\nContent-Length: 0\r\n\r\n", "HTTP 599: "},
      {"the standard phrase, not the server's", RawHttpPeer::answer("HTTP/1.1 500 Oops", ""),
       "HTTP 500: Internal Server Error"},
      {"redirect", RawHttpPeer::answer("HTTP/1.1 302 Found", ""), "HTTP 302: Found"},
      {"a head too large",
       ok + "\r\nX-Pad: " + std::string(70 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\n{}",
       connect_text("URL", "the answer's head is larger than the 64 KiB this client reads")},
      {"a declared body too large", ok + "\r\nContent-Length: 268435457\r\n\r\n{}",
       connect_text("URL", "the answer's body is larger than the 256 MiB this client reads")},
      {"a chunk too large", ok + "\r\nTransfer-Encoding: chunked\r\n\r\n10000001\r\n{}",
       connect_text("URL", "the answer's body is larger than the 256 MiB this client reads")},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n",
       connect_text("URL", "the answer is not valid HTTP (bad version)")},
      {"closed without an answer", "",
       connect_text("URL", "the connection was closed before an answer came")},
      {"closed within the body", ok + "\r\nContent-Length: 10\r\n\r\n[1,",
       connect_text("URL", "the connection was closed in the middle of the answer")},
      {"a body of many reads", RawHttpPeer::answer(ok, large_list()), large_list()},
      {"a chunked body of many reads",
       ok + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(large_list()), large_list()},
      {"closed within a body of many reads",
       ok + "\r\nContent-Length: " + std::to_string(large_list().size() + 1) + "\r\n\r\n" +
           large_list(),
       connect_text("URL", "the connection was closed in the middle of the answer")},
  };
  testing::for_each_case(cases, [](const Case& c) {
    asio::io_context io;
    RawHttpPeer peer(io, [&](std::size_t, const auto&) {
      // Closing after the reply is what makes the rows for a missing or shortened answer end in an
      // error about the connection instead of a time-out.
      return RawHttpPeer::Reply{c.reply, RawHttpPeer::Then::Close};
    });
    const LogseqClient client(config_for(peer.url()));
    std::string expected = c.expected;
    // The peer's address is known only now, so rows write URL where it belongs. Only the first
    // occurrence may be replaced: the connect text says "Verify API URL" further down, and those
    // words must stay.
    if (const auto at = expected.find("URL"); at != std::string::npos) {
      expected.replace(at, 3, peer.url());
    }
    const std::string text = outcome(call(io, client, "logseq.Editor.getPage"));
    EXPECT_EQ(text, expected);
    // Checked for every row, so no kind of answer or error may repeat the token.
    EXPECT_EQ(text.find(kToken), std::string::npos);
  });
}

// The client's time-out has to cover the whole exchange, so the peer goes quiet at three points:
// before the head, inside it, and inside the body.
TEST(Request, TimeOutWhileWaitingForTheHeadOrReadingTheBody) {
  struct Case {
    const char* name;
    std::string reply;  // written before the peer stalls
  };
  // The second row promises 10 bytes and sends 3, so the client has a full head and goes on
  // waiting for the body.
  const Case cases[] = {
      {"no answer at all", ""},
      {"a head without its body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n[1,"},
      {"half a head", "HTTP/1.1 200 OK\r\nContent-"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    asio::io_context io;
    RawHttpPeer peer(io, [&](std::size_t, const auto&) {
      // The connection has to stay open here, since a closed one would give the connect error and
      // not the time-out.
      return RawHttpPeer::Reply{c.reply, RawHttpPeer::Then::Stall};
    });
    // 200 ms keeps the test short, and the expected text below must name the same number.
    const LogseqClient client(config_for(peer.url(), 200));
    const LogseqError timeout{LogseqError::Timeout{peer.url(), 200}};
    EXPECT_EQ(outcome(call(io, client)), timeout.text());
  });
}

// Writes down each element it is given.
class Elements final : public json_list::ElementSink {
 public:
  // The same writer serves one element after another, so its text has to be taken in end() before
  // the next begin() clears it.
  json_events::Reader& begin(std::size_t) override {
    text_.reset();
    return text_;
  }
  bool end(std::size_t) override {
    // The blank ends each element: the list [1,2] leaves "1 2 ".
    written += std::string(text_.text()) + " ";
    return true;
  }
  std::string written;

 private:
  json_build::TextWriter text_;
};

TEST(RequestElements, GivesAListElementByElementAndAnyOtherAnswerWhole) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;  // the elements, then what the call gave back: "list", a value or error
  };
  const std::string ok = "HTTP/1.1 200 OK";
  const std::string not_json = "LogSeq answered m with a body that is not JSON";
  // Elements are handed over while the answer is still being read, so those before a fault stay
  // written: "[1,2,}" gives "1 2 " and then the error. An answer that is no list, or has an error
  // status, gives no elements, and its expected text starts with the bar.
  const Case cases[] = {
      {"a list", RawHttpPeer::answer(ok, R"([1,{"a":[2]},"x"])"), R"(1 {"a":[2]} "x" | list)"},
      {"an empty list", RawHttpPeer::answer(ok, " [] "), "| list"},
      {"null", RawHttpPeer::answer(ok, "null"), "| null"},
      {"an object", RawHttpPeer::answer(ok, R"({"a":1})"), R"(| {"a":1})"},
      {"an error", RawHttpPeer::answer(ok, R"({"error":"boom"})"), "| LogSeq API error: boom"},
      {"a list that turns out not JSON", RawHttpPeer::answer(ok, "[1,2,}"), "1 2 | " + not_json},
      {"a list with text after it", RawHttpPeer::answer(ok, "[1] 2"), "1 | " + not_json},
      {"a 500", RawHttpPeer::answer("HTTP/1.1 500 Internal Server Error", "[1]"),
       "| HTTP 500: Internal Server Error"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    asio::io_context io;
    RawHttpPeer peer(io, [&](std::size_t, const auto&) {
      return RawHttpPeer::Reply{c.reply, RawHttpPeer::Then::Close};
    });
    const LogseqClient client(config_for(peer.url()));
    // Shared with the call, so the test can still read what was written after the request has let
    // go of it.
    const auto elements = std::make_shared<Elements>();
    // The outer optional says whether the call finished, the Result whether it failed, and the
    // inner optional is empty for a list and holds the value of any other answer.
    std::optional<Result<std::optional<json::value>, LogseqError>> result;
    // Spawned by hand because run_all collects CallResult, and this call gives back another type.
    // The context is new for each row, so it needs no restart.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          result.emplace(co_await client.request_elements("m", {}, elements));
          io.stop();
        },
        asio::detached);
    io.run();
    // A detached coroutine drops its exception, so a call that threw would leave the result empty;
    // the dereferences below need this check.
    ASSERT_TRUE(result.has_value());
    // The error is asked for first, as there is a value to look at only when the call succeeded.
    std::string gave = !result->ok()      ? result->error().text()
                       : !result->value() ? "list"
                                          : json::write(*result->value());
    EXPECT_EQ(elements->written + "| " + gave, c.expected);
  });
}

// Builds the answer as its tokens come, with every number in it read as 0: what the call gives
// back is the reader's value, not one the client built.
class ZeroingNumbers final : public AnswerReader {
 public:
  // Brings the builder to its starting state before the first token arrives.
  ZeroingNumbers() { built_.reset(); }
  json::value answer() override { return built_.release(); }
  void begin_object() override { built_.begin_object(); }
  void key(std::string_view key) override { built_.key(key); }
  void end_object(std::size_t members) override { built_.end_object(members); }
  void begin_array() override { built_.begin_array(); }
  void end_array(std::size_t items) override { built_.end_array(items); }
  void string_part(std::string_view part) override { built_.string_part(part); }
  void string(std::string_view last) override { built_.string(last); }
  // All three number events end as the integer 0, so both 1 and 2.5 come back as 0. Had the client
  // parsed the answer itself, the original numbers would show.
  void int64(std::int64_t) override { built_.int64(0); }
  void uint64(std::uint64_t) override { built_.int64(0); }
  void number(double) override { built_.int64(0); }
  void boolean(bool b) override { built_.boolean(b); }
  void null() override { built_.null(); }

 private:
  json_build::ValueBuilder built_;
};

TEST(RequestRead, GivesBackTheValueItsReaderBuiltCheckedAsAnyAnswer) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;  // the value as compact JSON, or the error's text
  };
  const std::string ok = "HTTP/1.1 200 OK";
  // The error row becomes "LogSeq API error: 0", which shows that the client looks for "error" in
  // the value the reader built. Bad JSON and a bad status are still refused, although a reader was
  // given.
  const Case cases[] = {
      {"an object", RawHttpPeer::answer(ok, R"({"a":[1,2.5],"b":"x"})"), R"({"a":[0,0],"b":"x"})"},
      {"a list", RawHttpPeer::answer(ok, "[7]"), "[0]"},
      {"an error", RawHttpPeer::answer(ok, R"({"error":3})"), "LogSeq API error: 0"},
      {"not JSON", RawHttpPeer::answer(ok, "[1,}"),
       "LogSeq answered m with a body that is not JSON"},
      {"a 500", RawHttpPeer::answer("HTTP/1.1 500 Internal Server Error", "[1]"),
       "HTTP 500: Internal Server Error"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    asio::io_context io;
    RawHttpPeer peer(io, [&](std::size_t, const auto&) {
      return RawHttpPeer::Reply{c.reply, RawHttpPeer::Then::Close};
    });
    const LogseqClient client(config_for(peer.url()));
    std::optional<CallResult> result;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          // Each row gets a new reader, so nothing built for one answer can leak into the next.
          result.emplace(co_await client.request_read("m", {}, std::make_shared<ZeroingNumbers>()));
          io.stop();
        },
        asio::detached);
    io.run();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(outcome(*result), c.expected);
  });
}

// All rows share one peer that would answer any request, so its connection count at the end proves
// that the refusals came before any network traffic.
TEST(Request, FailsAsConnectWithNothingSentForAnAddressOrTokenItCannotUse) {
  asio::io_context io;
  RawHttpPeer peer(io, [](std::size_t, const auto&) {
    return RawHttpPeer::Reply{RawHttpPeer::answer("HTTP/1.1 200 OK", "[]")};
  });
  const std::string port = std::to_string(peer.port());
  struct Case {
    const char* name;
    std::string url;
    std::string token;
    std::string error;
  };
  // The token rows use the peer's working address, so only the token can be at fault. The ports
  // 65536 and 0 lie just outside the range allowed.
  const Case cases[] = {
      {"https", "https://127.0.0.1:" + port, kToken,
       "the API URL must start with http:// (no other scheme is supported)"},
      {"no scheme", "127.0.0.1:" + port, kToken, "the API URL is not a valid URL (mismatch)"},
      {"blank inside", "http://127.0.0.1: " + port, kToken,
       "the API URL is not a valid URL (leftover)"},
      {"empty", "", kToken, "the API URL is not a valid URL (mismatch)"},
      {"no host", "http://:" + port, kToken, "the API URL has no host"},
      {"port too large", "http://127.0.0.1:65536", kToken,
       "the API URL's port is not a number from 1 to 65535"},
      {"port zero", "http://127.0.0.1:0", kToken,
       "the API URL's port is not a number from 1 to 65535"},
      {"token with a line feed", peer.url(), "abc\nX-Evil: 1",
       "the auth token holds a control character or a line break, which an HTTP header cannot "
       "carry"},
      {"token with DEL", peer.url(), "abc\x7F",
       "the auth token holds a control character or a line break, which an HTTP header cannot "
       "carry"},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    const LogseqClient client(config_for(c.url, 5000, c.token));
    const std::string text = outcome(call(io, client));
    EXPECT_EQ(text, connect_text(c.url, c.error));
    // Matters most for the rows with a bad token, whose error must describe the problem without
    // repeating the value.
    EXPECT_EQ(text.find(c.token), std::string::npos);
  });
  // Must stand before the call below, which does connect.
  EXPECT_EQ(peer.connections(), 0u);

  // A tab is a control character too, but HTTP allows it inside a header value, so this token has
  // to be accepted.
  const LogseqClient tab_in_token(config_for(peer.url(), 5000, "a\tb"));
  EXPECT_EQ(outcome(call(io, tab_in_token)), "[]");
}

TEST(Request, ReachesTheAddressAsWrittenWithApiAppended) {
  asio::io_context io;
  RawHttpPeer peer(io, [](std::size_t, const auto&) {
    return RawHttpPeer::Reply{RawHttpPeer::answer("HTTP/1.1 200 OK", "1")};
  });
  const std::string port = std::to_string(peer.port());
  struct Case {
    const char* name;
    std::string url;
    std::string request_line;
  };
  // One trailing slash is absorbed, so "/x/" gives "/x/api" and not "/x//api". Escapes such as %20
  // pass through unchanged. The suffix is added to the text of the address, so after a query it
  // lands behind the query.
  const Case cases[] = {
      {"trailing slash", peer.url() + "/", "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + port},
      {"path with a trailing slash", peer.url() + "/x/",
       "POST /x/api HTTP/1.1\r\nHost: 127.0.0.1:" + port},
      {"path", peer.url() + "/x%20y", "POST /x%20y/api HTTP/1.1\r\nHost: 127.0.0.1:" + port},
      {"query", peer.url() + "?k=v", "POST /?k=v/api HTTP/1.1\r\nHost: 127.0.0.1:" + port},
      {"a name to look up", "http://localhost:" + port,
       "POST /api HTTP/1.1\r\nHost: localhost:" + port},
  };
  testing::for_each_case(cases, [&](const Case& c) {
    const LogseqClient client(config_for(c.url));
    // Stops the row on failure, because back() below is meaningful only if this call's request
    // reached the peer.
    ASSERT_EQ(outcome(call(io, client)), "1");
    // Only the start of the head is compared: the request line and the Host header, which keeps
    // the name as written even when it is looked up.
    EXPECT_EQ(peer.requests().back().head.substr(0, c.request_line.size()), c.request_line);
  });

  // No server listens on this port. The error shows the address as configured, with its trailing
  // slash and without the path the client appends.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  const LogseqClient refused(config_for(closed));
  EXPECT_EQ(outcome(call(io, refused)), connect_text(closed, "Connection refused"));
}

TEST(Request, TimeOutDoesNotWaitForANameLookUpThatHangs) {
  namespace h = hanging_look_up;
  const std::string url = "http://" + std::string(h::kName) + ":12315";
  const LogseqClient client(config_for(url, 200));
  bool look_up_still_hanging = false;
  // The lambda is a temporary that the coroutine still refers to, so the coroutine has to finish
  // inside this one expression. The look-up is released in here too: tearing down an io_context
  // joins the resolver's thread, which would otherwise sit out the full 20 seconds.
  const CallResult result = testing::run([&]() -> asio::awaitable<CallResult> {
    CallResult r = co_await client.request("m", {});
    {
      std::lock_guard lock(h::mutex);
      // Read in the same locked section that gives the release, so the look-up cannot end in
      // between and blur the result.
      look_up_still_hanging = !h::ended;
      h::let_end = true;
    }
    // Notified after the lock is dropped, so the woken look-up can take the mutex at once.
    h::released.notify_all();
    co_return r;
  }());
  const LogseqError timeout{LogseqError::Timeout{url, 200}};
  EXPECT_EQ(outcome(result), timeout.text());
  // The text alone proves too little: a client that waited for the look-up could report the same
  // time-out, only much later.
  EXPECT_TRUE(look_up_still_hanging);
}

TEST(Request, ReusesIdleConnectionsAndReplacesClosedOnes) {
  struct Case {
    const char* name;
    std::string reply;
    RawHttpPeer::Then then;
    std::size_t connections;  // after three calls one after the other
  };
  const std::string ok = RawHttpPeer::answer("HTTP/1.1 200 OK", "[]");
  // "Connection: close" and HTTP/1.0 both rule out reuse even though this peer keeps the socket
  // open. With the unread body, the leftover bytes would be taken for the start of the next
  // answer, so that connection cannot serve again.
  const Case cases[] = {
      {"kept open", ok, RawHttpPeer::Then::KeepOpen, 1},
      {"closed by the server after each answer", ok, RawHttpPeer::Then::Close, 3},
      {"connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n[]",
       RawHttpPeer::Then::KeepOpen, 3},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n[]", RawHttpPeer::Then::KeepOpen,
       3},
      {"a status whose body is not read",
       RawHttpPeer::answer("HTTP/1.1 404 Not Found", "[\"unread\"]"), RawHttpPeer::Then::KeepOpen,
       3},
  };
  testing::for_each_case(cases, [](const Case& c) {
    asio::io_context io;
    RawHttpPeer peer(io, [&](std::size_t, const auto&) {
      return RawHttpPeer::Reply{c.reply, c.then};
    });
    const LogseqClient client(config_for(peer.url()));
    // The first outcome is the measure for the next two, so a replaced or reused connection must
    // give the same answer as a fresh one.
    const std::string expected = outcome(call(io, client));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(outcome(call(io, client)), expected);
    // Exactly one request for each call: finding a closed connection must not make the client send
    // twice.
    EXPECT_EQ(peer.requests().size(), 3u);
    EXPECT_EQ(peer.connections(), c.connections);
  });
}

TEST(Request, ManyCallsAtOnceEachGetTheirOwnAnswer) {
  asio::io_context io;
  // The peer echoes each request's body, so every call can tell whether it got its own answer.
  RawHttpPeer peer(io, [](std::size_t, const RawHttpPeer::Request& request) {
    return RawHttpPeer::Reply{RawHttpPeer::answer("HTTP/1.1 200 OK", request.body)};
  });
  const LogseqClient client(config_for(peer.url()));
  // Has to be larger than kMaxConnectionsInUse, or the last check would not hold.
  constexpr std::size_t kCalls = 200;
  const auto results = run_all(io, kCalls, [&](std::size_t i) {
    // The index makes each body unique, so answers swapped between calls show up in the
    // comparison.
    return client.request("m", json::array{static_cast<std::int64_t>(i)});
  });
  for (std::size_t i = 0; i < kCalls; ++i) {
    EXPECT_EQ(outcome(results[i]), R"({"method":"m","args":[)" + std::to_string(i) + "]}");
  }
  EXPECT_EQ(peer.requests().size(), kCalls);
  // The calls beyond the limit waited for a connection instead of opening their own.
  EXPECT_EQ(peer.connections(), kMaxConnectionsInUse);
}

TEST(Request, ACallWaitingForAConnectionTimesOutWithoutOne) {
  asio::io_context io;
  RawHttpPeer peer(io, [](std::size_t, const auto&) {
    return RawHttpPeer::Reply{"", RawHttpPeer::Then::Stall};
  });
  // Calls with all the time in the world hold every connection a call may use...
  const LogseqClient patient(config_for(peer.url(), 600000));
  // Spawned before the hasty calls, so they take the connections first. They do not finish within
  // the test: the peer stalls, and run_all stops the context when the hasty calls are done.
  for (std::size_t i = 0; i < kMaxConnectionsInUse; ++i) {
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { (void)co_await patient.request("m", {}); },
        asio::detached);
  }
  // ...so these wait for one, and their time-out runs while they wait.
  const LogseqClient hasty(config_for(peer.url(), 200));
  const LogseqError timeout{LogseqError::Timeout{peer.url(), 200}};
  const auto results = run_all(io, 5, [&](std::size_t) { return hasty.request("m", {}); });
  for (const CallResult& r : results) EXPECT_EQ(outcome(r), timeout.text());
  // The hasty calls come from another client object and still opened no connection, so the limit
  // is shared between the two.
  EXPECT_EQ(peer.connections(), kMaxConnectionsInUse);
}

}  // namespace
}  // namespace quillmap::client
