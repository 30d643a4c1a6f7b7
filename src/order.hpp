// The one order of page names, wherever the program sorts names.
#pragma once

#include <compare>
#include <string_view>

namespace quillmap::order {

/// Compares the names character by character on each character's full lower-case mapping (no
/// context rules; accents are not folded), a proper prefix first; names whose mappings are equal
/// fall back to plain code-point order, so only identical texts are equal ("Apple" < "apple").
std::strong_ordering by_name(std::string_view a, std::string_view b);

}  // namespace quillmap::order
