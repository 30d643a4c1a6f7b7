// The start-up readers of what the user writes: the configuration file's text (and the client's
// reading of its API URL and token), and the two environment variables with the home folder.
// An input is the file's text, unless its first byte is "e": then the rest is QUILLMAP_CONFIG,
// QUILLMAP_TIPS and HOME separated by NUL bytes, each one left out that the input does not reach.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client.hpp"
#include "config.hpp"
#include "env.hpp"
#include "json.hpp"
#include "support.hpp"

namespace quillmap::fuzz {
namespace {

// The configuration's own nesting limit: a text this reads is one the file reader reads.
constexpr std::size_t kDepth = 64;

// The same text with another token in the token's place: an error may depend on whether there
// is a token and of what kind, never on what it says.
std::optional<std::string> with_other_token(std::string_view text) {
  auto parsed = json::parse(text, kDepth);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  json::value* token = parsed->get_object().if_contains("authToken");
  if (token == nullptr || !token->is_string() || token->get_string().empty()) return std::nullopt;
  *token = "the other token";
  return json::write(*parsed);
}

void config_text(std::string_view text) {
  const auto config = config::parse_config(text);
  if (config.ok()) {
    check(!config->api_url.empty(), "a configuration has an API URL");
    check(!config->auth_token.empty(), "a configuration has a token");
    if (config->timeout_ms) {
      check(*config->timeout_ms >= 1 && *config->timeout_ms <= 2147483647,
            "the time-out is within its bounds");
    }
    // Only takes the URL and the token apart: nothing is sent.
    const client::LogseqClient client(*config);
  } else {
    const std::string message = config.error().text();
    check_client_text(message, "a configuration error has a text");
    if (const auto* invalid = std::get_if<config::ConfigError::InvalidJson>(&config.error().kind)) {
      check(invalid->detail.find('"') == std::string::npos,
            "a JSON error quotes nothing of the file", invalid->detail);
    }
  }
  if (const auto other = with_other_token(text)) {
    const auto again = config::parse_config(*other);
    check(again.ok() == config.ok(), "the token's text decides nothing");
    if (!again.ok()) {
      check(again.error().text() == config.error().text(), "an error never shows the token",
            config.error().text());
    }
  }
}

void environment(std::string_view input) {
  const std::vector<std::string_view> parts = split(input, '\0');
  // As the process reads them: bytes that are not UTF-8 become U+FFFD.
  std::map<std::string, std::string> vars;
  vars.emplace("QUILLMAP_CONFIG", text::from_bytes_lossy(parts[0]));
  if (parts.size() > 1) vars.emplace("QUILLMAP_TIPS", text::from_bytes_lossy(parts[1]));
  std::optional<std::string> home;
  if (parts.size() > 2) home = text::from_bytes_lossy(parts[2]);

  const auto env = env::Env::from_vars(vars, home);
  if (env.ok()) {
    check(!env->config_path.empty() && env->config_path.front() == '/',
          "the configuration path is absolute", env->config_path);
  } else {
    check_client_text(env.error().text(), "an environment error has a text");
  }
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap::fuzz;
  const std::string_view input = as_text(data, size);
  if (input.starts_with('e')) {
    environment(input.substr(1));
  } else {
    config_text(input);
  }
  return 0;
}
