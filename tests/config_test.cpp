/*
 * Checks how configuration text and files become a Config or an error with an exact message.
 * Parsing and validation are tested on strings alone, and the time-out rule on single JSON
 * numbers. The loading tests write real files into a folder of their own under the system's
 * temporary directory and remove it at the end.
 */
#include "config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::config {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string expected_error;  // empty: the file is valid
};

TEST(ParseConfig, RefusesEveryBadFileWithItsText) {
  // Starts the messages about wrong values. Text that is not JSON gets another prefix and a
  // position.
  const std::string v = "Configuration validation failed: ";
  // A document that is no object is treated as one without a token, and apiUrl is checked before
  // authToken. Columns start at 1 and count characters: "é" takes two bytes but one column, so the
  // stray x is at 20, not 21. The number 1e400 is reported where it starts, column 30, and the row
  // of brackets at the 65th, the first one too deep.
  const Case cases[] = {
      {"array", "[]", v + "authToken is required"},
      {"null", "null", v + "authToken is required"},
      {"number", "5", v + "authToken is required"},
      {"no token", "{\"apiUrl\":\"http://x\"}", v + "authToken is required"},
      {"null token", "{\"authToken\":null}", v + "authToken is required"},
      {"empty token", "{\"authToken\":\"\"}", v + "authToken is required"},
      {"number token", "{\"authToken\":5}", v + "authToken must be a string"},
      {"bad url before bad token", "{\"authToken\":5,\"apiUrl\":true}",
       v + "apiUrl must be a string"},
      {"null timeout", "{\"authToken\":\"t\",\"timeoutMs\":null}",
       v + "timeoutMs must be a whole number of milliseconds, at least 1"},
      {"string timeout", "{\"authToken\":\"t\",\"timeoutMs\":\"5\"}",
       v + "timeoutMs must be a whole number of milliseconds, at least 1"},
      {"timeout too big", "{\"authToken\":\"t\",\"timeoutMs\":2147483648}",
       v + "timeoutMs must be at most 2147483647 milliseconds (about 24.8 days)"},
      {"fraction timeout", "{\"authToken\":\"t\",\"timeoutMs\":1.5}",
       v + "timeoutMs must be a whole number of milliseconds, at least 1"},
      {"string tips", "{\"authToken\":\"t\",\"tips\":\"yes\"}", v + "tips must be a boolean"},
      {"null tips", "{\"authToken\":\"t\",\"tips\":null}", v + "tips must be a boolean"},
      {"trailing text", "{\"authToken\":\"t\"} x",
       "Invalid JSON in config file: trailing characters at line 1 column 19"},
      {"trailing comma", "{\n  \"authToken\": \"t\",\n}",
       "Invalid JSON in config file: syntax error at line 3 column 1"},
      {"columns count characters", "{\n  \"authToken\": \"é\" x}",
       "Invalid JSON in config file: syntax error at line 2 column 20"},
      {"number beyond any double", "{\"authToken\":\"t\",\"timeoutMs\":1e400}",
       "Invalid JSON in config file: number out of range at line 1 column 30"},
      {"nesting far too deep", std::string(100000, '['),
       "Invalid JSON in config file: too deep at line 1 column 65"},
      {"empty file", "", "Invalid JSON in config file: incomplete JSON at line 1 column 1"},
      {"byte-order mark", "\xEF\xBB\xBF{\"authToken\":\"t\"}",
       "Invalid JSON in config file: syntax error at line 1 column 1"},
      {"valid", "{\"authToken\":\"t\"}", ""},
      {"valid with trailing blank lines", "{\"authToken\":\"t\"}\n\r\n\t ", ""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto config = parse_config(c.text);
    if (c.expected_error.empty()) {
      EXPECT_TRUE(config.ok()) << config.error().text();
    } else {
      // Ends the row here on an unexpected success, since there would be no error to read below.
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(config.error().text(), c.expected_error);
    }
  });
}

TEST(ParseConfig, KeepsValuesAsWrittenAndAppliesDefaults) {
  // Only an empty token counts as missing, so two blanks are kept. An empty apiUrl gets the
  // default address, while the single blank given further down stays. The unknown member is
  // ignored.
  auto defaults = parse_config("{\"authToken\":\"  \",\"apiUrl\":\"\",\"other\":[1]}");
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->auth_token, "  ");
  EXPECT_EQ(defaults->api_url, "http://127.0.0.1:12315");
  // An absent time-out stays unset, so a reader of the Config can tell it from one that was given.
  EXPECT_FALSE(defaults->timeout_ms.has_value());
  EXPECT_FALSE(defaults->tips.has_value());

  auto given = parse_config(
      "{\"authToken\":\"tok\",\"apiUrl\":\" \",\"timeoutMs\":2147483647,\"tips\":false}");
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->api_url, " ");
  EXPECT_EQ(given->timeout_ms, 2147483647u);
  EXPECT_EQ(given->tips, false);

  // Written by JavaScript, a token cut inside an emoji ends in a lone surrogate escape.
  auto cut = parse_config(R"({"authToken":"tok\ud83d","apiUrl":"http://h\udc00"})");
  ASSERT_TRUE(cut.ok()) << cut.error().text();
  // Half of a surrogate pair has no UTF-8 form, so each lone escape becomes U+FFFD, the bytes EF
  // BF BD, and the file still loads.
  EXPECT_EQ(cut->auth_token, "tok\xEF\xBF\xBD");
  EXPECT_EQ(cut->api_url, "http://h\xEF\xBF\xBD");
}

