/*
 * Turns the outline query's answer into typed rows. outline_rows passes read_cell to the shared
 * row reader; read_cell reads a block through one table of fields, then checks the rule that no
 * single field can express, that some id is present. The id accessors below settle which of
 * several ids counts, so callers need not know which form Logseq sent.
 */
#include "tools/get_page/outline/wire.hpp"

#include <utility>

#include "wire/deserializer.hpp"

namespace quillmap::tools::get_page::outline::wire {
namespace {

using quillmap::wire::deserializer::field;
using quillmap::wire::deserializer::Issue;
using quillmap::wire::deserializer::RecordShape;

// A number fills only `bare`, an object only `id` and `db_id`. An object with neither key still
// passes: parent_id() then gives nothing and outline_of skips the row.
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
    // An absent key leaves `out` empty and is no error; a key that is present but holds no whole
    // number fails the read.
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
  // The check has to come first, since get_string expects the value to be a string already.
  QM_CHECK(quillmap::wire::deserializer::check_string(v));
  return std::string_view(v.get_string());
}

const RecordShape<OutlineRow>& outline_row_shape() {
  // Built on first use and shared by later rows. Neither id is marked required here, because
  // either one alone is enough.
  static const RecordShape<OutlineRow> shape{
      field<&OutlineRow::id>("id"),
      field<&OutlineRow::db_id>("db/id"),
      field<&OutlineRow::uuid, read_text>("uuid", /*required=*/true),
      field<&OutlineRow::content, read_text>("content"),
      field<&OutlineRow::left>("left"),
      field<&OutlineRow::parent, read_parent>("parent"),
  };
  return shape;
}

Result<std::optional<OutlineRow>, Issue> read_cell(const json::value& cell) {
  if (cell.is_null()) return std::optional<OutlineRow>();
  QM_TRY(OutlineRow row, outline_row_shape().read(cell));
  // block_id() dereferences db_id whenever id is missing, so a row with neither must be refused
  // here.
  if (!row.id && !row.db_id) {
    return err(Issue{Issue::Custom{"a block needs an id or a db/id, and has neither"}, {}});
  }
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
  // With id 7 and db/id 9 the result is 7, the same preference as block_id(), so that sibling
  // links and block ids can be matched.
  if (left->id) return left->id;
  return left->db_id;
}

Result<std::optional<std::vector<std::optional<OutlineRow>>>, quillmap::wire::ShapeError>
outline_rows(const json::value& answer) {
  return quillmap::wire::read_one_cell_rows(answer, read_cell);
}

}  // namespace quillmap::tools::get_page::outline::wire
