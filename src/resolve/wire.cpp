/*
 * Reads Logseq's answers into typed rows. The multi-cell readers give read_rows the fewest and
 * most cells a row may have and then read single cells through page_cell and text_cell, which add
 * the cell's index to a problem so that the error can be placed. page_row flattens a pulled page
 * and keeps the raw cell beside it. A null answer comes out as an empty optional, apart from both
 * an empty list and a shape error.
 */
#include "resolve/wire.hpp"

#include <utility>

#include "text.hpp"

namespace quillmap::resolve::wire {
namespace {

using quillmap::wire::kDatascriptQuery;
using quillmap::wire::read_rows;
using quillmap::wire::deserializer::Issue;

// The pulled page in a row's cell at `index`, as a page row of that cell.
Result<PageRow, Issue> page_cell(const json::array& row, std::size_t index) {
  // `index` must lie within the row; the callers rely on the cell counts given to read_rows or
  // check the size themselves.
  auto pulled = entity::shape::read_pulled_page(row[index]);
  if (!pulled.ok()) return err(std::move(pulled).error().within_index(index));
  return page_row(pulled.value(), &row[index]);
}

Result<std::string, Issue> text_cell(const json::array& row, std::size_t index) {
  auto text = quillmap::wire::deserializer::read_string(row[index]);
  if (!text.ok()) return err(std::move(text).error().within_index(index));
  return std::move(text).value();
}

// A page of the listing of all pages, an editor page of which only the name as the user wrote it
// is read.
Result<std::optional<std::string>, Issue> original_name_of_listed_page(const json::value& page) {
  static constexpr std::string_view kRead[] = {"originalName"};
  // The shape is built on the first call and reused for every later page, which matters in a
  // listing of the whole graph.
  static const quillmap::wire::deserializer::RecordShape<entity::shape::EditorPage> shape(
      entity::shape::editor_page_shape(entity::shape::Properties::Checked), kRead);
  QM_TRY(entity::shape::EditorPage listed, shape.read(page));
  return std::move(listed.original_name);
}

}  // namespace

std::optional<std::int64_t> PageRow::entity_id() const {
  // Presence is tested, not the value, so an `id` of 0 still goes before `db_id`.
  return id ? id : db_id;
}

bool PageRow::same_id(const PageRow& other) const {
  return entity_id() == other.entity_id();
}

std::string PageRow::lower_name() const {
  return name ? text::to_lower(*name) : std::string();
}

std::string PageRow::display_name() const {
  if (original_name && !original_name->empty()) return *original_name;
  return name.value_or(std::string());
}

PageRow page_row(const entity::shape::PulledPage& pulled, const json::value* cell) {
  return PageRow{
      .id = pulled.id,
      .db_id = pulled.db_id,
      .name = pulled.name,
      .original_name = pulled.original_name_attr,
      .json = cell != nullptr ? *cell : json::value(nullptr),
      .has_file = pulled.file.has_value(),
      .has_alias = pulled.alias.has_value() && !pulled.alias->empty(),
  };
}

Result<std::optional<std::vector<ResolverRow>>, ShapeError> resolver_rows(
    const json::value& answer) {
  return read_rows(answer, 1, 2, [](const json::array& row) -> Result<ResolverRow, Issue> {
    QM_TRY(auto page, page_cell(row, 0));
    std::optional<std::string> via;
    // A one-cell row leaves `via` empty, which resolve_from_rows takes as a match by name.
    if (row.size() > 1) {
      QM_TRY(via, text_cell(row, 1));
    }
    return ResolverRow{std::move(page), std::move(via)};
  });
}

Result<std::optional<std::vector<PageRow>>, ShapeError> page_rows(const json::value& answer) {
  QM_TRY(auto pulled, quillmap::wire::rows_of_pulled_pages(answer));
  if (!pulled) return std::nullopt;
  // Every row was read, so every row is a list whose first cell is the page.
  std::vector<PageRow> rows;
  rows.reserve(pulled->size());
  // Second pass over the same list: the iterator moves one cell per page, so each page meets the
  // cell it was read from. This holds only while `pulled` has one page per row, in row order. The
  // null answer has already returned, so get_array sees a list.
  auto cell = quillmap::wire::first_cells(answer.get_array()).begin();
  for (const entity::shape::PulledPage& page : *pulled) rows.push_back(page_row(page, &*cell++));
  return std::optional(std::move(rows));
}

Result<std::optional<std::vector<std::optional<std::string>>>, ShapeError> page_names(
    const json::value& answer, std::string_view method) {
  // Null is split off first, so that no answer is not reported as a wrong shape.
  if (answer.is_null()) return std::nullopt;
  auto names = quillmap::wire::deserializer::read_list(answer, original_name_of_listed_page);
  if (!names.ok()) return err(ShapeError::make(method, names.error()));
  return std::optional(std::move(names).value());
}

Result<std::optional<std::vector<AliasRow>>, ShapeError> alias_set_rows(const json::value& answer) {
  return read_rows(answer, 2, 2, [](const json::array& row) -> Result<AliasRow, Issue> {
    // The start id tells apart the groups of several pages that share one answer.
    auto start = quillmap::wire::deserializer::read_whole_number(row[0]);
    if (!start.ok()) return err(std::move(start).error().within_index(0));
    QM_TRY(auto page, page_cell(row, 1));
    return AliasRow{start.value(), std::move(page)};
  });
}

Result<std::optional<std::vector<LinkTargetRow>>, ShapeError> link_target_rows(
    const json::value& answer) {
  return read_rows(answer, 2, 3, [](const json::array& row) -> Result<LinkTargetRow, Issue> {
    LinkTargetRow out;
    // A null page cell keeps its row, with `page` left empty, instead of failing the whole answer.
    if (!row[0].is_null()) {
      QM_TRY(out.page, page_cell(row, 0));
    }
    QM_TRY(out.via, text_cell(row, 1));
    // A third cell that is missing or no text leaves `name` empty, whereas a `via` that is no text
    // is an error.
    if (row.size() > 2 && row[2].is_string()) out.name = std::string(row[2].get_string());
    return out;
  });
}

}  // namespace quillmap::resolve::wire
