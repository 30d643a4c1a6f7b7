// The one order of page names, wherever the program sorts names.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap::order {

/// Compares the names character by character on each character's full lower-case mapping (no
/// context rules; accents are not folded), a proper prefix first; names whose mappings are equal
/// fall back to plain code-point order, so only identical texts are equal ("Apple" < "apple").
std::strong_ordering by_name(std::string_view a, std::string_view b);

/// The part of `by_name` that a sort can compute once per name: each character's lower-case
/// mapping, as UTF-8 (whose byte order is code-point order). Comparing two names' keys, and the
/// names themselves when the keys are equal, orders them exactly as `by_name` does.
std::string sort_key(std::string_view name);

/// The positions of `names` in `by_name` order, equal names in their given order. Each name's
/// key is computed once, not on every comparison, which a list of 100 000 names needs.
std::vector<std::size_t> sorted_by_name(std::span<const std::string_view> names);
/// The same for the `count` names that `name_of(i)` gives, for names that lie in the caller's
/// records: no list of them is made, which for 100 000 names is memory touched for nothing.
std::vector<std::size_t> sorted_by_name(
    std::size_t count, const std::function<std::string_view(std::size_t)>& name_of);

}  // namespace quillmap::order
