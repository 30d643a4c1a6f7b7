// The one client of Logseq's HTTP API: every question to Logseq is one POST to the configured
// address followed by "/api", and every way it can fail is one LogseqError whose text tells the
// assistant what happened and, where the user can act, how to fix it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client_error.hpp"
#include "config.hpp"
#include "edn.hpp"
#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "result.hpp"

namespace quillmap::client {

/// The text of an answer's "error" member: a string as it is, any other value as compact JSON.
std::string error_text(const json::value& error);

/// Bounds on one answer, so that a broken or hostile server cannot make the client grow without
/// bound. Logseq's answers have heads of a few hundred bytes and bodies of at most some tens of
/// megabytes for the largest graphs; an answer beyond these fails as `Connect`.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 256 * 1024 * 1024;
/// How deep arrays and objects may nest in an answer; one level deeper fails as `TooDeep`. Each
/// level of a block tree takes two (its list of children and the block), and trees are shown to
/// block_tree::kMaxLevel: this reads trees twice as deep, so that they are cut rather than
/// refused. Everything that walks a value (the writer, the readers, the renderers, the value's
/// own destructor) may descend it on the call stack, and stays well within it at this depth.
inline constexpr std::size_t kMaxAnswerDepth = 4096;
/// How many calls of one I/O context may use a connection at once; the others wait their turn,
/// within their own time-out. Each connection is a file descriptor, and a host that sends a
/// thousand calls at once must not run the process out of them; Logseq answers no faster for
/// more at once.
inline constexpr std::size_t kMaxConnectionsInUse = 64;

/// The reader of an answer that builds it its own way as its tokens come, such as with parts of it
/// kept aside as texts.
class AnswerReader : public json_events::Reader {
 public:
  /// The value built of the answer once it was read whole: the answer but for the parts kept
  /// aside, which never take the "error" member of an object answered.
  virtual json::value answer() = 0;
};

/// Logseq's HTTP API over plain HTTP/1.1: no TLS, no proxy, nothing read from the environment.
///
/// Built once and shared; it is only read afterwards, and any number of calls may be in flight
/// at once, at most `kMaxConnectionsInUse` of them on a connection. Calls run on the caller's
/// executor. A few idle connections per I/O context are kept for reuse and closed with the
/// context.
class LogseqClient {
 public:
  /// Takes the base URL, the token and the time-out (30000 ms when none is configured). A base
  /// URL that is not a plain http URL, or a token that cannot be a header value, is not refused
  /// here: every call then fails as `Connect` with nothing sent.
  explicit LogseqClient(const config::Config& config);

  /// Sends one method call and gives back its answer, JSON null included, built in `storage`
  /// (which must outlive it). The time-out covers the whole call: connecting, sending, the
  /// answer's head and its body.
  boost::asio::awaitable<Result<json::value, LogseqError>> request(
      std::string method, json::array args, boost::json::storage_ptr storage = {}) const;

  /// `request`, with each element of a list answer given to `elements` as its tokens arrive, so
  /// that the list is never held whole: nothing comes back for a list. Any other answer comes
  /// back whole, checked as `request` checks it. The sink is shared with the call, which may
  /// outlive the caller's frame.
  boost::asio::awaitable<Result<std::optional<json::value>, LogseqError>> request_elements(
      std::string method, json::array args, std::shared_ptr<json_list::ElementSink> elements) const;

  /// `request`, the answer read by `reader` as its tokens come rather than built here: what comes
  /// back is the value the reader built of it, checked as `request` checks an answer. The reader
  /// is shared with the call, which may outlive the caller's frame.
  boost::asio::awaitable<Result<json::value, LogseqError>> request_read(
      std::string method, json::array args, std::shared_ptr<AnswerReader> reader) const;

  /// One Datalog query through "logseq.DB.datascriptQuery": the query text, then each input's
  /// EDN text, every one sent as a JSON string. The answer is built in `storage`, as `request`
  /// builds it.
  boost::asio::awaitable<Result<json::value, LogseqError>> datascript_query(
      std::string query, std::vector<edn::DatalogInput> inputs,
      boost::json::storage_ptr storage = {}) const;
  /// `datascript_query` whose rows go to `elements` one by one, as `request_elements` gives them.
  boost::asio::awaitable<Result<std::optional<json::value>, LogseqError>> datascript_query_elements(
      std::string query, std::vector<edn::DatalogInput> inputs,
      std::shared_ptr<json_list::ElementSink> elements) const;

  /// A failure of the HTTP exchange: `Timeout` when the time-out ran out, else `Connect` with
  /// the failure's description.
  LogseqError transport_error(const boost::system::error_code& failure) const;

 private:
  // Where a call goes, taken apart from the base URL followed by "/api".
  struct Address {
    std::string host;         // a name to look up, or an IP address without brackets
    bool host_is_ip = false;  // no look-up needed
    std::uint16_t port = 80;
    std::string host_header;  // the host as written, with ":port" when one was given
    std::string target;       // path and query; "/" when the path is empty
    std::string peer;         // host and port: which idle connections fit
  };
  static Result<Address, std::string> usable_address(const std::string& base_url,
                                                     const std::string& token);
  // The answer's status; the body of 200 to 299 goes to `answer` as it arrives.
  boost::asio::awaitable<Result<unsigned, boost::system::error_code>> exchange(
      std::string body, json_events::Parser* answer) const;
  // The answer built in `storage`, or its elements given to `elements` when it is a list.
  boost::asio::awaitable<Result<std::optional<json::value>, LogseqError>> read_answer(
      std::string method, json::array args, json_list::ElementSink* elements,
      boost::json::storage_ptr storage) const;
  // The answer's tokens given to `reader` as they arrive; then the answer `take` gives of what
  // the reader made of them (nothing for a list given element by element), checked.
  boost::asio::awaitable<Result<std::optional<json::value>, LogseqError>> read_tokens(
      std::string method, json::array args, json_events::Reader* reader,
      std::function<std::optional<json::value>()> take) const;
  // The failure a status tells of, if any.
  Result<void, LogseqError> answer_status(
      const Result<unsigned, boost::system::error_code>& status) const;
  // The answer read, or the failure its text or its "error" member tells of.
  static Result<std::optional<json::value>, LogseqError> answer_of(
      std::string method, Result<std::optional<json::value>, json::ParseError> value);

  std::string base_url_;
  std::string token_;
  std::uint64_t timeout_ms_;
  // The address, or why the base URL or the token cannot be used (never quoting the token).
  Result<Address, std::string> address_;
};

}  // namespace quillmap::client
