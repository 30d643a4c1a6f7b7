/*
 * Checks the answer before moving it out, so a shape error returns early and null becomes an empty
 * optional.
 */
#include "tools/get_block/wire.hpp"

#include <utility>

namespace quillmap::tools::get_block::wire {

Result<std::optional<json::value>, quillmap::wire::ShapeError> block(json::value answer) {
  QM_TRY(const auto checked, quillmap::wire::optional_block(kGetBlock, answer));
  if (!checked) return std::optional<json::value>();
  return std::optional<json::value>(std::move(answer));
}

}  // namespace quillmap::tools::get_block::wire
