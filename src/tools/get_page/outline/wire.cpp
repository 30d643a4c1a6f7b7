#include "tools/get_page/outline/wire.hpp"

#include <utility>

#include "wire/deserializer.hpp"

namespace quillmap::tools::get_page::outline::wire {
namespace {

using quillmap::wire::deserializer::FieldWalk;
using quillmap::wire::deserializer::Issue;

Result<ParentRef, Issue> read_parent(const json::value& v) {
  if (v.is_number()) {
    QM_TRY(const std::int64_t id, quillmap::wire::deserializer::read_whole_number(v));
    return ParentRef{id, std::nullopt, std::nullopt};
  }
  const json::object* object = v.if_object();
  if (object == nullptr) return err(Issue::invalid_type(v, "a whole number or an object"));
  ParentRef parent;
  const auto member = [&](std::string_view key,
                          std::optional<std::int64_t>& out) -> Result<void, Issue> {
    const json::value* given = json::member_in_place(*object, key);
    if (given == nullptr) return {};
    out = quillmap::wire::whole_number(*given);
    if (!out)
      return err(Issue{Issue::Custom{"a parent's id and db/id must each be a whole number"}, {}});
    return {};
  };
  QM_CHECK(member("id", parent.id));
  QM_CHECK(member("db/id", parent.db_id));
  return parent;
}

// A text as `read_string` reads it, viewed where it lies.
Result<std::string_view, Issue> read_text(const json::value& v) {
  QM_CHECK(quillmap::wire::deserializer::check_string(v));
  return std::string_view(v.get_string());
}

// The id of a reference that holds its "id" alone, a whole number, as most rows give their left
// sibling and parent.
std::optional<std::int64_t> lone_id(const json::value& v) {
  const json::object* object = v.if_object();
  if (object == nullptr || object->size() != 1 || object->begin()->key() != "id") {
    return std::nullopt;
  }
  return quillmap::wire::whole_number(object->begin()->value());
}

// The row of a cell whose members all read as most rows give them (whole ids, texts, references
// by their id alone), taken in one pass; none for any other cell, which read_cell walks member by
// member for the problem it reports. A page's rows are many, and the walk's Result per member
// cost about as much as parsing them.
std::optional<OutlineRow> plain_row(const json::object& cell) {
  OutlineRow row;
  bool has_uuid = false;
  for (const auto& member : cell) {
    const std::string_view key = member.key();
    const json::value& v = member.value();
    if (key == "id" || key == "db/id") {
      const std::optional<std::int64_t> id = quillmap::wire::whole_number(v);
      if (!id) return std::nullopt;
      (key == "id" ? row.id : row.db_id) = id;
    } else if (key == "uuid" || key == "content") {
      if (!v.is_string()) return std::nullopt;
      if (key == "uuid") {
        row.uuid = v.get_string();
        has_uuid = true;
      } else {
        row.content = std::string_view(v.get_string());
      }
    } else if (key == "left") {
      const std::optional<std::int64_t> id = lone_id(v);
      if (!id) return std::nullopt;
      row.left = entity::shape::EntityRef{id, std::nullopt};
    } else if (key == "parent") {
      const std::optional<std::int64_t> id = lone_id(v);
      if (!id) return std::nullopt;
      row.parent = ParentRef{std::nullopt, id, std::nullopt};
    }
  }
  if (!has_uuid || (!row.id && !row.db_id)) return std::nullopt;
  return row;
}

Result<std::optional<OutlineRow>, Issue> read_cell(const json::value& cell) {
  static constexpr std::string_view kFields[] = {"id",      "db/id", "uuid",
                                                 "content", "left",  "parent"};
  if (cell.is_null()) return std::optional<OutlineRow>();
  if (const json::object* object = cell.if_object()) {
    if (auto row = plain_row(*object)) return std::optional(std::move(*row));
  }
  QM_TRY(auto walk, FieldWalk::over(cell, kFields));
  OutlineRow row;
  std::optional<std::string_view> uuid;
  while (const auto key = walk.next_key()) {
    if (*key == "id") {
      QM_TRY(row.id, walk.next_whole_number());
    } else if (*key == "db/id") {
      QM_TRY(row.db_id, walk.next_whole_number());
    } else if (*key == "uuid") {
      QM_TRY(uuid, walk.next_value(read_text));
    } else if (*key == "content") {
      QM_TRY(row.content, walk.next_value(read_text));
    } else if (*key == "left") {
      QM_TRY(row.left, walk.next_entity_ref());
    } else if (*key == "parent") {
      QM_TRY(row.parent, walk.next_value(read_parent));
    }
  }
  if (!uuid) return err(Issue::missing("uuid"));
  if (!row.id && !row.db_id) {
    return err(Issue{Issue::Custom{"a block needs an id or a db/id, and has neither"}, {}});
  }
  row.uuid = *uuid;
  return std::optional(std::move(row));
}

}  // namespace

std::optional<std::int64_t> ParentRef::parent_id() const {
  if (bare) return bare;
  if (id) return id;
  return db_id;
}

std::optional<std::int64_t> OutlineRow::left_id() const {
  if (!left) return std::nullopt;
  if (left->id) return left->id;
  return left->db_id;
}

Result<std::optional<std::vector<std::optional<OutlineRow>>>, quillmap::wire::ShapeError>
outline_rows(const json::value& answer) {
  return quillmap::wire::read_one_cell_rows(answer, read_cell);
}

}  // namespace quillmap::tools::get_page::outline::wire
