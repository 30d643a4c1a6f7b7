/*
 * Cuts a text down to its first non-blank line, ending it in "..." when it is too long.
 */
#include "snippet.hpp"

#include <algorithm>

namespace quillmap::snippet {
namespace {

constexpr std::size_t kMaxChars = 80;
constexpr std::size_t kCutChars = 77;  // leaves room for the "..." within kMaxChars

std::string_view first_non_blank_line(std::string_view text) {
  std::size_t start = 0;
  // Without a further line feed `end` is the size, so `start` becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text::trim(text.substr(start, end - start));
    if (!line.empty()) return line;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string Snippet::of(std::optional<std::string_view> text) {
  if (!text) return {};
  const std::string_view line = first_non_blank_line(*text);
  if (text::count_chars(line) <= kMaxChars) return std::string(line);
  // Trimmed again because the cut may fall just after a space.
  std::string out(text::trim_end(first_chars(line, kCutChars)));
  out += "...";
  return out;
}

}  // namespace quillmap::snippet
