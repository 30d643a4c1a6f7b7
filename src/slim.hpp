// The slim forms of blocks and pages: the short JSON records tools return where Logseq's full
// records would waste the result budget. Empty values are dropped, the annotations other steps
// put on blocks (resolved references, ancestors, cut children) are carried over, and the page
// references and tags written in a block's text are listed. Pure; nothing fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"

namespace quillmap::slim {

/// The slim block, members in this order when present: "uuid", "content" (always; "" when not a
/// text), "pageName" (when `page_name` is not blank), "properties" (non-empty ones), "marker",
/// "tags", "pageRefs", "resolvedContent", "resolvedRefs", "ancestors", "childrenTruncated"
/// (true only) and "children" (the slim form of each child that is an object, without a page
/// name). Tags and page references come from "content" alone.
json::object to_slim_block(const json::object& block, std::string_view page_name);

/// Appends the text of to_slim_block(block, page_name) as boost::json::serialize writes it,
/// without building the object first: a page measured block by block writes each slim block
/// once, and the object was most of that cost.
void write_slim_block(std::string& out, const json::object& block, std::string_view page_name);

/// Whether to_slim_block reads the member of this key: what a block kept only to be shown slim
/// needs of its own. Inline: it is asked of every member of a year of blocks.
inline bool reads_member(std::string_view key) {
  // The names differ in length, so the length picks the one name a key can be.
  switch (key.size()) {
    case 4:
      return key == "uuid";
    case 6:
      return key == "marker";
    case 7:
      return key == "content";
    case 8:
      return key == "children";
    case 9:
      return key == "ancestors";
    case 10:
      return key == "properties";
    case 12:
      return key == "resolvedRefs";
    case 15:
      return key == "resolvedContent";
    case 17:
      return key == "childrenTruncated";
    default:
      return false;
  }
}

/// The slim page: "name", "originalName" (always), "properties" (non-empty ones), and, for a
/// journal page, "isJournal": true and "journalDate" (YYYYMMDD, when known and not 0).
json::object to_slim_page(const json::value& page);

/// The members of a properties object that carry something, in order: booleans, numbers, texts
/// not blank, arrays and objects not empty. None when nothing is left or it is not an object.
std::optional<json::object> non_empty_properties(const json::value* properties);

/// The names of the page references written in a block's content, one per occurrence.
std::vector<std::string> extract_page_refs(std::string_view content);

/// The tags written in a block's content, one per occurrence.
std::vector<std::string> extract_tags(std::string_view content);

}  // namespace quillmap::slim
