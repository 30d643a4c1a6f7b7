#include "escape.hpp"

namespace quillmap::escape {

std::string escape_regex(std::string_view text) {
  // Byte by byte is safe: all special characters are ASCII, which never occurs inside a
  // multi-byte UTF-8 character.
  constexpr std::string_view kSpecial = "$()*+.?[\\]^{|}";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace quillmap::escape
