#include "client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "json_build.hpp"
#include "json_events.hpp"

namespace quillmap::client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Clock = asio::steady_timer::clock_type;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::uint64_t kDefaultTimeoutMs = 30000;
// Enough idle connections for the few calls a tool makes at once; more are closed after use.
constexpr std::size_t kMaxIdleConnections = 8;

// The reason phrases of the registered statuses. Beast's table also names three statuses that
// only nginx uses (444, 499, 599), which have no standard phrase, and lacks two registered ones.
std::string reason_phrase(unsigned status) {
  switch (status) {
    case 103:
      return "Early Hints";
    case 425:
      return "Too Early";
    case 444:
    case 499:
    case 599:
      return "";
  }
  const http::status known = http::int_to_status(status);
  if (known == http::status::unknown) return "";
  return std::string(http::obsolete_reason(known));
}

// A header value may not hold control characters other than tab: a line break would end the
// header early and let the rest be read as headers of their own.
bool is_header_value(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::string request_body(std::string_view method, const json::array& args) {
  std::string body;
  body.reserve(128);
  body += "{\"method\":";
  json::append_quoted(body, method);
  body += ",\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) body += ',';
    json::write_to(body, args[i]);
  }
  body += "]}";
  return body;
}

// A Datalog query's arguments: the query text, then each input's EDN text.
json::array query_args(std::string query, const std::vector<edn::DatalogInput>& inputs) {
  json::array args;
  args.reserve(1 + inputs.size());
  args.emplace_back(std::move(query));
  for (const edn::DatalogInput& input : inputs) args.emplace_back(input.to_edn());
  return args;
}

// The connections of one I/O context: the idle keep-alive ones, and the turns of the calls that
// use one. Being a service of that context, it is shut down with it, so no pooled socket outlives
// the context its I/O belongs to. It has no lock: it is used only on the one thread that runs
// its context, as the sockets and timers it holds must be, so a lock would protect nothing.
class Connections : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit Connections(asio::execution_context& context) : service(context) {}

  static Connections& of(const asio::any_io_executor& executor) {
    return asio::use_service<Connections>(asio::query(executor, asio::execution::context));
  }

  /// The right of one call to use a connection; passed on to the next waiting call, if any,
  /// when it ends.
  class Turn {
   public:
    explicit Turn(Connections& owner) : owner_(&owner) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (owner_ != nullptr) owner_->pass_on();
    }

   private:
    Connections* owner_;
  };

  /// A turn, at once or after the calls before it: `beast::error::timeout` when `deadline`
  /// passes first, `operation_aborted` when the call is cancelled while it waits.
  asio::awaitable<Result<Turn, error_code>> take_turn(Clock::time_point deadline) {
    const auto executor = co_await asio::this_coro::executor;
    if (in_use_ < kMaxConnectionsInUse) {
      ++in_use_;
      co_return Turn(*this);
    }
    const auto waiter = std::make_shared<Waiter>(executor, deadline);
    waiting_.push_back(waiter);
    co_await waiter->timer.async_wait(kAwait);
    const bool granted = waiter->granted;
    if (!granted) waiting_.remove(waiter);
    const bool late = Clock::now() >= deadline;
    if (granted) {
      Turn turn(*this);
      if (!late) co_return std::move(turn);
      // A turn that comes at the deadline goes on to the next call at once: this one timed out.
    }
    co_return err(late ? error_code(beast::error::timeout)
                       : error_code(asio::error::operation_aborted));
  }

  /// The connection to `peer` that was used last, if one is idle.
  std::optional<beast::tcp_stream> take(const std::string& peer) {
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->peer != peer) continue;
      beast::tcp_stream stream = std::move(it->stream);
      idle_.erase(std::next(it).base());
      return stream;
    }
    return std::nullopt;
  }

  void give_back(const std::string& peer, beast::tcp_stream stream) {
    if (idle_.size() == kMaxIdleConnections) idle_.pop_front();
    idle_.push_back({peer, std::move(stream)});
  }

 private:
  struct Waiter {
    Waiter(const asio::any_io_executor& executor, Clock::time_point deadline)
        : timer(executor, deadline) {}
    asio::steady_timer timer;
    bool granted = false;  // the turn passed to it; decides over how its wait ended
  };

  void pass_on() {
    if (waiting_.empty()) {
      --in_use_;
      return;
    }
    const std::shared_ptr<Waiter> next = waiting_.front();
    waiting_.pop_front();
    next->granted = true;
    next->timer.cancel();
  }

  void shutdown() override {
    idle_.clear();
    waiting_.clear();
  }

  struct Idle {
    std::string peer;
    beast::tcp_stream stream;
  };
  std::list<Idle> idle_;
  std::size_t in_use_ = 0;
  std::list<std::shared_ptr<Waiter>> waiting_;  // in the order they came
};

