// The TOON encoder over any JSON value. First byte "a": the rest is a JSON text, read with room
// for nesting past the encoder's limit. "b": the rest is raw bytes, put into an object as a key
// and as a text, so that text that is not UTF-8 reaches the encoder. Encoding never crashes and
// is deterministic; it fails exactly on text that is not UTF-8 or nesting of 256 levels or more,
// always with its one message; a text it writes is UTF-8, has no control character but the line
// feeds between lines, and no empty line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json.hpp"
#include "support.hpp"
#include "toon.hpp"

namespace quillmap::fuzz {
namespace {

// Arrays and objects nested, counting the outermost as 1.
std::size_t nesting(const json::value& v) {
  std::size_t deepest = 0;
  if (const json::array* items = v.if_array()) {
    for (const json::value& item : *items) deepest = std::max(deepest, nesting(item));
    return deepest + 1;
  }
  if (const json::object* members = v.if_object()) {
    for (const auto& member : *members) deepest = std::max(deepest, nesting(member.value()));
    return deepest + 1;
  }
  return 0;
}

void check_encoding(const json::value& value, bool should_encode) {
  const auto first = toon::encode(value);
  const auto second = toon::encode(value);
  check(first.ok() == should_encode, "encodes exactly well-formed values of bounded nesting",
        json::write(value));
  check(second.ok() == first.ok(), "encoding is deterministic");
  if (!first.ok()) {
    check(first.error().text() == "Failed to encode the result as TOON",
          "a failure has the one message", first.error().text());
    return;
  }
  const std::string& text = *first;
  check(*second == text, "encoding is deterministic", text);
  check(text::is_valid_utf8(text), "the text is UTF-8", text);
  const bool empty_root = value.is_object() && value.get_object().empty();
  check(text.empty() == empty_root, "only an empty object writes nothing", text);
  for (const std::string_view line : split(text, '\n')) {
    check(!line.empty() || empty_root, "no empty line", text);
    for (const char c : line) {
      check(static_cast<unsigned char>(c) >= 0x20, "control characters are escaped", text);
    }
  }
}

}  // namespace
}  // namespace quillmap::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmap;
  using namespace quillmap::fuzz;
  const auto [mode, rest] = choose(as_text(data, size), 2);
  if (mode == 0) {
    auto value = json::parse(rest, 300);
    if (value.ok()) check_encoding(*value, nesting(*value) < 256);
  } else {
    const json::value value =
        json::object{{rest, json::string(rest)}, {"k", json::array{json::string(rest), 1}}};
    check_encoding(value, text::is_valid_utf8(rest));
  }
  return 0;
}
