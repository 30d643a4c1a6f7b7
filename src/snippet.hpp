// The one-line snippet that stands for a block wherever the whole block would be too long, and
// the character cut it is made with. Lengths count code points, never bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text.hpp"

namespace quillmap::snippet {

/// The snippet of a text: at most 80 characters, no line feed, possibly empty.
struct Snippet {
  /// The first line (split at line feeds only) that is not blank, trimmed at both ends; kept
  /// whole up to 80 characters, else its first 77 with trailing white space removed and "..."
  /// appended. The empty text when no text is given or every line is blank.
  static std::string of(std::optional<std::string_view> text);
};

/// The longest prefix of the text that holds at most `n` characters (a view into it).
using text::first_chars;

}  // namespace quillmap::snippet
