#include "env.hpp"

#include <gtest/gtest.h>

#include "support/table.hpp"

namespace quillmap::env {
namespace {

using Vars = std::map<std::string, std::string>;

struct Case {
  const char* name;
  Vars vars;
  std::optional<std::string> home;
  std::string expected_path;  // empty when an error is expected
  std::optional<bool> expected_tips;
  std::string expected_error;
};

TEST(EnvFromVars, ReadsPathAndTipsOrNamesTheBadVariable) {
  const Case cases[] = {
      {"default path from home", {}, "/home/ann", "/home/ann/.quillmap/config.json", {}, ""},
      {"home with trailing slash", {}, "/home/ann/", "/home/ann/.quillmap/config.json", {}, ""},
      {"absolute path trimmed", {{"QUILLMAP_CONFIG", "  /etc/q.json \t"}}, {}, "/etc/q.json", {},
       ""},
      {"blank path is unset", {{"QUILLMAP_CONFIG", "   "}}, "/h", "/h/.quillmap/config.json", {},
       ""},
      {"relative path", {{"QUILLMAP_CONFIG", " conf.json"}}, "/h", "", {},
       "Configuration validation failed: QUILLMAP_CONFIG must be an absolute path (got \" "
       "conf.json\")"},
      {"no home", {}, {}, "", {},
       "Configuration validation failed: QUILLMAP_CONFIG must be set to an absolute path, as there "
       "is no home directory to find ~/.quillmap/config.json in"},
      {"relative home", {}, "home", "", {},
       "Configuration validation failed: QUILLMAP_CONFIG must be set to an absolute path, as there "
       "is no home directory to find ~/.quillmap/config.json in"},
      {"empty home", {}, "", "", {},
       "Configuration validation failed: QUILLMAP_CONFIG must be set to an absolute path, as there "
       "is no home directory to find ~/.quillmap/config.json in"},
      {"tips YES with blanks", {{"QUILLMAP_TIPS", " YES "}}, "/h", "/h/.quillmap/config.json", true,
       ""},
      {"tips off", {{"QUILLMAP_TIPS", "off"}}, "/h", "/h/.quillmap/config.json", false, ""},
      {"tips 0", {{"QUILLMAP_TIPS", "0"}}, "/h", "/h/.quillmap/config.json", false, ""},
      {"tips empty is unset", {{"QUILLMAP_TIPS", ""}}, "/h", "/h/.quillmap/config.json", {}, ""},
      {"tips other word", {{"QUILLMAP_TIPS", " Maybe "}}, "/h", "", {},
       "Configuration validation failed: QUILLMAP_TIPS must be one of 1, true, on, yes, 0, false, "
       "off, no (got \" Maybe \")"},
      {"both bad: config first", {{"QUILLMAP_CONFIG", "x"}, {"QUILLMAP_TIPS", "x"}}, "/h", "", {},
       "Configuration validation failed: QUILLMAP_CONFIG must be an absolute path (got \"x\")"},
      {"tips unicode upper case", {{"QUILLMAP_TIPS", "ＹＥＳ"}}, "/h", "", {},
       "Configuration validation failed: QUILLMAP_TIPS must be one of 1, true, on, yes, 0, false, "
       "off, no (got \"ＹＥＳ\")"},
      {"tips TRUE", {{"QUILLMAP_TIPS", "TRUE"}}, "/h", "/h/.quillmap/config.json", true, ""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto env = Env::from_vars(c.vars, c.home);
    if (c.expected_error.empty()) {
      ASSERT_TRUE(env.ok()) << env.error().text();
      EXPECT_EQ(env->config_path, c.expected_path);
      EXPECT_EQ(env->tips, c.expected_tips);
    } else {
      ASSERT_FALSE(env.ok());
      EXPECT_EQ(env.error().text(), c.expected_error);
    }
  });
}

}  // namespace
}  // namespace quillmap::env