TEST(ParseConfig, NoMessageEverQuotesTheToken) {
  // A parser message that contains a double quote is replaced whole.
  const std::string secret = "sk-very-secret";
  // The three texts break right at the token or just after it, where a parser's message would be
  // likely to quote what it found: a token without quotes, one with text behind it, and one before
  // a doubled comma.
  for (const std::string& text :
       {"{\"authToken\": " + secret + "}", "{\"authToken\":\"" + secret + "\"" + secret,
        "{\"authToken\":\"" + secret + "\",,}"}) {
    auto config = parse_config(text);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().text().find(secret), std::string::npos) << config.error().text();
  }
}

struct TimeoutCase {
  const char* name;
  // Kept as JSON text, so that the parser decides between an integer and a floating-point number
  // as it does for a file.
  const char* number;
  std::string expected;  // the milliseconds, or the problem
};

TEST(CheckTimeoutMs, AcceptsWholeMillisecondsInRange) {
  // The problem text leaves out the member's name; the messages for a whole file put "timeoutMs"
  // in front of it.
  const std::string not_whole = "must be a whole number of milliseconds, at least 1";
  const std::string too_long = "must be at most 2147483647 milliseconds (about 24.8 days)";
  // What counts is the value and not its spelling, so 30000.0 and 3e4 pass. The largest value is
  // 2^31 - 1, and 2147483648 is the first one refused. Numbers far beyond it, such as 1e300, get
  // the same text.
  const TimeoutCase cases[] = {
      {"integer", "30000", "30000"},
      {"float without fraction", "30000.0", "30000"},
      {"exponent", "3e4", "30000"},
      {"smallest", "1", "1"},
      {"largest", "2147483647", "2147483647"},
      {"fraction", "1.5", not_whole},
      {"below one", "0.5", not_whole},
      {"negative", "-5", not_whole},
      {"negative float", "-5.0", not_whole},
      {"zero", "0", not_whole},
      {"zero float", "0.0", not_whole},
      {"too large", "2147483648", too_long},
      {"huge float", "1e300", too_long},
      {"u64 max", "18446744073709551615", too_long},
  };
  testing::for_each_case(cases, [](const TimeoutCase& c) {
    auto number = json::parse(c.number, 4);
    ASSERT_TRUE(number.ok());
    auto ms = check_timeout_ms(*number);
    // Folds both outcomes into one string, so a row needs a single expected value.
    EXPECT_EQ(ms.ok() ? std::to_string(ms.value()) : ms.error(), c.expected);
  });
}

TEST(LoadConfig, ReportsMissingFilesAndFoldersByTheirKind) {
  const auto dir = std::filesystem::temp_directory_path() / "quillmap-config-test";
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "missing.json").string();
  auto absent = load_config(missing);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().text(), "Configuration file not found: " + missing);

  // The folder exists, so the error gives its kind and not "not found".
  auto folder = load_config(dir.string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");

  const auto file = dir / "config.json";
  // The unnamed stream is closed at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(file) << "{\"authToken\":\"t\",\"timeoutMs\":500}";
  auto good = load_config(file.string());
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->timeout_ms, 500u);

  // Opening the stream again empties the file first. The byte 0xff cannot occur in UTF-8, so the
  // file is refused for its encoding although its JSON is well formed otherwise.
  std::ofstream(file, std::ios::binary) << "{\"authToken\":\"\xff\"}";
  auto not_utf8 = load_config(file.string());
  ASSERT_FALSE(not_utf8.ok());
  EXPECT_EQ(not_utf8.error().text(), "stream did not contain valid UTF-8");
  std::filesystem::remove_all(dir);
}

// Opening a named pipe for reading would wait for a writer: the start must fail at once instead.
TEST(LoadConfig, RefusesWhatIsNotARegularFileWithoutReadingIt) {
  const auto dir = std::filesystem::temp_directory_path() / "quillmap-config-kind-test";
  // A pipe or link left by a run that was cut short would make mkfifo or create_symlink fail, so
  // the folder is cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto file = dir / "config.json";
  std::ofstream(file) << "{\"authToken\":\"t\"}";
  const auto link = dir / "link.json";
  // Shows that a link is judged by what it points to.
  std::filesystem::create_symlink(file, link);

  struct Case {
    const char* name;
    std::string path;
    const char* expected;  // the error's text, or "" when the file reads
  };
  // Must outlive the table, whose row keeps only a pointer into this string.
  const std::string fifo_text = fifo + " is a named pipe (FIFO), not a regular file";
  const Case cases[] = {
      {"a named pipe", fifo, fifo_text.c_str()},
      {"a character device", "/dev/null", "/dev/null is a character device, not a regular file"},
      {"a link to a regular file", link.string(), ""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    auto loaded = load_config(c.path);
    EXPECT_EQ(loaded.ok() ? "" : loaded.error().text(), c.expected);
  });
  std::filesystem::remove_all(dir);
}

TEST(LoadConfig, ReadsFilesUpToOneMebibyte) {
  const auto dir = std::filesystem::temp_directory_path() / "quillmap-config-size-test";
  std::filesystem::create_directories(dir);
  const auto file = dir / "config.json";
  const std::string json = "{\"authToken\":\"t\"}";
  // 2^20 = 1048576 bytes. The JSON takes 17 of them, so 1048559 blanks fill the file exactly to
  // the limit.
  const std::size_t limit = std::size_t{1} << 20;

  std::ofstream(file, std::ios::binary) << json << std::string(limit - json.size(), ' ');
  auto at_limit = load_config(file.string());
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit->auth_token, "t");

  // One blank more than before. Blanks after the value are valid, so only the size can be the
  // reason for the refusal.
  std::ofstream(file, std::ios::binary) << json << std::string(limit + 1 - json.size(), ' ');
  auto over = load_config(file.string());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(),
            "the file is larger than 1048576 bytes, far more than a configuration holds");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillmap::config
