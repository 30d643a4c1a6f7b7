#include "tools/find_blocks/wire.hpp"

#include <utility>

#include "entity.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::tools::find_blocks::wire {
namespace {

using quillmap::wire::deserializer::Issue;

// The first pass over a row's cell: null marks an empty row; anything else must be an object
// with a whole-number id. The rest of the block is the second pass's.
Result<bool, Issue> check_cell(const json::value& cell) {
  if (cell.is_null()) return false;
  const json::object* block = cell.if_object();
  if (block == nullptr) return err(Issue::invalid_type(cell, "an object").within_index(0));
  const json::value* id = block->if_contains("id");
  if (id == nullptr) return err(Issue::missing("id").within_index(0));
  auto read = quillmap::wire::deserializer::read_whole_number(*id);
  if (!read.ok()) return err(std::move(read).error().within_key("id").within_index(0));
  return true;
}

}  // namespace

Result<std::optional<std::vector<json::value>>, ShapeError> hits(json::value answer,
                                                                 bool has_text) {
  // Every row's cell and id are checked before any block is read whole, so a broken row is
  // reported the same wherever the blocks around it are.
  QM_TRY(auto filled, quillmap::wire::read_rows(
                          answer, 1, 1, [](json::array& row) { return check_cell(row[0]); }));
  if (!filled) return std::nullopt;
  json::array& rows = answer.get_array();
  std::vector<json::value> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!(*filled)[r]) continue;
    json::value& cell = rows[r].get_array()[0];
    if (has_text) {
      const json::value* content = cell.get_object().if_contains("content");
      if (content == nullptr || !content->is_string()) continue;
    }
    auto block = entity::shape::read_block(cell);
    if (!block.ok()) {
      return err(ShapeError::make(quillmap::wire::kDatascriptQuery,
                                  std::move(block).error().within_index(0).within_index(r)));
    }
    out.push_back(std::move(cell));
  }
  return std::optional(std::move(out));
}

Result<std::optional<std::vector<json::value>>, ShapeError> page_rows(json::value answer) {
  QM_TRY(auto pages, quillmap::wire::rows_of_pulled_pages(answer));
  if (!pages) return std::nullopt;
  std::vector<json::value> out;
  out.reserve(pages->size());
  for (const json::value& cell : quillmap::wire::first_cells(answer.get_array())) {
    out.push_back(cell);
  }
  return std::optional(std::move(out));
}

}  // namespace quillmap::tools::find_blocks::wire
