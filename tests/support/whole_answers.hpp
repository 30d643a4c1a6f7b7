// The tests' oracles for the readers that take an answer as it arrives: each reads the same answer
// held whole, plainly, a value at a time, and must give what the server's reader gives, the same
// records or the same first error. Header-only: the fuzz targets include it without linking the
// test support library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "tools/explore_context/references.hpp"
#include "tools/explore_context/wire.hpp"
#include "tools/explore_network/wire.hpp"
#include "tools/find_blocks/wire.hpp"
#include "tools/find_pages/wire.hpp"
#include "wire/answers.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::testing::whole_answers {

using wire::ShapeError;
using wire::deserializer::Issue;

namespace detail {

// The first pass over a search row's cell: null marks an empty row; anything else must be an
// object with a whole-number id, which is given. The rest of the block is the second pass's.
inline Result<std::optional<std::int64_t>, Issue> hit_cell_id(const json::array& row) {
  const json::value& cell = row[0];
  if (cell.is_null()) return std::optional<std::int64_t>();
  const json::object* block = cell.if_object();
  if (block == nullptr) return err(Issue::invalid_type(cell, "an object").within_index(0));
  const json::value* id = block->if_contains("id");
  if (id == nullptr) return err(Issue::missing("id").within_index(0));
  auto read = wire::deserializer::read_whole_number(*id);
  if (!read.ok()) return err(std::move(read).error().within_key("id").within_index(0));
  return std::optional<std::int64_t>(*read);
}

// A linked references row's page cell: null, or a page whose checked keys read.
inline Result<void, Issue> check_source_page(const json::value& page) {
  if (page.is_null()) return {};
  if (!page.is_object()) return err(Issue::invalid_type(page, "an object"));
  return tools::explore_context::wire::source_page_shape().check(page);
}

// One linked references row: its page cell, then its list of blocks.
inline Result<void, Issue> check_linked_row(const json::value& row) {
  const json::array* cells = row.if_array();
  if (cells == nullptr) return err(Issue::invalid_type(row, "a row"));
  if (cells->size() < 2) return err(Issue{Issue::TooFewCells{}, {}});
  if (cells->size() > 2) return err(Issue{Issue::TooManyCells{}, {}});
  QM_CHECK(check_source_page((*cells)[0]));
  QM_CHECK(wire::deserializer::check_block_list((*cells)[1]));
  return {};
}

// The network row a list of cells makes: a length other than the cells wanted is refused before
// any cell is read.
inline Result<tools::explore_network::wire::ConnectedRow, Issue> connected_row(const json::value& v,
                                                                               bool with_key) {
  namespace network = tools::explore_network::wire;
  const json::array* cells = v.if_array();
  if (cells == nullptr) return err(Issue::invalid_type(v, "a row"));
  const std::size_t wanted = network::connected_row_cells(with_key);
  if (cells->size() < wanted) return err(Issue{Issue::TooFewCells{}, {}});
  if (cells->size() > wanted) return err(Issue{Issue::TooManyCells{}, {}});
  network::ConnectedRowView view;
  for (std::size_t i = 0; i < wanted; ++i) {
    QM_CHECK(network::read_connected_cell(i, (*cells)[i], view));
  }
  network::ConnectedRow row{view.source,
                            view.connected,
                            std::string(view.name),
                            std::string(view.original_name),
                            view.journal,
                            view.type,
                            view.count,
                            std::nullopt};
  if (view.content) row.content = std::string(*view.content);
  return row;
}

inline Result<std::optional<std::vector<tools::explore_network::wire::ConnectedRow>>, ShapeError>
connected_rows_of(const json::value& answer, bool with_key) {
  namespace network = tools::explore_network::wire;
  if (answer.is_null()) return std::nullopt;
  const json::array* list = answer.if_array();
  if (list == nullptr) {
    return err(ShapeError::make(network::kMethod, Issue::invalid_type(answer, "a list")));
  }
  std::vector<network::ConnectedRow> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto row = connected_row((*list)[i], with_key);
    if (!row.ok()) {
      return err(ShapeError::make(network::kMethod, std::move(row).error().within_index(i)));
    }
    out.push_back(std::move(*row));
  }
  return std::optional(std::move(out));
}

}  // namespace detail

/// The members of a block that a search keeps of a hit for slim pages, in the block's order.
inline json::object slim_members(const json::object& block) {
  json::object slim;
  for (const auto& member : block) {
    if (tools::find_blocks::wire::is_slim_member(member.key())) {
      slim.emplace(member.key(), member.value());
    }
  }
  return slim;
}

