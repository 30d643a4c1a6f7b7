/*
 * Checks how the config path and the tips setting are read from two variables and the home folder.
 * The table test passes a map and a home folder straight to Env::from_vars, while the second test
 * changes the process environment through ScopedEnv and calls Env::from_process. Either outcome,
 * settings or error, is turned by describe into one text to compare.
 */
#include "env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/table.hpp"

namespace quillmap::env {
namespace {

const std::string kConfigError = "Configuration validation failed: QUILLMAP_CONFIG ";
const std::string kNoHome =
    kConfigError +
    "must be set to an absolute path, as there is no home directory to find "
    "~/.quillmap/config.json in";
// Ends inside the open parenthesis, so each row adds the quoted value and the closing one.
const std::string kTipsError =
    "Configuration validation failed: QUILLMAP_TIPS must be one of 1, true, on, yes, 0, false, "
    "off, no (got ";

struct Case {
  const char* name;
  std::optional<std::string> config_var;  // QUILLMAP_CONFIG, when set
  std::optional<std::string> tips_var;    // QUILLMAP_TIPS, when set
  std::optional<std::string> home;
  std::string expected;  // the path and the tips setting, or the error's text
};

// Tips has three states, and unset must stay apart from off, so the optional is tested before its
// value is read.
std::string describe(const Result<Env, config::ConfigError>& env) {
  if (!env.ok()) return env.error().text();
  return env->config_path + (!env->tips   ? " (tips not set)"
                             : *env->tips ? " (tips on)"
                                          : " (tips off)");
}

TEST(EnvFromVars, ReadsPathAndTipsOrNamesTheBadVariable) {
  const std::string kDefault = "/h/.quillmap/config.json";
  const std::nullopt_t unset = std::nullopt;
  // Values are trimmed before they are judged, and one left empty counts as unset, but messages
  // quote the untrimmed text, as with " conf.json". The home folder matters only when no path is
  // given: /etc/q.json is accepted without one. When both variables are bad, the path is the one
  // reported. Tips words match in either case, yet full-width letters don't count as their ASCII
  // look-alikes.
  const Case cases[] = {
      {"default path from home", unset, unset, "/home/ann",
       "/home/ann/.quillmap/config.json (tips not set)"},
      {"home with trailing slash", unset, unset, "/home/ann/",
       "/home/ann/.quillmap/config.json (tips not set)"},
      {"absolute path trimmed", "  /etc/q.json \t", unset, unset, "/etc/q.json (tips not set)"},
      {"trimmed of Unicode white space", "\u00a0/etc/q.json\u2003", unset, unset,
       "/etc/q.json (tips not set)"},
      {"blank path is unset", "   ", unset, "/h", kDefault + " (tips not set)"},
      {"empty path is unset", "", unset, "/h", kDefault + " (tips not set)"},
      {"relative path", " conf.json", unset, "/h",
       kConfigError + "must be an absolute path (got \" conf.json\")"},
      {"no home", unset, unset, unset, kNoHome},
      {"relative home", unset, unset, "home", kNoHome},
      {"empty home", unset, unset, "", kNoHome},
      {"tips YES with blanks", unset, " YES ", "/h", kDefault + " (tips on)"},
      {"tips TRUE", unset, "TRUE", "/h", kDefault + " (tips on)"},
      {"tips on between Unicode blanks", unset, "\u3000On\u00a0", "/h", kDefault + " (tips on)"},
      {"tips 1", unset, "1", "/h", kDefault + " (tips on)"},
      {"tips off", unset, "off", "/h", kDefault + " (tips off)"},
      {"tips 0", unset, "0", "/h", kDefault + " (tips off)"},
      {"tips No", unset, "No", "/h", kDefault + " (tips off)"},
      {"tips empty is unset", unset, "", "/h", kDefault + " (tips not set)"},
      {"tips blank is unset", unset, " \t", "/h", kDefault + " (tips not set)"},
      {"tips other word", unset, " Maybe ", "/h", kTipsError + "\" Maybe \")"},
      {"tips full-width letters", unset, "ＹＥＳ", "/h", kTipsError + "\"ＹＥＳ\")"},
      {"both bad: config first", "x", "x", "/h",
       kConfigError + "must be an absolute path (got \"x\")"},
  };
  testing::for_each_case(cases, [](const Case& c) {
    std::map<std::string, std::string> vars;
    // An unset variable is left out of the map, which keeps it apart from the rows that pass an
    // empty text.
    if (c.config_var) vars.emplace("QUILLMAP_CONFIG", *c.config_var);
    if (c.tips_var) vars.emplace("QUILLMAP_TIPS", *c.tips_var);
    EXPECT_EQ(describe(Env::from_vars(vars, c.home)), c.expected);
  });
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    remember(name);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    remember(name);
    ::unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      // A variable that did not exist before is removed again, not left behind as an empty one.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    const char* old = std::getenv(name);
    // emplace leaves an existing entry alone, so the value from before the first change is kept.
    // QUILLMAP_CONFIG is set twice below, and the second call must not save the "" written by the
    // first. The old text is copied because a later setenv may invalidate the pointer from getenv.
    saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(EnvFromProcess, ReadsTheTwoVariablesAndTheHomeFolder) {
  ScopedEnv env;
  env.set("HOME", "/home/ann");
  env.set("QUILLMAP_CONFIG", "");
  env.unset("QUILLMAP_TIPS");
  EXPECT_EQ(describe(Env::from_process()), "/home/ann/.quillmap/config.json (tips not set)");

  env.set("QUILLMAP_CONFIG", "/etc/quillmap.json");
  env.set("QUILLMAP_TIPS", "off");
  EXPECT_EQ(describe(Env::from_process()), "/etc/quillmap.json (tips off)");

  // Bytes that are not UTF-8 reach the checks, and the message, as U+FFFD.
  env.set("QUILLMAP_TIPS", "o\xffn");
  // Dropping the bad byte would leave "on", a valid word; replacing it keeps the value refused.
  EXPECT_EQ(describe(Env::from_process()), kTipsError + "\"o\uFFFDn\")");
}

}  // namespace
}  // namespace quillmap::env
