/*
 * Turns a stored API failure into the message a user reads. The variant's current alternative
 * picks one overload of a local visitor, which builds the text from that alternative's fields
 * alone. Connection, time-out and token failures also carry numbered steps to fix them; the rest
 * are a single sentence or label.
 */
#include "client_error.hpp"

#include <string>
#include <variant>

namespace quillmap::client {

std::string LogseqError::text() const {
  // There is no catch-all overload, so a new alternative in the variant doesn't compile until it
  // gets its own text here.
  struct Visitor {
    std::string operator()(const Connect& e) const {
      return "Cannot connect to LogSeq at " + e.url + "\n\nError: " + e.error +
             "\n\nSteps to fix:\n1. Start LogSeq desktop application\n2. Enable HTTP API server: "
             "Settings \u2192 Advanced \u2192 Enable HTTP API server\n3. Verify API URL in "
             "~/.quillmap/config.json matches LogSeq's HTTP server port";
    }
    std::string operator()(const Timeout& e) const {
      return "LogSeq at " + e.url + " did not respond within " + std::to_string(e.ms) +
             "ms\n\nSteps to fix:\n1. Check that LogSeq is not busy (indexing, a stuck window or a "
             "very large graph)\n2. Retry the request\n3. To allow slower calls, raise "
             "\"timeoutMs\" in ~/.quillmap/config.json (default 30000, per API call)";
    }
    std::string operator()(const Unauthorized& e) const {
      return "LogSeq at " + e.url +
             " rejected the auth token (HTTP 401)\n\nSteps to fix:\n1. The token is invalid or has "
             "been changed. Regenerate it in LogSeq's API settings\n2. Update \"authToken\" in "
             "~/.quillmap/config.json\n3. See tests/integration/setup.md for details";
    }
    std::string operator()(const Http& e) const {
      // The separator is written even when the reason is empty: status 599 without a phrase gives
      // "HTTP 599: ", with a trailing space.
      return "HTTP " + std::to_string(e.status) + ": " + e.reason;
    }
    std::string operator()(const Api& e) const { return "LogSeq API error: " + e.message; }
    std::string operator()(const NotJson& e) const {
      return "LogSeq answered " + e.method + " with a body that is not JSON";
    }
    std::string operator()(const TooDeep& e) const {
      // The limit is itself still readable, hence "more than": with a limit of 64, level 65 is the
      // first refused.
      return "LogSeq answered " + e.method + " with JSON nested more than " +
             std::to_string(e.limit) + " levels deep, deeper than this server reads";
    }
  };
  return std::visit(Visitor{}, kind);
}

}  // namespace quillmap::client