/// The hits of a block search's answer, as `find_blocks::wire::HitsSink` reads them: every row's
/// cell and id are checked before any block is read whole, so a broken row is reported before
/// any refused block, wherever the blocks around it are.
inline Result<std::optional<std::vector<tools::find_blocks::wire::Hit>>, ShapeError> hits(
    const json::value& answer, bool has_text, tools::find_blocks::wire::Kept kept,
    json::WrittenTexts& texts) {
  using tools::find_blocks::wire::Hit;
  QM_TRY(auto ids, wire::read_rows(answer, 1, 1, detail::hit_cell_id));
  if (!ids) return std::nullopt;
  const json::array& rows = answer.get_array();
  std::vector<Hit> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!(*ids)[r]) continue;
    const json::value& cell = rows[r].get_array()[0];
    // With a text, a block without a text content is no candidate.
    const json::value* content = cell.get_object().if_contains("content");
    if (has_text && (content == nullptr || !content->is_string())) continue;
    auto block = entity::shape::check_block(cell);
    if (!block.ok()) {
      return err(ShapeError::make(wire::kDatascriptQuery,
                                  std::move(block).error().within_index(0).within_index(r)));
    }
    const std::string written = json::write(cell);
    const std::string_view text = kept == tools::find_blocks::wire::Kept::kSlim
                                      ? texts.add(slim_members(cell.get_object()))
                                      : texts.keep(written);
    out.push_back({*(*ids)[r], text, written.size()});
  }
  return std::optional(std::move(out));
}

/// The answer of getPageLinkedReferences, as `explore_context::wire::LinkedReferencesSink` reads
/// it: nothing for null, else one kept group per row of [page or null, [blocks]].
inline Result<std::optional<std::vector<tools::explore_context::references::KeptGroup>>, ShapeError>
linked_references(const json::value& answer, json::WrittenTexts& texts) {
  namespace context = tools::explore_context;
  if (answer.is_null()) return std::nullopt;
  const json::array* rows = answer.if_array();
  if (rows == nullptr) {
    return err(
        ShapeError::make(context::wire::kLinkedReferences, Issue::invalid_type(answer, "a list")));
  }
  for (std::size_t r = 0; r < rows->size(); ++r) {
    auto checked = detail::check_linked_row((*rows)[r]);
    if (!checked.ok()) {
      return err(ShapeError::make(context::wire::kLinkedReferences,
                                  std::move(checked).error().within_index(r)));
    }
  }
  std::vector<context::references::KeptGroup> groups;
  groups.reserve(rows->size());
  for (const json::value& row : *rows) {
    const json::array& cells = row.get_array();
    const json::array& blocks = cells[1].get_array();
    groups.push_back(
        context::references::keep_group(std::span(blocks.data(), blocks.size()), cells[0], texts));
  }
  return std::optional(std::move(groups));
}

/// The link rows of the network tool's query asked without the snippet key, as
/// `explore_network::wire::ConnectedRowsFolder` reads them, copied out.
inline Result<std::optional<std::vector<tools::explore_network::wire::ConnectedRow>>, ShapeError>
connected_rows(const json::value& answer) {
  return detail::connected_rows_of(answer, false);
}

/// The same for a query asked with the snippet key: one more cell per row.
inline Result<std::optional<std::vector<tools::explore_network::wire::ConnectedRow>>, ShapeError>
connected_rows_with_snippets(const json::value& answer) {
  return detail::connected_rows_of(answer, true);
}

/// The page search's pages of a getAllPages answer, as `find_pages::wire::PagesReader` reads them:
/// its non-journal pages in answer order, their properties read as `properties` says; nothing for
/// a null answer; the shape error of the first element that is no editor page, or of an answer
/// that is no list.
inline Result<std::optional<tools::find_pages::wire::Pages>, ShapeError> all_pages(
    const json::value& answer,
    entity::shape::Properties properties = entity::shape::Properties::Kept) {
  namespace find_pages = tools::find_pages::wire;
  const json::array* list = answer.if_array();
  if (list == nullptr) {
    if (auto refused = wire::not_a_list(find_pages::kGetAllPages, answer)) {
      return err(std::move(*refused));
    }
    return std::nullopt;
  }
  find_pages::Pages pages;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto page = entity::shape::read_editor_page((*list)[i], properties);
    if (!page.ok()) {
      return err(
          ShapeError::make(find_pages::kGetAllPages, std::move(page).error().within_index(i)));
    }
    pages.push_back(std::move(page).value());
  }
  return std::optional(std::move(pages));
}

}  // namespace quillmap::testing::whole_answers
