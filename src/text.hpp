// Unicode text helpers shared by every module: UTF-8 walking, the White_Space property, full
// case mappings (ICU) and trimming. Texts are UTF-8 std::string throughout the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmap::text {

/// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string from_bytes_lossy(std::string_view bytes);

/// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

/// Decodes the code point at `pos` of well-formed UTF-8 and moves `pos` past it. Ill-formed
/// bytes decode one at a time as U+FFFD so callers never stall.
char32_t next_code_point(std::string_view s, std::size_t& pos);

/// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

/// The text's code points, ill-formed bytes read one at a time as U+FFFD: for work that indexes
/// characters rather than bytes.
std::u32string code_points(std::string_view s);

/// The Unicode White_Space property.
bool is_white_space(char32_t c);

/// The text without White_Space at either end.
std::string_view trim(std::string_view s);
/// The text without White_Space at its end.
std::string_view trim_end(std::string_view s);
/// The White_Space that ends the text: what trim_end takes off.
std::string_view trailing_white_space(std::string_view s);

/// Whether every character is White_Space (true for the empty text).
bool is_blank(std::string_view s);

/// The number of Unicode scalar values.
std::size_t count_chars(std::string_view s);

/// The first `n` characters (scalar values) of the text.
std::string_view first_chars(std::string_view s, std::size_t n);

/// The full Unicode lower-case mapping of the whole text (context rules such as final sigma
/// applied), the mapping of a general-purpose to_lowercase.
std::string to_lower(std::string_view s);

/// The full lower-case mapping of one character alone, without context rules.
std::u32string lower_mapping(char32_t c);

/// The canonical decomposition of the text (Normalization Form D).
std::string to_nfd(std::string_view s);

/// Whether the character is of the general category Mark (Mn, Mc or Me).
bool is_mark(char32_t c);

/// The text with its first character replaced by that character's full upper-case mapping.
std::string upper_first(std::string_view s);
/// The text with its first character in lower case (the full mapping of that character).
std::string lower_first(std::string_view s);

}  // namespace quillmap::text
