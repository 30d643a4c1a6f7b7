// The failure of one call to Logseq's HTTP API, apart from the client that makes the calls, so
// that what only reads or words the failure does not pull in the HTTP client and Asio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace quillmap::client {

/// The failure of one API call.
struct LogseqError {
  struct Connect {
    std::string url;    // the API base URL as configured
    std::string error;  // the HTTP client's own description
  };
  struct Timeout {
    std::string url;
    std::uint64_t ms;
  };
  struct Unauthorized {
    std::string url;
  };
  struct Http {
    std::uint16_t status;
    std::string reason;  // the standard reason phrase, empty when the status has none
  };
  struct Api {
    std::string message;
  };
  struct NotJson {
    std::string method;
  };
  /// JSON whose arrays and objects nest deeper than the client reads.
  struct TooDeep {
    std::string method;
    std::size_t limit;  // the deepest level read
  };
  std::variant<Connect, Timeout, Unauthorized, Http, Api, NotJson, TooDeep> kind;

  std::string text() const;
};

}  // namespace quillmap::client
