// Tips: short hints on how to use a result, given as a content item of their own after the
// result's text, and the display title of a page that tips and hits name pages by.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json.hpp"

namespace quillmap::tips {

/// {"meta":{"tips":[...]}} with the tips in their order; nothing for no tips.
std::optional<json::value> tips_value(const std::vector<std::string>& tips);

/// The tips block as compact JSON text; nothing for no tips.
std::optional<std::string> tips_content(const std::vector<std::string>& tips);

/// The first of "originalName", "original-name" and "name" that is a string holding something
/// other than white space, as stored; nothing without a page or without such a member.
std::optional<std::string> page_title(const json::object* page);

}  // namespace quillmap::tips
