// What the process environment tells the server before it starts: where the configuration file
// is (QUILLMAP_CONFIG, else ~/.quillmap/config.json) and whether tips are switched on or off
// (QUILLMAP_TIPS). The checks run on a plain map so tests never touch the real environment.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "config.hpp"
#include "result.hpp"

namespace quillmap::env {

struct Env {
  std::string config_path;   // absolute
  std::optional<bool> tips;  // not set, on or off

  /// Reads the two variables and the home folder of this process.
  static Result<Env, config::ConfigError> from_process();

  /// The checks on a map from variable name to value (each set variable, empty ones included)
  /// and the home folder, when there is one.
  static Result<Env, config::ConfigError> from_vars(const std::map<std::string, std::string>& vars,
                                                    const std::optional<std::string>& home);
};

}  // namespace quillmap::env
