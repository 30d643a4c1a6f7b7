// The seam every tool plugs into: the services the server lends a call, the front that runs the
// steps every call takes before a tool's own work (parameter aliases, the arguments read against
// the schema, a cursor passed alone, the cursor read back), and one row of the tool table, which
// binds a tool's record to its handler. A tool writes its handler against its own `Args` (and
// `Resume`), never against the raw argument object:
//
//   awaitable<tool::Outcome> find_pages(tools::Call<Args, Resume> call, tools::Services services);
//   ...
//   tools::bind<find_pages::find_pages>(find_pages::definition()),
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "client.hpp"
#include "dates.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "paging.hpp"
#include "params.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"

namespace quillmap::tools {

/// What the server lends one tool call. The client and the snapshot store live as long as the
/// server, so a handler may hold these references across its waits; pass the struct by value.
struct Services {
  const client::LogseqClient& client;
  snapshots::Snapshots& snapshots;
  dates::Clock clock;
  bool tips;
};

/// What the front hands a paged tool: the arguments of a fresh call, or the cursor of a
/// continued one read back by the tool's `Resume::read`.
template <class Args, class Resume>
using Call = std::variant<Args, Resume>;

/// The parameter aliases an argument type folds before it is read: its `kAliases` table, or
/// none.
template <class Args>
constexpr std::span<const params::ParamAlias> aliases_of() {
  if constexpr (requires { Args::kAliases; }) {
    return Args::kAliases;
  } else {
    return {};
  }
}

/// The first steps of a call without a cursor: the aliases folded, then the arguments read
/// against the tool's schema.
template <class Args>
Result<Args, errors::ToolError> read_args(std::optional<json::object> arguments) {
  QM_TRY(const std::optional<json::object> folded,
         params::resolve_param_aliases(aliases_of<Args>(), arguments));
  return tool::parse_args<Args>(folded ? &*folded : nullptr);
}

/// The first steps of a paged call, in the order every paged tool takes them: the aliases
/// folded, the arguments read against the schema, and, when the call gives a cursor, the rule
/// that it comes alone followed by the tool's `Resume::read` of the token (given the tool's
/// name when it takes one).
template <class Args, class Resume>
Result<Call<Args, Resume>, errors::ToolError> read_call(std::optional<json::object> arguments,
                                                        std::string_view tool_name) {
  static_assert(!std::is_same_v<Args, Resume>, "a fresh call and a continued one must differ");
  QM_TRY(const std::optional<json::object> folded,
         params::resolve_param_aliases(aliases_of<Args>(), arguments));
  const json::object* given = folded ? &*folded : nullptr;
  QM_TRY(Args args, tool::parse_args<Args>(given));
  if (!args.cursor) return Call<Args, Resume>(std::in_place_index<0>, std::move(args));
  QM_CHECK(paging::cursor_alone(given, *tool::input_schema<Args>()));
  if constexpr (requires { Resume::read(*args.cursor, tool_name); }) {
    QM_TRY(Resume resume, Resume::read(*args.cursor, tool_name));
    return Call<Args, Resume>(std::in_place_index<1>, std::move(resume));
  } else {
    QM_TRY(Resume resume, Resume::read(*args.cursor));
    return Call<Args, Resume>(std::in_place_index<1>, std::move(resume));
  }
}

/// How one row runs a call: the tool's name, the call's arguments and the services, all by value.
using Run = boost::asio::awaitable<tool::Outcome> (*)(std::string name,
                                                      std::optional<json::object> arguments,
                                                      Services services);

/// One row of the tool table: what `tools/list` shows, and how a call runs.
struct Entry {
  tool::Tool definition;
  Run run;
};

namespace detail {

// The shapes of handler a row binds, told apart by what the handler takes.
template <class Handler>
struct HandlerShape {
  static_assert(sizeof(Handler) == 0,
                "a handler returns awaitable<tool::Outcome> and takes (Services), (const "
                "client::LogseqClient&), (Args, Services) or (Call<Args, Resume>, Services), each "
                "by value");
};

// No arguments: whatever the call sends is never read.
template <>
struct HandlerShape<boost::asio::awaitable<tool::Outcome> (*)(Services)> {
  template <auto handler>
  static boost::asio::awaitable<tool::Outcome> run(std::string, std::optional<json::object>,
                                                   Services services) {
    co_return co_await handler(std::move(services));
  }
};

// The client alone: a tool that takes no arguments and only asks Logseq.
template <>
struct HandlerShape<boost::asio::awaitable<tool::Outcome> (*)(const client::LogseqClient&)> {
  template <auto handler>
  static boost::asio::awaitable<tool::Outcome> run(std::string, std::optional<json::object>,
                                                   Services services) {
    co_return co_await handler(services.client);
  }
};

// Arguments without a cursor.
template <class Args>
struct HandlerShape<boost::asio::awaitable<tool::Outcome> (*)(Args, Services)> {
  template <auto handler>
  static boost::asio::awaitable<tool::Outcome> run(std::string,
                                                   std::optional<json::object> arguments,
                                                   Services services) {
    QM_CO_TRY(Args args, read_args<Args>(std::move(arguments)));
    co_return co_await handler(std::move(args), std::move(services));
  }
};

// A paged tool: fresh arguments or a cursor read back.
template <class Args, class Resume>
struct HandlerShape<boost::asio::awaitable<tool::Outcome> (*)(Call<Args, Resume>, Services)> {
  template <auto handler>
  static boost::asio::awaitable<tool::Outcome> run(std::string name,
                                                   std::optional<json::object> arguments,
                                                   Services services) {
    QM_CO_TRY(auto call, (read_call<Args, Resume>(std::move(arguments), name)));
    co_return co_await handler(std::move(call), std::move(services));
  }
};

}  // namespace detail

/// The row of a tool whose handler takes `Services` alone, the client alone, its `Args` and
/// `Services`, or its `Call<Args, Resume>` and `Services`; the front runs what comes before the
/// handler.
template <auto handler>
Entry bind(tool::Tool definition) {
  return Entry{std::move(definition),
               &detail::HandlerShape<decltype(handler)>::template run<handler>};
}

}  // namespace quillmap::tools
