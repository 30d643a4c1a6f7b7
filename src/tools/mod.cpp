#include "tools/mod.hpp"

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

// A tool that is listed but whose operation this build does not have yet answers so, plainly,
// rather than with a made-up success.
tool::Outcome not_available(std::string_view name) {
  return err(errors::ToolError::Message{std::string(name) +
                                        " is not available in this build of quillmap."});
}

// The texts of a tool's answer, each one text content in order.
tool::Outcome texts_result(std::vector<std::string> texts) {
  mcp::CallToolResult result;
  for (std::string& text : texts) result.content.push_back({std::move(text)});
  return result;
}

boost::asio::awaitable<tool::Outcome> get_page_sequence(std::optional<json::object> arguments,
                                                        const client::LogseqClient& client,
                                                        snapshots::Snapshots& snapshots,
                                                        bool tips) {
  QM_CO_TRY(get_page::Texts texts,
            co_await get_page::get_page(std::move(arguments), client, snapshots, tips));
  co_return texts_result(std::move(texts));
}

boost::asio::awaitable<tool::Outcome> check_links_sequence(const json::object* arguments) {
  QM_CO_CHECK(tool::parse_args<check_links::Args>(arguments));
  co_return not_available("logseq_check_links");
}

}  // namespace

std::vector<tool::Tool> list() {
  return {check_links::definition(),     explore_context::definition(),
          explore_network::definition(), explore_timeline::definition(),
          find_blocks::definition(),     find_pages::definition(),
          get_block::definition(),       get_current::definition(),
          get_graph::definition(),       get_page::definition()};
}

}  // namespace quillmap::tools

namespace quillmap::tools {

boost::asio::awaitable<std::optional<tool::Outcome>> dispatch([[maybe_unused]] dates::Clock clock,
                                                              std::optional<json::object> arguments,
                                                              std::string_view name,
                                                              const client::LogseqClient& client,
                                                              snapshots::Snapshots& snapshots,
                                                              bool tips) {
  if (name == "logseq_get_page") {
    co_return co_await get_page_sequence(std::move(arguments), client, snapshots, tips);
  }
  const json::object* args = arguments ? &*arguments : nullptr;
  if (name == "logseq_check_links") co_return co_await check_links_sequence(args);
  if (name == "logseq_get_graph") co_return co_await get_graph::get_graph(client);
  for (const tool::Tool& listed : list()) {
    if (listed.name == name) co_return not_available(name);
  }
  co_return std::nullopt;
}

}  // namespace quillmap::tools
