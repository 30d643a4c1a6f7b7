/*
 * Picks one of the blocks just shown and writes a logseq_get_block call for it, with the arguments
 * serialized as JSON so that they are quoted properly.
 */
#include "tools/get_page/outline/tips.hpp"

#include <algorithm>

#include "json.hpp"
#include "text.hpp"
#include "tools/get_page/outline/mod.hpp"

namespace quillmap::tools::get_page::outline::tips {

std::optional<std::string> outline_tip(std::span<const OutlineBlock> shown) {
  if (shown.empty()) return std::nullopt;
  const auto with_children = std::find_if(shown.begin(), shown.end(),
                                          [](const OutlineBlock& b) { return b.child_count > 0; });
  // Child counts 0, 3, 5 give the second block; 0, 0 gives the first, which exists because an
  // empty span has already returned.
  const OutlineBlock& block = with_children != shown.end() ? *with_children : shown.front();
  if (text::is_blank(block.uuid)) return std::nullopt;
  return "To read a block and its children: logseq_get_block " +
         json::write(json::object{{"uuid", block.uuid}, {"include_children", true}}) + ".";
}

}  // namespace quillmap::tools::get_page::outline::tips
