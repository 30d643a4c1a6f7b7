// The whole request path short of the network: the input's lines (split by the standard input
// reader's splitter, fed in pieces, and checked against a split of the whole) go through an MCP
// session into the real server, whose Logseq client has an address it cannot use, so every call to
// Logseq fails at once with nothing sent. By default a valid initialize comes first and a ping
// last; an input whose first byte is "#" is the session's whole input, handshake included. Every
// line out must be a JSON-RPC answer, and the last ping must be answered once.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client.hpp"
#include "config.hpp"
#include "dates.hpp"
#include "json.hpp"
#include "mcp/input.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/lines.hpp"
#include "mcp/session.hpp"
#include "server.hpp"
#include "support.hpp"

namespace quillmap::fuzz {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})";
constexpr std::string_view kInitialized =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
constexpr std::string_view kLastPing = R"({"jsonrpc":"2.0","id":"fuzz-last","method":"ping"})";
constexpr std::string_view kLastPingAnswer = R"({"jsonrpc":"2.0","id":"fuzz-last","result":{}})";

// A client whose every call fails as "Connect" before any name look-up or socket.
client::LogseqClient offline_client() {
  return client::LogseqClient(config::Config{"fuzz://offline", "token", 30000, std::nullopt});
}

// A fixed day, so that an input behaves the same on every run.
dates::Clock fixed_clock() {
  return dates::Clock([] { return std::int64_t{1718409600000}; },
                      [](std::int64_t) { return dates::CalendarDate::real(2024, 6, 15); });
}

// The lines as the standard input reader should hand them over: split at line feeds, a carriage
// return before one dropped, a last line without one kept unless it is empty.
std::vector<std::string> lines_of(std::string_view input) {
  std::vector<std::string_view> pieces = split(input, '\n');
  const std::string_view last = pieces.back();
  pieces.pop_back();
  std::vector<std::string> lines;
  for (std::string_view line : pieces) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  if (!last.empty()) lines.emplace_back(last);
  return lines;
}

// The lines as the standard input reader hands them over, its bytes fed in pieces: they must be
// the lines of the whole input split at once.
std::vector<std::string> read_lines(std::string_view input) {
  mcp::LineSplitter splitter;
  std::vector<mcp::InputEvent> events;
  const std::size_t step = 1 + input.size() % 13;
  for (std::size_t at = 0; at < input.size(); at += step) {
    splitter.feed(input.substr(at, step), events);
  }
  splitter.finish(events);
  check(!events.empty() && std::holds_alternative<mcp::EndOfInput>(events.back()),
        "the input ends with its end");
  events.pop_back();
  std::vector<std::string> lines;
  for (mcp::InputEvent& event : events) {
    check(std::holds_alternative<mcp::InputLine>(event), "a short line is a line");
    lines.push_back(std::move(std::get<mcp::InputLine>(event).text));
  }
  check(lines == lines_of(input), "lines read in pieces are the lines of the whole");
  return lines;
}

void check_answer(const json::value& answer) {
  const json::object* object = answer.if_object();
  check(object != nullptr, "an answer is an object");
  const json::value* version = object->if_contains("jsonrpc");
  check(version && version->is_string() && version->get_string() == "2.0",
        "an answer says jsonrpc 2.0");
  check(object->contains("id"), "an answer has an id");
  const json::value* error = object->if_contains("error");
  check((error != nullptr) != object->contains("result"), "an answer has a result or an error");
  if (error == nullptr) return;
  const json::value* code = error->is_object() ? error->get_object().if_contains("code") : nullptr;
  const json::value* message =
      error->is_object() ? error->get_object().if_contains("message") : nullptr;
  check(code && code->is_int64(), "an error has a code");
  check(message && message->is_string() && !message->get_string().empty(),
        "an error has a message");
}

void check_line(const std::string& line) {
  auto parsed = json::parse(line, mcp::jsonrpc::kMaxDepth);
  check(parsed.ok(), "a line out is JSON", line);
  if (const json::array* batch = parsed->if_array()) {
    check(!batch->empty(), "a batch answer is not empty", line);
    for (const json::value& answer : *batch) check_answer(answer);
  } else {
    check_answer(*parsed);
  }
}

void run_session(std::string_view input) {
  const bool whole = input.starts_with('#');
  std::vector<std::string> lines;
  if (!whole) {
    lines.emplace_back(kInitialize);
    lines.emplace_back(kInitialized);
  }
  for (std::string& line : read_lines(whole ? input.substr(1) : input)) {
    lines.push_back(std::move(line));
  }
  if (!whole) lines.emplace_back(kLastPing);

  asio::io_context io;
  mcp::Input in(io.get_executor(), lines.size() + 1);
  for (std::string& line : lines) check(in.queue()->push(mcp::InputLine{std::move(line)}), "push");
  check(in.queue()->push(mcp::EndOfInput{}), "push");

  server::LogseqServer server(offline_client(), true, fixed_clock(), 1718409600000);
  std::vector<std::string> out;
  mcp::Session session(io.get_executor(), server,
                       [&](std::string line, std::function<void()> written) {
                         out.push_back(std::move(line));
                         asio::post(io, std::move(written));
                       });
  std::optional<std::string> handshake_error;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto handshake = co_await session.handshake(in);
        if (!handshake.ok()) {
          handshake_error = handshake.error().text;
          co_return;
        }
        co_await session.serve(in);
      },
      asio::detached);
  io.run();

  if (handshake_error) check_client_text(*handshake_error, "a failed handshake says why");
  check(whole || !handshake_error, "a valid initialize opens the session");
  std::size_t last_pings = 0;
  for (const std::string& line : out) {
    check_line(line);
    if (line == kLastPingAnswer) ++last_pings;
  }
  check(whole || last_pings == 1, "the last ping is answered once");
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillmap::fuzz::run_session(quillmap::fuzz::as_text(data, size));
  return 0;
}
