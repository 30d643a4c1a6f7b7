/*
 * Turns two environment variables and the home folder into an Env, or into the first validation
 * error met. Env::from_process copies the variables that are set into a map, looks up the home
 * folder and hands both to Env::from_vars, which does the checking without reading the environment
 * itself. The path is checked before the tips setting, so when both are bad only the path is
 * reported. The path is judged by its text alone, and no file is opened here.
 */
#include "env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace quillmap::env {
namespace {

constexpr std::string_view kConfigVar = "QUILLMAP_CONFIG";
constexpr std::string_view kTipsVar = "QUILLMAP_TIPS";

constexpr std::array<std::string_view, 4> kOnWords = {"1", "true", "on", "yes"};
constexpr std::array<std::string_view, 4> kOffWords = {"0", "false", "off", "no"};

// HOME wins whenever it is set, even to an empty string; the password database is asked only when
// it is absent. An empty HOME therefore ends in the error of read_config_path, not in a second
// lookup.
std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME")) return text::from_bytes_lossy(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fallback size. The strings of the
  // entry live in this buffer, so pw_dir must be copied out before it goes away.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry and reports that only through a null
  // result, so both need testing.
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return text::from_bytes_lossy(found->pw_dir);
}

Result<std::string, config::ConfigError> read_config_path(
    const std::map<std::string, std::string>& vars, const std::optional<std::string>& home) {
  const auto it = vars.find(std::string(kConfigVar));
  if (it != vars.end()) {
    const std::string_view trimmed = text::trim(it->second);
    if (!trimmed.empty()) {
      if (trimmed.front() == '/') return std::string(trimmed);
      return err(config::validation_error(kConfigVar,
                                          "must be an absolute path (got \"" + it->second + "\")"));
    }
  }
  // Reached only when the variable is unset or blank, so a missing or relative home folder does no
  // harm while an absolute path is configured.
  if (!home || home->empty() || home->front() != '/') {
    return err(config::validation_error(
        kConfigVar,
        "must be set to an absolute path, as there is no home directory to find "
        "~/.quillmap/config.json in"));
  }
  std::string path = *home;
  // Avoids a doubled slash: "/" gives "/.quillmap/config.json" and "/home/a" gives
  // "/home/a/.quillmap/config.json".
  if (path.back() != '/') path += '/';
  return path + ".quillmap/config.json";
}

Result<std::optional<bool>, config::ConfigError> read_tips_setting(
    const std::map<std::string, std::string>& vars) {
  const auto it = vars.find(std::string(kTipsVar));
  if (it == vars.end()) return std::optional<bool>();
  // Case and outer blanks don't matter, so " ON " reads as true, while a value of blanks alone
  // counts as not set.
  const std::string word = text::to_lower(text::trim(it->second));
  if (word.empty()) return std::optional<bool>();
  for (std::string_view on : kOnWords) {
    if (word == on) return std::optional<bool>(true);
  }
  for (std::string_view off : kOffWords) {
    if (word == off) return std::optional<bool>(false);
  }
  std::string accepted;
  // The braced list needs both arrays to have one type, so the on and off words must stay equal in
  // number.
  for (const auto& words : {kOnWords, kOffWords}) {
    for (std::string_view w : words) {
      if (!accepted.empty()) accepted += ", ";
      accepted += w;
    }
  }
  return err(config::validation_error(
      kTipsVar, "must be one of " + accepted + " (got \"" + it->second + "\")"));
}

}  // namespace

Result<Env, config::ConfigError> Env::from_vars(const std::map<std::string, std::string>& vars,
                                                const std::optional<std::string>& home) {
  QM_TRY(std::string path, read_config_path(vars, home));
  QM_TRY(std::optional<bool> tips, read_tips_setting(vars));
  return Env{std::move(path), tips};
}

Result<Env, config::ConfigError> Env::from_process() {
  std::map<std::string, std::string> vars;
  for (std::string_view name : {kConfigVar, kTipsVar}) {
    if (const char* v = std::getenv(std::string(name).c_str())) {
      vars.emplace(name, text::from_bytes_lossy(v));
    }
  }
  return from_vars(vars, home_folder());
}

}  // namespace quillmap::env
