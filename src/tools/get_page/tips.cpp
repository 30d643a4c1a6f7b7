/*
 * Settles on one title for the page, then writes each tip as a call with its arguments serialized
 * as JSON, so a quote in a title is escaped.
 */
#include "tools/get_page/tips.hpp"

#include <optional>

#include "text.hpp"

namespace quillmap::tools::get_page::tips {

std::vector<std::string> page_tips(const json::object& result, std::string_view page, bool full) {
  std::optional<std::string> title;
  // A name that is missing, not a string or blank falls through to the page argument; one that is
  // used keeps its text untrimmed.
  if (const json::value* name = result.if_contains("originalName");
      name && name->is_string() && !text::is_blank(name->get_string())) {
    title = std::string(name->get_string());
  } else if (!text::is_blank(page)) {
    title = std::string(page);
  }
  if (!title) return {};
  std::vector<std::string> tips;
  if (!full) {
    tips.push_back("For its blocks: logseq_get_page " +
                   json::write(json::object{{"page", *title}, {"detail", "full"}}) + ".");
  }
  tips.push_back("For what links here: logseq_explore_context " +
                 json::write(json::object{{"page", *title}}) + ".");
  return tips;
}

}  // namespace quillmap::tools::get_page::tips