// Looks the name up on Asio's resolver thread, so the scheduler thread never blocks on it. A
// look-up under way cannot be interrupted (cancelling it only drops its result once it ends), so
// the call waits for it only until the deadline and leaves a slower look-up to end on its own.
asio::awaitable<Result<tcp::resolver::results_type, error_code>> resolve(
    std::string host, std::uint16_t port, Clock::time_point deadline) {
  struct LookUp {
    tcp::resolver resolver;
    asio::steady_timer done;  // runs out at the deadline; cancelled when the look-up ends
    std::optional<std::pair<error_code, tcp::resolver::results_type>> outcome;
  };
  const auto executor = co_await asio::this_coro::executor;
  // Shared with the look-up's handler, which may run after this frame is gone.
  const auto look_up = std::make_shared<LookUp>(
      LookUp{tcp::resolver(executor), asio::steady_timer(executor, deadline), std::nullopt});
  look_up->resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                                  [look_up](error_code ec, tcp::resolver::results_type results) {
                                    look_up->outcome.emplace(ec, std::move(results));
                                    look_up->done.cancel();
                                  });
  co_await look_up->done.async_wait(kAwait);
  if (!look_up->outcome) {
    look_up->resolver.cancel();
    co_return err(error_code(beast::error::timeout));
  }
  auto [ec, results] = std::move(*look_up->outcome);
  if (ec) co_return err(ec);
  co_return results;
}

// The failure in words the assistant can act on; Beast's own words for HTTP parse failures
// ("end of stream", "bad version") say little on their own.
std::string describe_failure(const error_code& failure) {
  if (failure == http::error::header_limit) {
    return "the answer's head is larger than the 64 KiB this client reads";
  }
  if (failure == http::error::body_limit) {
    return "the answer's body is larger than the 256 MiB this client reads";
  }
  if (failure == http::error::end_of_stream) {
    return "the connection was closed before an answer came";
  }
  if (failure == http::error::partial_message) {
    return "the connection was closed in the middle of the answer";
  }
  if (failure.category() == http::make_error_code(http::error::bad_version).category()) {
    return "the answer is not valid HTTP (" + failure.message() + ")";
  }
  return failure.message();
}

// A failed exchange, telling whether any byte of the answer had come.
struct Failure {
  error_code ec;
  bool answer_begun = false;
};

// The status; the body of 200 to 299 went to the parser.
using AnswerOf = Result<unsigned, Failure>;

// The size of each read of an answer. Reading less at a time multiplies the system calls of a
// large answer for nothing, and each piece goes to the parser before the next is read.
constexpr std::size_t kPieceBytes = 64 * 1024;

// A body that goes to the answer's parser piece by piece where it lies in the read buffer, as it
// arrives, rather than copied out into a buffer of its own first. The parser takes every byte: a
// body that is not JSON is still read to its end, so that a connection failing later reports as
// it always has; the parser ignores what follows its first error.
struct ParsedBody {
  using value_type = json_events::Parser*;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& parser) : parser_(parser) {}
    void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (const asio::const_buffer piece : beast::buffers_range_ref(buffers)) {
        parser_->write(std::string_view(static_cast<const char*>(piece.data()), piece.size()));
        taken += piece.size();
      }
      return taken;
    }
    void finish(error_code& ec) { ec = {}; }

   private:
    // The message's body, which is set only once the head is read.
    value_type& parser_;
  };
};

