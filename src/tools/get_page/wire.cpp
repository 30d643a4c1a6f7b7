/*
 * Checks the answer by reading it, then moves the object out whole, so members the check does not
 * look at are kept too.
 */
#include "tools/get_page/wire.hpp"

#include <utility>

#include "entity.hpp"

namespace quillmap::tools::get_page::wire {

Result<std::optional<json::object>, quillmap::wire::ShapeError> page(json::value answer) {
  // Null has to leave before the check, which would turn it into a shape error.
  if (answer.is_null()) return std::optional<json::object>();
  const auto checked = entity::shape::read_editor_page(answer);
  if (!checked.ok()) return err(quillmap::wire::ShapeError::make(kGetPage, checked.error()));
  // The editor-page check refuses anything but an object.
  return std::optional<json::object>(std::move(answer.get_object()));
}

}  // namespace quillmap::tools::get_page::wire
