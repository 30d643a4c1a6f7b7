// What the fuzz targets share: the check that ends a run when a property fails (libFuzzer then
// keeps the input that broke it), the choice of a reader by the input's first byte, and the
// checks every text bound for the client must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "text.hpp"

namespace quillmap::fuzz {

/// Ends the run with the failed property's name and, when it helps, the text at fault.
[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(property.size()),
               property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  with: %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

inline void check(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

/// A text the client reads (an error text, a problem, a path): never empty, always UTF-8.
inline void check_client_text(std::string_view text, std::string_view what) {
  check(!text.empty(), what, "(empty)");
  check(text::is_valid_utf8(text), what, text);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The input's first byte as one of `choices` (0 for an empty input), and the rest. "a" is the
/// first choice, "b" the second and so on, so that seed files read as what they choose.
inline std::pair<std::size_t, std::string_view> choose(std::string_view input,
                                                       std::size_t choices) {
  if (input.empty()) return {0, input};
  const auto letter = static_cast<unsigned char>(input.front() - 'a');
  return {letter % choices, input.substr(1)};
}

/// The pieces of the text between separators, empty ones included.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace quillmap::fuzz