// The one deadline of an exchange on a connection. When it passes, the connection's pending
// operation is cancelled; any operation that ends after it counts as timed out, so a piece that
// came at the last moment cannot start another wait. One timer for the whole exchange, rather than
// the stream's own, which is set again for every operation.
class Deadline {
 public:
  Deadline(beast::tcp_stream& stream, Clock::time_point at)
      : state_(std::make_shared<State>(stream, at)) {
    state_->timer.async_wait([state = state_](error_code ec) {
      if (ec || state->stream == nullptr) return;
      state->passed = true;
      error_code ignored;
      state->stream->socket().cancel(ignored);
    });
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() { disarm(); }

  // Before the stream is moved away or closed.
  void disarm() {
    state_->stream = nullptr;
    state_->timer.cancel();
  }

  // What an operation's outcome means for the call.
  error_code outcome(error_code ec) const {
    return state_->passed ? error_code(beast::error::timeout) : ec;
  }

 private:
  struct State {
    State(beast::tcp_stream& s, Clock::time_point at) : timer(s.get_executor(), at), stream(&s) {}
    asio::steady_timer timer;
    beast::tcp_stream* stream;
    bool passed = false;
  };
  std::shared_ptr<State> state_;
};

// Sends as much of the request as the socket takes without waiting. A request is small and
// mostly fits the socket's room at once: it then goes out without a turn through the scheduler,
// whose completion of even an immediate write costs a pass of the reactor. What is left is sent
// by the waiting write.
error_code send_now(tcp::socket& socket, http::request_serializer<http::string_body>& serializer) {
  error_code ec;
  if (!socket.non_blocking()) {
    socket.non_blocking(true, ec);
    if (ec) return {};
  }
  while (!serializer.is_done()) {
    std::size_t sent = 0;
    serializer.next(ec, [&](error_code& failed, const auto& buffers) {
      sent = socket.send(buffers, 0, failed);
    });
    if (ec == asio::error::would_block || ec == asio::error::try_again) return {};
    if (ec) return ec;
    serializer.consume(sent);
  }
  return {};
}

// One exchange on one connection, which is kept for reuse when the answer allows it. The body
// goes to `body` piece by piece as it arrives; it is never held whole.
asio::awaitable<AnswerOf> exchange_on(beast::tcp_stream stream, std::string peer,
                                      http::request<http::string_body> request,
                                      Clock::time_point deadline, json_events::Parser* body) {
  stream.expires_never();
  Deadline timer(stream, deadline);
  http::request_serializer<http::string_body> serializer(request);
  if (error_code ec = send_now(stream.socket(), serializer); ec) {
    co_return err(Failure{timer.outcome(ec), false});
  }
  if (!serializer.is_done()) {
    if (auto [ec, sent] = co_await http::async_write(stream, serializer, kAwait);
        timer.outcome(ec)) {
      co_return err(Failure{timer.outcome(ec), false});
    }
  }
  beast::flat_buffer buffer;
  // The buffer's room decides how much each read of the socket asks for.
  buffer.reserve(kPieceBytes);
  http::response_parser<ParsedBody> parser;
  parser.header_limit(kMaxHeadBytes);
  // The body's size is checked once the status says the body will be read at all.
  parser.body_limit(boost::none);
  if (auto [ec, read] = co_await http::async_read_header(stream, buffer, parser, kAwait);
      timer.outcome(ec)) {
    co_return err(Failure{timer.outcome(ec), parser.got_some() || buffer.size() > 0});
  }
  const unsigned status = parser.get().result_int();
  // The body of any other status is not read, so the connection cannot carry another call.
  if (status < 200 || status > 299) co_return status;

  if (const auto length = parser.content_length(); length && *length > kMaxBodyBytes) {
    co_return err(Failure{http::error::body_limit, true});
  }
  parser.body_limit(kMaxBodyBytes);
  parser.get().body() = body;
  if (auto [ec, read] = co_await http::async_read(stream, buffer, parser, kAwait);
      timer.outcome(ec)) {
    co_return err(Failure{timer.outcome(ec), true});
  }
  timer.disarm();
  // Bytes beyond the answer belong to nothing we asked; such a connection is not kept.
  if (parser.keep_alive() && buffer.size() == 0) {
    Connections::of(stream.get_executor()).give_back(peer, std::move(stream));
  }
  co_return status;
}

}  // namespace

std::string error_text(const json::value& error) {
  if (const json::string* s = error.if_string()) return std::string(*s);
  return json::write(error);
}

LogseqClient::LogseqClient(const config::Config& config)
    : base_url_(config.api_url),
      token_(config.auth_token),
      timeout_ms_(config.timeout_ms.value_or(kDefaultTimeoutMs)),
      address_(usable_address(config.api_url, config.auth_token)) {}

