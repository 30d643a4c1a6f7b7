#include "tools/get_current/mod.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>
#include <optional>
#include <utility>

#include "block_tree.hpp"
#include "pages_by_ids.hpp"
#include "tools/get_current/arguments.hpp"
#include "tools/get_current/context.hpp"
#include "tools/get_current/wire.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::get_current {
namespace {

namespace asio = boost::asio;
using Answer = Result<json::value, client::LogseqError>;

// One editor read without arguments. The answer travels in an optional because a spawned
// coroutine hands back a default value when it ends by an exception.
asio::awaitable<std::optional<Answer>> ask(const client::LogseqClient& client, std::string method) {
  co_return co_await client.request(std::move(method), {});
}

// A read's outcome as the call sees it: the answer's reader applied to a successful request.
template <class Read>
auto read_answer(std::optional<Answer> answer, Read read)
    -> Result<typename decltype(read(json::value()))::value_type, errors::ToolError> {
  if (!answer->ok()) return err(std::move(*answer).error());
  auto value = read(std::move(**answer));
  if (!value.ok()) return err(std::move(value).error());
  return std::move(value).value();
}

// The page names of the ids, from one Datalog query: nothing when Logseq gave no answer.
asio::awaitable<Result<std::optional<PageNames>, errors::ToolError>> look_up_names(
    const client::LogseqClient& client, std::vector<std::int64_t> ids) {
  std::vector<std::uint64_t> positive;
  positive.reserve(ids.size());
  for (const std::int64_t id : ids) {
    if (id < 1) co_return err(edn::InvalidValue{edn::InvalidValue::EntityId{id}});
    positive.push_back(static_cast<std::uint64_t>(id));
  }
  edn::Query query = pages_by_ids::pages_by_ids(positive);
  QM_CO_TRY(json::value answer,
            co_await client.datascript_query(std::move(query.text), std::move(query.inputs)));
  QM_CO_TRY(auto rows, quillmap::wire::pulled_page_rows(std::move(answer)));
  if (!rows) co_return std::optional<PageNames>();
  PageNames names;
  for (const std::optional<json::value>& page : *rows) {
    if (!page) continue;
    if (const auto id = entity::id_of(&*page)) names[*id] = entity::page_display_name(&*page);
  }
  co_return std::optional<PageNames>(std::move(names));
}

}  // namespace

tool::Tool definition() {
  // Not idempotent: the answer follows whatever the user opens or selects between two calls.
  return tool::Tool::read_only(
      "logseq_get_current", "Get Current Context",
      "Get what the user is looking at in LogSeq right now: the open page, the block being "
      "edited, and any selected blocks.\n\n**Use when:** the user says \"this page\", \"this "
      "block\" or \"what I'm looking at\" without naming it. Then pass the page name to "
      "logseq_explore_context or logseq_get_page.\n\n**Can't find:** anything not open right "
      "now. Returns page: null with a message when no page is open.",
      tool::input_schema<Args>(), /*idempotent=*/false);
}

asio::awaitable<tool::Outcome> get_current(const client::LogseqClient& client) {
  // The three reads are independent, so the call waits about one round trip, not three; all
  // three run to their end whatever the others give.
  const auto executor = co_await asio::this_coro::executor;
  auto [order, page_thrown, page_answer, block_thrown, block_answer, selection_thrown,
        selection_answer] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, ask(client, std::string(wire::kGetCurrentPage)), asio::deferred),
          asio::co_spawn(executor, ask(client, std::string(wire::kGetCurrentBlock)),
                         asio::deferred),
          asio::co_spawn(executor, ask(client, std::string(wire::kGetSelectedBlocks)),
                         asio::deferred))
          .async_wait(asio::experimental::wait_for_all(), asio::deferred);
  (void)order;
  for (const std::exception_ptr& thrown : {page_thrown, block_thrown, selection_thrown}) {
    if (thrown) std::rethrow_exception(thrown);
  }

  Current current;
  QM_CO_TRY(current.page, read_answer(std::move(page_answer), wire::current_page));
  QM_CO_TRY(current.block, read_answer(std::move(block_answer), wire::current_block));
  QM_CO_TRY(current.selection, read_answer(std::move(selection_answer), [](json::value answer) {
              return quillmap::wire::page_blocks_tree(wire::kGetSelectedBlocks, std::move(answer));
            }));
  if (current.selection) block_tree::cut_at_max_level(*current.selection);

  const Classified classified = classify(current);
  NameLookup lookup = names_to_look_up(classified);
  bool names_available = true;
  if (!lookup.missing.empty()) {
    QM_CO_TRY(std::optional<PageNames> found,
              co_await look_up_names(client, std::move(lookup.missing)));
    if (found) {
      for (auto& [id, name] : *found) lookup.names[id] = std::move(name);
    } else {
      names_available = false;
    }
  }
  const CurrentContext context =
      fit_to_budget(build_context(classified, lookup.names, names_available));
  co_return tool::text_result(json::write(context.into_value()));
}

}  // namespace quillmap::tools::get_current
