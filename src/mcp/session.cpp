/*
 * Carries one client's session from its first line to its last answer. handshake comes first and
 * answers initialize; serve then reads line after line and starts each request as a coroutine of
 * its own, so answers leave as they finish, not in the order asked. pending_ counts the slots held
 * from the moment a message is accepted until the output sink reports its answer, which holds back
 * reading when output or handlers are slow. running_ finds the requests in flight by id, so that a
 * cancel notification can stop them.
 */
#include "mcp/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quillmap::mcp {
namespace asio = boost::asio;
using asio::as_tuple;

namespace {

// Writing the id as JSON keeps its type in the key: the number 1 and the string "1" give different
// keys, so cancelling one leaves the other alone.
std::string key_of(const json::value& id) {
  return json::write(id);
}

bool valid_initialize_params(const json::value& params) {
  const json::object* p = params.if_object();
  if (!p) return false;
  const json::value* version = p->if_contains("protocolVersion");
  const json::value* capabilities = p->if_contains("capabilities");
  const json::value* client = p->if_contains("clientInfo");
  if (!version || !version->is_string() || !capabilities || !capabilities->is_object() || !client ||
      !client->is_object()) {
    return false;
  }
  const json::value* name = client->get_object().if_contains("name");
  const json::value* client_version = client->get_object().if_contains("version");
  return name && name->is_string() && client_version && client_version->is_string();
}

// Call it only after valid_initialize_params has accepted the params: get_object and at rely on
// the members checked there.
json::value initialize_result(const InitializeInfo& info, const json::value& params) {
  return json::object{
      {"protocolVersion", negotiate_version(params.get_object().at("protocolVersion"))},
      {"capabilities", info.capabilities},
      {"serverInfo", json::object{{"name", info.name}, {"version", info.version}}},
      {"instructions", info.instructions},
  };
}

ErrorData oversized_line_error() {
  return jsonrpc::error(jsonrpc::kInvalidRequest, "Invalid Request: the line is longer than " +
                                                      std::to_string(kMaxLineBytes) + " bytes");
}

}  // namespace

// Never fails: a version that is not supported, or not a string, is met with the first of
// kProtocolVersions, and the client decides whether it can go on with that.
std::string negotiate_version(const json::value& requested) {
  if (requested.is_string()) {
    for (std::string_view v : kProtocolVersions) {
      if (requested.get_string() == v) return std::string(v);
    }
  }
  return std::string(kProtocolVersions.front());
}

/// A request in flight: how to stop it, and whether it was stopped (its answer is then dropped).
struct Session::Running {
  // The coroutine is bound to this signal's slot, so the signal must outlive it; the completion
  // handler holds a shared pointer to this record for that.
  asio::cancellation_signal stop;
  // Kept apart from the signal because a handler may still finish with an ordinary answer after
  // being told to stop.
  bool cancelled = false;
};

/// The answers of one batch, sent together once the last request of it is done.
struct Session::Batch {
  // In the order the answers become ready, which need not be the order of the batch; clients match
  // them by id.
  std::vector<json::value> answers;
  std::size_t waiting = 0;  // requests still running
  std::size_t members = 0;  // requests and invalid entries: the pending slots it holds
  // Until this is set, a waiting count of 0 may only mean that later entries have not been counted
  // yet.
  bool closed = false;      // every entry of the batch has been looked at
};

// The timer is set to the end of time, so it serves purely as a signal: its waits end when release
// cancels them. self_ is a shared cell that callbacks given to the sink look through to learn
// whether the session still lives.
Session::Session(asio::any_io_executor executor, Handler& handler, OutputSink out)
    : executor_(std::move(executor)),
      handler_(handler),
      out_(std::move(out)),
      released_(executor_, asio::steady_timer::time_point::max()),
      self_(std::make_shared<Session*>(this)) {}

Session::~Session() {
  *self_ = nullptr;
}

void Session::acquire(std::size_t n) {
  pending_ += n;
}

// Wakes the waiting loop at every release, even if the limit is still reached, so the loops in
// serve test pending_ again after each wait.
void Session::release(std::size_t n) {
  pending_ -= n;
  released_.cancel();
}

asio::awaitable<void> Session::wait_for_release() {
  released_.expires_at(asio::steady_timer::time_point::max());
  // Cancelling is how this wait normally ends; as_tuple hands over the error code as a value where
  // a plain wait would throw.
  co_await released_.async_wait(as_tuple(asio::use_awaitable));
}

// The slots are given back when the sink calls back, not when the answer is handed over, so
// answers still queued for output count against the limit. The callback holds the cell and not the
// session, and does nothing once the session is gone.
void Session::send(const json::value& answer, std::size_t releases) {
  out_(jsonrpc::line_of(answer), [self = self_, releases] {
    if (*self) (*self)->release(releases);
  });
}

// For answers to messages that took no slot of their own. Taking one here keeps the release
// balanced and makes the end of serve wait for this answer too.
void Session::send_now(const json::value& answer) {
  acquire(1);
  send(answer, 1);
}

