// The configuration file: the Logseq API address and token, the request time-out and the tips
// preference, read and validated once at start-up. Every problem is a ConfigError whose text
// names the variable or key at fault and never quotes the token.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "result.hpp"

namespace quillmap::config {

/// The file's content after validation.
struct Config {
  std::string api_url;                      // never empty: a default applies
  std::string auth_token;                   // never empty
  std::optional<std::uint64_t> timeout_ms;  // 1 to 2147483647 when present
  std::optional<bool> tips;
};

/// A start-up error of the environment or the configuration file.
struct ConfigError {
  struct FileNotFound {
    std::string path;
  };
  struct InvalidJson {
    std::string detail;
  };
  struct Validation {
    std::string field;
    std::string problem;
  };
  struct Io {
    std::string message;  // the operating system's own text
  };
  std::variant<FileNotFound, InvalidJson, Validation, Io> kind;

  /// The display text that start-up prints after "Failed to start server: ".
  std::string text() const;
};

/// Reads the whole file at `path` and validates it.
Result<Config, ConfigError> load_config(const std::string& path);

/// Validates the text of a configuration file.
Result<Config, ConfigError> parse_config(std::string_view text);

/// A `Validation` error for a variable or key.
ConfigError validation_error(std::string_view field, std::string_view problem);

/// The time-out in milliseconds from a JSON number, or the problem text.
Result<std::uint64_t, std::string> check_timeout_ms(const boost::json::value& number);

/// Plain HTTP to the IPv4 loopback address on port 12315, no path, no trailing slash.
std::string default_api_url();

}  // namespace quillmap::config
