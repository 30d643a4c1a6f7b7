// The process entry: start-up reads the environment and the configuration file and reports any
// failure with one line on standard error and status 1.
#include <csignal>
#include <cstdio>
#include <string>

#include "config.hpp"
#include "env.hpp"

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "Failed to start server: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  auto env = quillmap::env::Env::from_process();
  if (!env) return fail(env.error().text());
  auto config = quillmap::config::load_config(env->config_path);
  if (!config) return fail(config.error().text());
  return 0;
}
