/*
 * Keeps one table that pairs each tool's definition with the function that runs it, and answers
 * both listing and calling from it, so a listed name is also a callable one. The table is built on
 * first use; list() copies the definitions out of it, and dispatch() looks a row up by name and
 * awaits its function. A new tool needs its row in build_table().
 */
#include "tools/mod.hpp"

#include <algorithm>
#include <vector>

#include "tools/check_links/arguments.hpp"
#include "tools/check_links/mod.hpp"
#include "tools/explore_context/mod.hpp"
#include "tools/explore_network/mod.hpp"
#include "tools/explore_timeline/mod.hpp"
#include "tools/find_blocks/mod.hpp"
#include "tools/find_pages/mod.hpp"
#include "tools/get_block/mod.hpp"
#include "tools/get_current/mod.hpp"
#include "tools/get_graph/mod.hpp"
#include "tools/get_page/mod.hpp"

namespace quillmap::tools {
namespace {

// Gives check_links the arguments-and-services form that bind is used with here, since respond
// takes only the client.
boost::asio::awaitable<tool::Outcome> check_links_call(check_links::Args args, Services services) {
  co_return co_await check_links::respond(std::move(args), services.client);
}

std::vector<Entry> build_table() {
  std::vector<Entry> rows;
  rows.push_back(bind<check_links_call>(check_links::definition()));
  rows.push_back(bind<explore_context::explore_context>(explore_context::definition()));
  // Entered without bind: run itself receives the name and the raw arguments, just as dispatch()
  // passes them.
  rows.push_back(Entry{explore_network::definition(), &explore_network::run});
  rows.push_back(bind<explore_timeline::explore_timeline>(explore_timeline::definition()));
  rows.push_back(bind<find_blocks::find_blocks>(find_blocks::definition()));
  rows.push_back(bind<find_pages::find_pages>(find_pages::definition()));
  rows.push_back(bind<get_block::get_block>(get_block::definition()));
  rows.push_back(bind<get_current::get_current>(get_current::definition()));
  rows.push_back(bind<get_graph::get_graph>(get_graph::definition()));
  rows.push_back(bind<get_page::get_page>(get_page::definition()));
  return rows;
}

}  // namespace

std::span<const Entry> table() {
  // The vector is never changed after it is built and lives until the program ends, so the
  // returned span and dispatch()'s row stay valid across suspensions.
  static const std::vector<Entry> rows = build_table();
  return rows;
}

const std::vector<tool::Tool>& list() {
  static const std::vector<tool::Tool> records = [] {
    std::vector<tool::Tool> out;
    for (const Entry& row : table()) out.push_back(row.definition);
    return out;
  }();
  return records;
}

// `client` and `snapshots` are held by reference while the tool runs, so the caller must keep both
// alive until the awaited call completes.
boost::asio::awaitable<std::optional<tool::Outcome>> dispatch(
    dates::Clock clock, std::optional<json::object> arguments, std::string name,
    const client::LogseqClient& client, snapshots::Snapshots& snapshots, bool tips) {
  const std::span<const Entry> rows = table();
  const auto row = std::ranges::find(
      rows, name, [](const Entry& e) -> const std::string& { return e.definition.name; });
  // An unknown name gives nothing, which the caller can tell apart from an outcome that a tool
  // produced.
  if (row == rows.end()) co_return std::nullopt;
  // The name can be moved now because the search is over and `row` points into the table, not into
  // the name.
  co_return co_await row->run(std::move(name), std::move(arguments),
                              Services{client, snapshots, std::move(clock), tips});
}

}  // namespace quillmap::tools