Result<LogseqClient::Address, std::string> LogseqClient::usable_address(const std::string& base_url,
                                                                        const std::string& token) {
  if (!is_header_value(token)) {
    return err(std::string(
        "the auth token holds a control character or a line break, which an HTTP header cannot "
        "carry"));
  }
  // The address is the base URL and "/api" joined as text, taken apart only after the join. A
  // base URL written with a trailing slash is a common way to write the same address, and
  // Logseq has nothing at "//api", so the slash is not doubled.
  const std::string joined = base_url + (base_url.ends_with('/') ? "api" : "/api");
  const auto parsed = boost::urls::parse_uri(joined);
  if (!parsed) return err("the API URL is not a valid URL (" + parsed.error().message() + ")");
  const boost::urls::url_view& url = *parsed;
  if (url.scheme_id() != boost::urls::scheme::http) {
    return err(std::string("the API URL must start with http:// (no other scheme is supported)"));
  }
  Address address;
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      address.host = url.host_address();
      address.host_is_ip = true;
      break;
    case boost::urls::host_type::name:
      address.host = url.host_name();
      break;
    default:
      break;
  }
  if (address.host.empty()) return err(std::string("the API URL has no host"));
  if (url.has_port() && !url.port().empty()) {
    // The parser accepts any digits; a port beyond 65535 reads as 0 or wraps around.
    if (url.port_number() == 0 || url.port() != std::to_string(url.port_number())) {
      return err(std::string("the API URL's port is not a number from 1 to 65535"));
    }
    address.port = url.port_number();
  }
  address.host_header = url.encoded_host();
  if (url.has_port() && !url.port().empty()) address.host_header += ":" + std::string(url.port());
  address.target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
  if (url.has_query()) address.target += "?" + std::string(url.encoded_query());
  address.peer = address.host + " " + std::to_string(address.port);
  return address;
}

LogseqError LogseqClient::transport_error(const error_code& failure) const {
  if (failure == beast::error::timeout) return {LogseqError::Timeout{base_url_, timeout_ms_}};
  return {LogseqError::Connect{base_url_, describe_failure(failure)}};
}

asio::awaitable<Result<unsigned, error_code>> LogseqClient::exchange(
    std::string body, json_events::Parser* answer) const {
  const Address& address = address_.value();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  const auto executor = co_await asio::this_coro::executor;

  http::request<http::string_body> request{http::verb::post, address.target, 11};
  request.set(http::field::host, address.host_header);
  request.set("authorization", "Bearer " + token_);
  request.set("content-type", "application/json");
  request.body() = std::move(body);
  request.prepare_payload();

  const auto finish = [](AnswerOf status) -> Result<unsigned, error_code> {
    if (!status.ok()) return err(status.error().ec);
    return *status;
  };

  Connections& connections = Connections::of(executor);
  QM_CO_TRY(const Connections::Turn turn, co_await connections.take_turn(deadline));
  if (auto idle = connections.take(address.peer)) {
    // A copy: the request goes out once more on a new connection when this one proves stale.
    auto status = co_await exchange_on(std::move(*idle), address.peer, request, deadline, answer);
    // A kept connection that the server closed while it sat idle fails before any byte of an
    // answer comes. Nothing was answered (the parser has seen nothing), so this is not a failed
    // call: the call is made once more on a new connection. Every API method the program calls
    // only reads, so a request the server did see and then dropped does no harm when it arrives
    // twice.
    const bool stale =
        !status.ok() && !status.error().answer_begun && status.error().ec != beast::error::timeout;
    if (!stale) co_return finish(std::move(status));
  }

  beast::tcp_stream stream(executor);
  stream.expires_at(deadline);
  if (address.host_is_ip) {
    error_code ec;
    const auto ip = asio::ip::make_address(address.host, ec);
    if (ec) co_return err(ec);
    std::tie(ec) = co_await stream.async_connect(tcp::endpoint(ip, address.port), kAwait);
    if (ec) co_return err(ec);
  } else {
    QM_CO_TRY(const auto endpoints, co_await resolve(address.host, address.port, deadline));
    if (auto [ec, endpoint] = co_await stream.async_connect(endpoints, kAwait); ec) {
      co_return err(ec);
    }
  }
  co_return finish(
      co_await exchange_on(std::move(stream), address.peer, std::move(request), deadline, answer));
}

