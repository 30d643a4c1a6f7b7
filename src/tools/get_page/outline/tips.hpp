// The tip under an outline: how to read one of its blocks with the blocks below it.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace quillmap::tools::get_page::outline {
struct OutlineBlock;
}

namespace quillmap::tools::get_page::outline::tips {

/// The call that reads the first shown block with children (else the first shown block) and
/// what is below it; nothing when no block is shown or its uuid is blank.
std::optional<std::string> outline_tip(std::span<const OutlineBlock> shown);

}  // namespace quillmap::tools::get_page::outline::tips