// Unreadable or invalid messages, pings and an initialize with bad params are answered and the
// client may try again. The end of the input, a batch, a notification or any other request ends
// the handshake with an error.
asio::awaitable<Result<void, HandshakeError>> Session::handshake(Input& in) {
  for (;;) {
    InputEvent event = co_await in.next();
    if (std::holds_alternative<EndOfInput>(event)) {
      co_return err(HandshakeError{"the input closed before the client sent initialize"});
    }
    if (std::holds_alternative<OversizedLine>(event)) {
      send_now(jsonrpc::error_object(nullptr, oversized_line_error()));
      continue;
    }
    jsonrpc::Line line = jsonrpc::read_line(std::get<InputLine>(event).text);
    if (auto* failure = std::get_if<jsonrpc::ParseFailure>(&line)) {
      send_now(jsonrpc::error_object(nullptr, failure->error));
      continue;
    }
    // A batch is refused whole and without an answer, even if it holds only pings.
    if (std::holds_alternative<std::vector<jsonrpc::Message>>(line)) {
      co_return err(HandshakeError{"the client sent a batch before initialize"});
    }
    jsonrpc::Message& message = std::get<jsonrpc::Message>(line);
    if (auto* invalid = std::get_if<jsonrpc::Invalid>(&message)) {
      send_now(jsonrpc::error_object(invalid->id, invalid->error));
      continue;
    }
    if (std::holds_alternative<jsonrpc::ClientAnswer>(message)) continue;
    if (auto* notification = std::get_if<jsonrpc::Notification>(&message)) {
      if (notification->method == "initialize") {
        co_return err(
            HandshakeError{"the client sent initialize without an id, so it can't be "
                           "answered"});
      }
      co_return err(
          HandshakeError{"the client sent " + notification->method + " before initialize"});
    }
    auto& request = std::get<jsonrpc::Request>(message);
    if (request.method == "ping") {
      send_now(jsonrpc::result_object(request.id, json::object{}));
      continue;
    }
    if (request.method != "initialize") {
      // The client gets its answer before the session gives up, so both sides learn the reason.
      send_now(jsonrpc::error_object(
          request.id, jsonrpc::error(jsonrpc::kInvalidRequest,
                                     "Invalid Request: the server is not initialized")));
      co_return err(HandshakeError{"the client sent " + request.method + " before initialize"});
    }
    if (!valid_initialize_params(request.params)) {
      send_now(jsonrpc::error_object(
          request.id, jsonrpc::error(jsonrpc::kInvalidParams,
                                     "Invalid params: initialize takes protocolVersion, "
                                     "capabilities and clientInfo with its name and version")));
      continue;
    }
    // Success means that the answer was handed to the sink, perhaps not yet written; its slot
    // stays held and serve counts it.
    send_now(
        jsonrpc::result_object(request.id, initialize_result(handler_.get_info(), request.params)));
    co_return Result<void, HandshakeError>{};
  }
}

// The limit is tested between lines, not within a batch. With one slot left, a batch of ten
// requests is still accepted and goes nine over; the next line then waits until enough slots are
// free.
asio::awaitable<void> Session::serve(Input& in) {
  for (;;) {
    while (pending_ >= kMaxPending) co_await wait_for_release();
    InputEvent event = co_await in.next();
    if (std::holds_alternative<EndOfInput>(event)) break;
    if (std::holds_alternative<OversizedLine>(event)) {
      send_now(jsonrpc::error_object(nullptr, oversized_line_error()));
      continue;
    }
    handle_line(std::get<InputLine>(event).text);
  }
  // Requests already read are still answered: a client that writes its requests and closes
  // its end gets every answer.
  while (pending_ > 0) co_await wait_for_release();
}

void Session::handle_line(const std::string& text) {
  jsonrpc::Line line = jsonrpc::read_line(text);
  if (auto* failure = std::get_if<jsonrpc::ParseFailure>(&line)) {
    send_now(jsonrpc::error_object(nullptr, failure->error));
  } else if (auto* message = std::get_if<jsonrpc::Message>(&line)) {
    handle_message(std::move(*message), nullptr);
  } else {
    // Shared, because its requests go on after this call returns and each of them adds its answer
    // here.
    auto batch = std::make_shared<Batch>();
    for (jsonrpc::Message& m : std::get<std::vector<jsonrpc::Message>>(line)) {
      handle_message(std::move(m), batch);
    }
    // Set only after every entry was counted. If nothing is running by then, the answers go out
    // here; otherwise the last request to finish sends them. One request, one invalid entry and
    // one notification make two members with one waiting: a single array goes out and frees two
    // slots. A batch of notifications alone has no members and gets no answer.
    batch->closed = true;
    if (batch->waiting == 0 && batch->members > 0) {
      send(json::value(json::array(batch->answers.begin(), batch->answers.end())), batch->members);
    }
  }
}

