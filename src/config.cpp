#include "config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "json.hpp"
#include "text.hpp"

namespace quillmap::config {
namespace {

constexpr std::uint64_t kMaxTimeoutMs = 2147483647;
constexpr std::size_t kConfigMaxDepth = 64;
// Far beyond any real configuration; it stops a path such as /dev/zero from filling memory.
constexpr std::size_t kMaxConfigBytes = 1 << 20;
constexpr const char* kTimeoutProblem = "must be a whole number of milliseconds, at least 1";
constexpr const char* kStringProblem = "must be a string";

// Any parser message that quotes something may quote the token, so none such is ever shown.
constexpr const char* kQuotedParserMessage =
    "the file is not valid JSON (an unquoted value, a trailing comma or a byte-order mark?); the "
    "parser's message is not shown, as it may quote the authToken";

// Closes the file when the read ends, whichever way.
struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd); }
  int fd;
};

// The refusal of a path that names neither a regular file nor a folder.
std::string not_regular_text(const std::string& path, mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                                      : nullptr;
  if (kind == nullptr) return path + " is not a regular file";
  return path + " is " + kind + ", not a regular file";
}

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

const json::value* member(const json::value& top, std::string_view key) {
  const json::object* obj = top.if_object();
  return obj ? obj->if_contains(key) : nullptr;
}

bool is_empty_string(const json::value& v) {
  return v.is_string() && v.get_string().empty();
}

}  // namespace

std::string ConfigError::text() const {
  struct Visitor {
    std::string operator()(const FileNotFound& e) const {
      return "Configuration file not found: " + e.path;
    }
    std::string operator()(const InvalidJson& e) const {
      return "Invalid JSON in config file: " + e.detail;
    }
    std::string operator()(const Validation& e) const {
      return "Configuration validation failed: " + e.field + " " + e.problem;
    }
    std::string operator()(const Io& e) const { return e.message; }
  };
  return std::visit(Visitor{}, kind);
}

ConfigError validation_error(std::string_view field, std::string_view problem) {
  return ConfigError{ConfigError::Validation{std::string(field), std::string(problem)}};
}

std::string default_api_url() {
  return "http://127.0.0.1:12315";
}

Result<std::uint64_t, std::string> check_timeout_ms(const json::value& number) {
  std::uint64_t ms = 0;
  if (number.is_uint64()) {
    ms = number.get_uint64();
  } else if (number.is_int64() && number.get_int64() >= 0) {
    ms = static_cast<std::uint64_t>(number.get_int64());
  } else {
    const double d = number.to_number<double>();
    if (!(d >= 1) || std::trunc(d) != d) return err(std::string(kTimeoutProblem));
    ms = d >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                     : static_cast<std::uint64_t>(d);
  }
  if (ms == 0) return err(std::string(kTimeoutProblem));
  if (ms > kMaxTimeoutMs) {
    return err(std::string("must be at most 2147483647 milliseconds (about 24.8 days)"));
  }
  return ms;
}

Result<Config, ConfigError> parse_config(std::string_view text) {
  auto parsed = json::parse(text, kConfigMaxDepth);
  if (!parsed) {
    const auto [line, column] = json::line_column(text, parsed.error().offset);
    std::string detail = parsed.error().message + " at line " + std::to_string(line) + " column " +
                         std::to_string(column);
    if (detail.find('"') != std::string::npos) detail = kQuotedParserMessage;
    return err(ConfigError{ConfigError::InvalidJson{std::move(detail)}});
  }
  const json::value& top = parsed.value();
  Config config;

  const json::value* token = member(top, "authToken");
  if (!token || token->is_null() || is_empty_string(*token)) {
    return err(validation_error("authToken", "is required"));
  }

  const json::value* url = member(top, "apiUrl");
  if (!url || url->is_null() || is_empty_string(*url)) {
    config.api_url = default_api_url();
  } else if (url->is_string()) {
    config.api_url = std::string(url->get_string());
  } else {
    return err(validation_error("apiUrl", kStringProblem));
  }

  if (!token->is_string()) return err(validation_error("authToken", kStringProblem));
  config.auth_token = std::string(token->get_string());

  if (const json::value* timeout = member(top, "timeoutMs")) {
    if (!timeout->is_number()) return err(validation_error("timeoutMs", kTimeoutProblem));
    auto ms = check_timeout_ms(*timeout);
    if (!ms) return err(validation_error("timeoutMs", ms.error()));
    config.timeout_ms = ms.value();
  }

  if (const json::value* tips = member(top, "tips")) {
    if (!tips->is_bool()) return err(validation_error("tips", "must be a boolean"));
    config.tips = tips->get_bool();
  }
  return config;
}

Result<Config, ConfigError> load_config(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come, and the
  // server would hang before its first line. Asking what the path is before opening it would
  // leave a moment for it to become one; the open descriptor is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return err(ConfigError{ConfigError::FileNotFound{path}});
    return err(ConfigError{ConfigError::Io{os_error_text(code)}});
  }
  const Descriptor file{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return err(ConfigError{ConfigError::Io{os_error_text(errno)}});
  // A folder opens without complaint; reading it is what fails.
  if (S_ISDIR(info.st_mode)) return err(ConfigError{ConfigError::Io{os_error_text(EISDIR)}});
  // A pipe, a socket or a device may never end, or never send anything.
  if (!S_ISREG(info.st_mode)) {
    return err(ConfigError{ConfigError::Io{not_regular_text(path, info.st_mode)}});
  }
  // Read in small pieces up to one byte past the limit: a configuration is a few hundred bytes,
  // and filling a buffer of the limit's size first would cost the start of every server.
  std::string content;
  char piece[4096];
  while (content.size() <= kMaxConfigBytes) {
    const std::size_t wanted = std::min(sizeof piece, kMaxConfigBytes + 1 - content.size());
    const ssize_t got = ::read(fd, piece, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return err(ConfigError{ConfigError::Io{os_error_text(errno)}});
    if (got == 0) break;
    content.append(piece, static_cast<std::size_t>(got));
  }
  if (content.size() > kMaxConfigBytes) {
    return err(
        ConfigError{ConfigError::Io{"the file is larger than " + std::to_string(kMaxConfigBytes) +
                                    " bytes, far more than a configuration holds"}});
  }
  if (!text::is_valid_utf8(content)) {
    return err(ConfigError{ConfigError::Io{"stream did not contain valid UTF-8"}});
  }
  return parse_config(content);
}

}  // namespace quillmap::config
