// The answer of logseq.Editor.getAllPages as the page search reads it: one record per page with
// what the listing needs (names, alias ids, properties, journal and file flags).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::find_pages::wire {

inline constexpr std::string_view kGetAllPages = "logseq.Editor.getAllPages";

/// One page of the answer.
struct ListedEntity {
  std::string name;                     // Logseq's lower-case page name
  std::string display;                  // "originalName" when not empty, else the name
  std::vector<std::int64_t> alias_ids;  // of the "alias" entries that carry an id, in order
  // empty when the reader only checked them
  std::optional<std::vector<std::pair<std::string, entity::shape::PropertyValue>>> properties;
  std::int64_t id = 0;
  bool journal = false;  // "journal?", else "journal", else false
  bool has_file = false;
};

/// The pages of an answer, in answer order. A graph lists up to some 100 000 of them: a deque
/// grows without moving the pages it holds, which a vector's doubling would copy at once.
using Pages = std::deque<ListedEntity>;

/// The pages of a getAllPages answer in answer order, their properties read as `properties`
/// says; nothing for a null answer; the shape error of the first element that is no editor page,
/// or of an answer that is no list.
Result<std::optional<Pages>, quillmap::wire::ShapeError> pages(
    const json::value& answer,
    entity::shape::Properties properties = entity::shape::Properties::Kept);

/// `pages` for an answer that the client gives element by element as it arrives.
std::shared_ptr<quillmap::wire::ElementReader<ListedEntity, Pages>> pages_reader(
    entity::shape::Properties properties = entity::shape::Properties::Kept);

}  // namespace quillmap::tools::find_pages::wire
