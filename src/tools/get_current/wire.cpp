/*
 * Checks the answers on the open page and the edited block by running shape readers whose records
 * are dropped: only the verdict counts, and the JSON itself is moved out afterwards.
 */
#include "tools/get_current/wire.hpp"

#include <utility>

#include "entity.hpp"

namespace quillmap::tools::get_current::wire {

using quillmap::wire::ShapeError;

Result<std::optional<json::value>, ShapeError> current_page(json::value answer) {
  QM_TRY(const bool is_object, quillmap::wire::object_or_null(kGetCurrentPage, answer));
  if (!is_object) return std::optional<json::value>();
  // The key alone picks the reader, so an object whose "name" is null is still held to the page
  // shape.
  if (answer.get_object().contains("name")) {
    const auto page = entity::shape::read_editor_page(answer);
    if (!page.ok()) return err(ShapeError::make(kGetCurrentPage, page.error()));
  } else {
    const auto block = entity::shape::read_block(answer);
    if (!block.ok()) return err(ShapeError::make(kGetCurrentPage, block.error()));
  }
  return std::optional<json::value>(std::move(answer));
}

Result<std::optional<json::value>, ShapeError> current_block(json::value answer) {
  QM_TRY(const auto checked, quillmap::wire::optional_block(kGetCurrentBlock, answer));
  if (!checked) return std::optional<json::value>();
  return std::optional<json::value>(std::move(answer));
}

}  // namespace quillmap::tools::get_current::wire
