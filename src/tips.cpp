/*
 * Wraps tips as a JSON value or its text, and picks the title to show for a page from the page's
 * JSON members.
 */
#include "tips.hpp"

#include "text.hpp"

namespace quillmap::tips {

std::optional<json::value> tips_value(const std::vector<std::string>& tips) {
  if (tips.empty()) return std::nullopt;
  json::array list;
  list.reserve(tips.size());
  for (const std::string& tip : tips) list.emplace_back(tip);
  return json::value(json::object{{"meta", json::object{{"tips", std::move(list)}}}});
}

std::optional<std::string> tips_content(const std::vector<std::string>& tips) {
  // Passes on the nullopt for no tips, so no empty block is written.
  auto value = tips_value(tips);
  if (!value) return std::nullopt;
  return json::write(*value);
}

std::optional<std::string> page_title(const json::object* page) {
  if (page == nullptr) return std::nullopt;
  for (const char* key : {"originalName", "original-name", "name"}) {
    const json::value* member = page->if_contains(key);
    // A member of another kind, or a blank one, only moves the search on: a blank "originalName"
    // with "name" set to "a" gives "a".
    if (member == nullptr || !member->is_string()) continue;
    const std::string_view title = member->get_string();
    if (!text::is_blank(title)) return std::string(title);
  }
  return std::nullopt;
}

}  // namespace quillmap::tips