// Takes one slot for each message that is owed an answer. Notifications take none, and an answer
// from the client matches no branch and is dropped.
void Session::handle_message(jsonrpc::Message message, const std::shared_ptr<Batch>& batch) {
  // Each answer either goes out on its own line or into the batch's answer array.
  const auto deliver = [this, batch](std::optional<json::value> answer) {
    if (!batch) {
      if (answer) {
        send(*answer, 1);
      } else {
        // A cancelled request sends nothing, so no callback from the sink would free its slot.
        release(1);
      }
      return;
    }
    if (answer) batch->answers.push_back(std::move(*answer));
    --batch->waiting;
    if (batch->closed && batch->waiting == 0) {
      // When every request was cancelled there is no array to send, as JSON-RPC has no empty batch
      // answer, but the slots must still be freed.
      if (batch->answers.empty()) {
        release(batch->members);
      } else {
        send(json::value(json::array(batch->answers.begin(), batch->answers.end())),
             batch->members);
      }
    }
  };
  if (auto* invalid = std::get_if<jsonrpc::Invalid>(&message)) {
    acquire(1);
    if (batch) {
      ++batch->members;
      // The answer is ready at once, so the entry counts as a member but not as waiting.
      batch->answers.push_back(jsonrpc::error_object(invalid->id, invalid->error));
    } else {
      send(jsonrpc::error_object(invalid->id, invalid->error), 1);
    }
  } else if (auto* notification = std::get_if<jsonrpc::Notification>(&message)) {
    handle_notification(*notification);
  } else if (auto* request = std::get_if<jsonrpc::Request>(&message)) {
    acquire(1);
    if (batch) {
      ++batch->members;
      ++batch->waiting;
    }
    start_request(std::move(*request), deliver);
  }
}

// Other notifications are ignored, since nothing may be answered to them.
void Session::handle_notification(const jsonrpc::Notification& notification) {
  if (notification.method != "notifications/cancelled") return;
  const json::object* params = notification.params.if_object();
  const json::value* id = params ? params->if_contains("requestId") : nullptr;
  if (!id) return;
  const auto it = running_.find(key_of(*id));
  // The request may have finished while the notification was on its way, so an unknown id is no
  // error.
  if (it == running_.end()) return;
  for (const auto& running : it->second) {
    // Set before the signal is sent, so the completion handler finds it whenever it runs.
    running->cancelled = true;
    running->stop.emit(asio::cancellation_type::terminal);
  }
}

// Registers the request before starting it, so that a later cancel can find it, and calls done
// from the completion handler, which in turn gives back or passes on the slot.
void Session::start_request(jsonrpc::Request request,
                            std::function<void(std::optional<json::value>)> done) {
  auto running = std::make_shared<Running>();
  const std::string key = key_of(request.id);
  // A list, because a client may reuse an id while the first request with it is still running; a
  // cancel then stops them all.
  running_[key].push_back(running);
  // Copied first: the request is moved into the coroutine, and the error for a thrown exception
  // still needs the id.
  json::value id = request.id;
  asio::co_spawn(
      executor_, answer(std::move(request)),
      asio::bind_cancellation_slot(
          running->stop.slot(), [this, running, key, id = std::move(id), done = std::move(done)](
                                    std::exception_ptr fault, std::optional<json::value> answer) {
            auto& list = running_[key];
            // Removes just this request, then the key once no other shares it, so finished ids do
            // not pile up.
            std::erase(list, running);
            if (list.empty()) running_.erase(key);
            // Tested before the fault and the answer: whatever a cancelled request ended with,
            // nothing is sent.
            if (running->cancelled) {
              done(std::nullopt);
            } else if (fault) {
              // The client learns only that the call failed; the exception's own text is not
              // passed on.
              done(jsonrpc::error_object(
                  id, jsonrpc::error(jsonrpc::kInternalError, "Internal error")));
            } else {
              done(std::move(answer));
            }
          }));
}

asio::awaitable<std::optional<json::value>> Session::answer(jsonrpc::Request request) {
  // A cancelled request sees its waits end with operation_aborted like any other failure, and
  // its answer is dropped; no exception is thrown into the handler's code.
  co_await asio::this_coro::throw_if_cancelled(false);
  if (request.method == "ping") co_return jsonrpc::result_object(request.id, json::object{});
  if (request.method == "initialize") {
    co_return jsonrpc::error_object(
        request.id, jsonrpc::error(jsonrpc::kInvalidRequest,
                                   "Invalid Request: the server is already initialized"));
  }
  // Only the params are moved out, so the id is still there for whichever answer follows. The
  // reply has three outcomes: empty for a method the handler does not know, an error record, or a
  // result.
  Reply reply = co_await handler_.handle_request(request.method, std::move(request.params));
  if (!reply) {
    co_return jsonrpc::error_object(request.id,
                                    jsonrpc::error(jsonrpc::kMethodNotFound, "Method not found"));
  }
  if (!reply->ok()) co_return jsonrpc::error_object(request.id, reply->error());
  co_return jsonrpc::result_object(request.id, std::move(reply->value()));
}

}  // namespace quillmap::mcp
