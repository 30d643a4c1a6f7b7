#include "resolve_refs/wire.hpp"

#include <string_view>
#include <utility>

#include "entity.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::resolve_refs::wire {
namespace {

using quillmap::wire::deserializer::FieldWalk;
using quillmap::wire::deserializer::Issue;

// The id of an entity reference: "id", else "db/id".
std::optional<std::int64_t> ref_id(const std::optional<entity::shape::EntityRef>& ref) {
  if (!ref) return std::nullopt;
  return ref->id ? ref->id : ref->db_id;
}

// The entity id of a pulled row: "id", else "db/id"; a row with neither has no id.
Result<std::int64_t, Issue> row_id(std::optional<std::int64_t> id,
                                   std::optional<std::int64_t> db_id) {
  if (id) return *id;
  if (db_id) return *db_id;
  return err(Issue::missing("id"));
}

Result<TargetPage, Issue> read_target_page(const json::value& v) {
  static constexpr std::string_view kFields[] = {"id", "db/id", "name", "original-name"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  TargetPage page;
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(id, walk.next_id());
    } else if (*key == "db/id") {
      QM_TRY(db_id, walk.next_id());
    } else if (*key == "name") {
      QM_TRY(page.name, walk.next_optional_string());
    } else if (*key == "original-name") {
      QM_TRY(page.original_name, walk.next_optional_string());
    }
  }
  QM_TRY(page.id, row_id(id, db_id));
  return page;
}

Result<TargetRow, Issue> read_target_row(const json::value& v) {
  static constexpr std::string_view kFields[] = {
      "id", "db/id", "uuid", "content", "name", "original-name", "left", "parent", "page"};
  QM_TRY(auto walk, FieldWalk::over(v, kFields));
  TargetRow row;
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(id, walk.next_id());
    } else if (*key == "db/id") {
      QM_TRY(db_id, walk.next_id());
    } else if (*key == "uuid") {
      QM_TRY(row.uuid, walk.next_optional_string());
    } else if (*key == "content") {
      QM_TRY(row.content, walk.next_optional_string());
    } else if (*key == "name") {
      QM_TRY(row.name, walk.next_optional_string());
    } else if (*key == "original-name") {
      QM_TRY(row.original_name, walk.next_optional_string());
    } else if (*key == "left") {
      QM_TRY(auto left, walk.next_entity_ref());
      row.left = ref_id(left);
    } else if (*key == "parent") {
      QM_TRY(auto parent, walk.next_entity_ref());
      row.parent = ref_id(parent);
    } else if (*key == "page") {
      QM_TRY(auto page, walk.next_value(read_target_page));
      row.page = std::move(page);
    }
  }
  QM_TRY(row.id, row_id(id, db_id));
  return row;
}

Result<std::optional<TargetRow>, Issue> read_target_cell(const json::value& cell) {
  if (cell.is_null()) return std::optional<TargetRow>();
  QM_TRY(TargetRow row, read_target_row(cell));
  return std::optional(std::move(row));
}

}  // namespace

Result<std::optional<std::vector<std::optional<TargetRow>>>, quillmap::wire::ShapeError>
target_rows(const json::value& answer) {
  return quillmap::wire::read_one_cell_rows(answer, read_target_cell);
}

}  // namespace quillmap::resolve_refs::wire