asio::awaitable<Result<std::optional<json::value>, LogseqError>> LogseqClient::read_answer(
    std::string method, json::array args, json_list::ElementSink* elements,
    boost::json::storage_ptr storage) const {
  json_build::ValueBuilder whole;
  whole.reset(storage);
  std::optional<json_list::ListReader> list;
  if (elements != nullptr) list.emplace(*elements, std::move(storage));
  json_events::Reader& reader = list ? static_cast<json_events::Reader&>(*list) : whole;
  co_return co_await read_tokens(std::move(method), std::move(args), &reader, [&] {
    return list ? list->take() : std::optional(whole.release());
  });
}

asio::awaitable<Result<std::optional<json::value>, LogseqError>> LogseqClient::read_tokens(
    std::string method, json::array args, json_events::Reader* reader,
    std::function<std::optional<json::value>()> take) const {
  if (!address_.ok()) co_return err(LogseqError{LogseqError::Connect{base_url_, address_.error()}});
  json_events::Parser parser(kMaxAnswerDepth, *reader, json::LoneSurrogates::kReplace);
  auto status = co_await exchange(request_body(method, args), &parser);
  QM_CO_CHECK(answer_status(status));
  auto read = parser.finish();
  if (!read.ok()) co_return answer_of(std::move(method), err(std::move(read).error()));
  co_return answer_of(std::move(method), take());
}

Result<void, LogseqError> LogseqClient::answer_status(
    const Result<unsigned, boost::system::error_code>& status) const {
  if (!status.ok()) return err(transport_error(status.error()));
  if (*status == 401) return err(LogseqError{LogseqError::Unauthorized{base_url_}});
  if (*status < 200 || *status > 299) {
    return err(LogseqError{
        LogseqError::Http{static_cast<std::uint16_t>(*status), reason_phrase(*status)}});
  }
  return {};
}

Result<std::optional<json::value>, LogseqError> LogseqClient::answer_of(
    std::string method, Result<std::optional<json::value>, json::ParseError> value) {
  if (!value.ok() && value.error().too_deep) {
    return err(LogseqError{LogseqError::TooDeep{std::move(method), kMaxAnswerDepth}});
  }
  if (!value.ok()) return err(LogseqError{LogseqError::NotJson{std::move(method)}});
  if (*value) {
    if (const json::object* object = (*value)->if_object()) {
      if (const json::value* error = object->if_contains("error")) {
        return err(LogseqError{LogseqError::Api{error_text(*error)}});
      }
    }
  }
  return std::move(value).value();
}

asio::awaitable<Result<json::value, LogseqError>> LogseqClient::request(
    std::string method, json::array args, boost::json::storage_ptr storage) const {
  QM_CO_TRY(auto answer,
            co_await read_answer(std::move(method), std::move(args), nullptr, std::move(storage)));
  co_return std::move(*answer);
}

asio::awaitable<Result<std::optional<json::value>, LogseqError>> LogseqClient::request_elements(
    std::string method, json::array args, std::shared_ptr<json_list::ElementSink> elements) const {
  co_return co_await read_answer(std::move(method), std::move(args), elements.get(), {});
}

asio::awaitable<Result<json::value, LogseqError>> LogseqClient::request_read(
    std::string method, json::array args, std::shared_ptr<AnswerReader> reader) const {
  QM_CO_TRY(auto answer,
            co_await read_tokens(std::move(method), std::move(args), reader.get(),
                                 [&reader] { return std::optional(reader->answer()); }));
  co_return std::move(*answer);
}

asio::awaitable<Result<std::optional<json::value>, LogseqError>>
LogseqClient::datascript_query_elements(std::string query, std::vector<edn::DatalogInput> inputs,
                                        std::shared_ptr<json_list::ElementSink> elements) const {
  co_return co_await request_elements("logseq.DB.datascriptQuery",
                                      query_args(std::move(query), inputs), std::move(elements));
}

asio::awaitable<Result<json::value, LogseqError>> LogseqClient::datascript_query(
    std::string query, std::vector<edn::DatalogInput> inputs,
    boost::json::storage_ptr storage) const {
  co_return co_await request("logseq.DB.datascriptQuery", query_args(std::move(query), inputs),
                             std::move(storage));
}

}  // namespace quillmap::client
