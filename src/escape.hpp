// Search text made to match literally inside a regular expression.
#pragma once

#include <string>
#include <string_view>

namespace quillmap::escape {

/// The text with a backslash before each of $ ( ) * + . ? [ \ ] ^ { | }; every other
/// character, "-" and "/" included, is copied unchanged.
std::string escape_regex(std::string_view text);

}  // namespace quillmap::escape
