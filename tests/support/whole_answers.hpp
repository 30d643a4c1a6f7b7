// The tests' oracles for the streaming readers of Logseq's answers: each reads an answer already
// parsed whole, element by element, with the record shapes its streaming twin fills as the
// answer arrives, so that the unit tests and the answers fuzz target can hold that reader to the
// records or the first error it must give. Header-only: the fuzz targets include it without the
// test support library.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "tools/find_pages/wire.hpp"
#include "wire/answers.hpp"

namespace quillmap::testing::whole_answers {

/// The page search's pages of a getAllPages answer: its non-journal pages in answer order, their
/// properties read as `properties` says; nothing for a null answer; the shape error of the first
/// element that is no editor page, or of an answer that is no list.
inline Result<std::optional<tools::find_pages::wire::Pages>, wire::ShapeError> all_pages(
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
      return err(wire::ShapeError::make(find_pages::kGetAllPages,
                                        std::move(page).error().within_index(i)));
    }
    pages.push_back(std::move(page).value());
  }
  return std::optional(std::move(pages));
}

}  // namespace quillmap::testing::whole_answers
