#include "resolve_refs/wire.hpp"

#include <string_view>
#include <utility>

#include "entity.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::resolve_refs::wire {
namespace {

using quillmap::wire::deserializer::field;
using quillmap::wire::deserializer::Issue;
using quillmap::wire::deserializer::RecordShape;

// The id of an entity reference: "id", else "db/id".
Result<std::optional<std::int64_t>, Issue> read_ref_id(const json::value& v) {
  QM_TRY(const entity::shape::EntityRef ref, entity::shape::read_entity_ref(v));
  return ref.id ? ref.id : ref.db_id;
}

// The entity id of a pulled row: "id", else "db/id"; a row with neither has no id.
Result<std::int64_t, Issue> row_id(std::optional<std::int64_t> id,
                                   std::optional<std::int64_t> db_id) {
  if (id) return *id;
  if (db_id) return *db_id;
  return err(Issue::missing("id"));
}

// A page as the pull gives it: a pulled page of which only the members that name it are read,
// both spellings of its id kept until the row is built.
Result<TargetPage, Issue> read_target_page(const json::value& v) {
  static constexpr std::string_view kRead[] = {"id", "db/id", "name", "original-name"};
  static const RecordShape<entity::shape::PulledPage> shape(entity::shape::pulled_page_shape(),
                                                            kRead);
  QM_TRY(entity::shape::PulledPage pulled, shape.read(v));
  QM_TRY(const std::int64_t id, row_id(pulled.id, pulled.db_id));
  return TargetPage{id, std::move(pulled.name), std::move(pulled.original_name_attr)};
}

// A row as the pull gives it, both spellings of its id kept until the row is built.
struct PulledTargetRow {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;
  std::optional<std::string> uuid;
  std::optional<std::string> content;
  std::optional<std::string> name;
  std::optional<std::string> original_name;
  std::optional<std::int64_t> left;
  std::optional<std::int64_t> parent;
  std::optional<TargetPage> page;
};

Result<TargetRow, Issue> read_target_row(const json::value& v) {
  static const RecordShape<PulledTargetRow> shape{
      field<&PulledTargetRow::id>("id"),
      field<&PulledTargetRow::db_id>("db/id"),
      field<&PulledTargetRow::uuid>("uuid"),
      field<&PulledTargetRow::content>("content"),
      field<&PulledTargetRow::name>("name"),
      field<&PulledTargetRow::original_name>("original-name"),
      field<&PulledTargetRow::left, read_ref_id>("left"),
      field<&PulledTargetRow::parent, read_ref_id>("parent"),
      field<&PulledTargetRow::page, read_target_page>("page"),
  };
  QM_TRY(PulledTargetRow pulled, shape.read(v));
  QM_TRY(const std::int64_t id, row_id(pulled.id, pulled.db_id));
  return TargetRow{id,
                   std::move(pulled.uuid),
                   std::move(pulled.content),
                   std::move(pulled.name),
                   std::move(pulled.original_name),
                   pulled.left,
                   pulled.parent,
                   std::move(pulled.page)};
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
