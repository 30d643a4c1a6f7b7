// The process entry: one scheduler on the main thread runs start-up (environment, configuration
// file, the Logseq client, the server state), serves MCP on standard input and output, and turns
// the outcome into the exit status. The only lines of its own go to standard error: the ready
// line, or the one failure line.
#include <sysexits.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "allocation.hpp"
#include "client.hpp"
#include "config.hpp"
#include "env.hpp"
#include "mcp/input.hpp"
#include "mcp/session.hpp"
#include "mcp/stdio.hpp"
#include "server.hpp"

namespace quillmap::main {
namespace {

namespace asio = boost::asio;

// Lines waiting between the input thread and the session: enough to keep the session busy,
// few enough that a flood waits in the pipe rather than in memory.
constexpr std::size_t kInputBacklog = 64;

int fail(const std::string& text) {
  std::fprintf(stderr, "Failed to start server: %s\n", text.c_str());
  return 1;
}

asio::awaitable<int> async_main() {
  auto env = env::Env::from_process();
  if (!env.ok()) co_return fail(env.error().text());
  auto config = config::load_config(env->config_path);
  if (!config.ok()) co_return fail(config.error().text());
  const bool tips = env->tips.value_or(config->tips.value_or(true));
  server::LogseqServer server(client::LogseqClient(*config), tips);

  const auto executor = co_await asio::this_coro::executor;
  mcp::Input input(executor, kInputBacklog);
  mcp::LineWriter writer(STDOUT_FILENO, executor);
  mcp::Session session(executor, server, [&writer](std::string line, std::function<void()> done) {
    writer.write(std::move(line), std::move(done));
  });
  std::optional<mcp::LineReader> reader;
  if (!input.read_socket(STDIN_FILENO)) reader.emplace(STDIN_FILENO, input.queue());

  auto handshake = co_await session.handshake(input);
  if (!handshake.ok()) co_return fail(handshake.error().text);
  std::fputs("quillmap server running on stdio\n", stderr);
  co_await session.serve(input);
  co_return 0;
}

int runtime_main() {
  // The scheduler makes its I/O and timer drivers on first use; a timer made here makes them
  // now, so a system that cannot give them stops the process before any start-up step.
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
    asio::steady_timer drivers(*io);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
    return EX_OSERR;
  }
  int status = 1;
  asio::co_spawn(*io, async_main(), [&](std::exception_ptr fault, int result) {
    if (!fault) {
      status = result;
      return;
    }
    try {
      std::rethrow_exception(fault);
    } catch (const std::exception& e) {
      status = fail(std::string("the server's task ended abnormally: ") + e.what());
    } catch (...) {
      status = fail("the server's task ended abnormally");
    }
  });
  io->run();
  return status;
}

}  // namespace
}  // namespace quillmap::main

int main() {
  quillmap::allocation::tune();
  // A write to a closed output then fails as an error the writer handles, instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  return quillmap::main::runtime_main();
}
