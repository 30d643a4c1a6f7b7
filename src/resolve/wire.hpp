// The rows that graph resolution reads from Logseq's answers: one pulled page as every resolution
// query gives it, and the rows of the resolution, alias and link-target queries. Each reader
// stops at the first problem, worded and placed as the shared answer reader does, and gives
// nothing for a null answer, which only its caller can interpret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::resolve::wire {

using quillmap::wire::ShapeError;

/// One page as a resolution query pulls it.
struct PageRow {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;         // "db/id"
  std::optional<std::string> name;           // Logseq's lower-case page name
  std::optional<std::string> original_name;  // "original-name", as the user writes it
  json::value json;                          // the answer's cell as Logseq gave it; null if none
  bool has_file = false;                     // the page has a "file" attribute
  bool has_alias = false;                    // the page itself declares at least one alias

  /// `id`, else `db_id`.
  std::optional<std::int64_t> entity_id() const;
  /// Both have the same entity id, or neither has one.
  bool same_id(const PageRow& other) const;
  /// `name` in lower case (the full mapping); empty when there is none.
  std::string lower_name() const;
  /// `original_name` when present and not empty, else `name`, else empty.
  std::string display_name() const;
};

/// The row of a pulled page and of the answer's cell that held it (null when there was none).
PageRow page_row(const entity::shape::PulledPage& pulled, const json::value* cell);

/// One row of the resolution query: a page and how it matched ("name", "alias" or
/// "journal-date"; a row without it counts as "name").
struct ResolverRow {
  PageRow page;
  std::optional<std::string> via;
};

/// One row of the alias query: a page of the alias group of the page whose id is `start`.
struct AliasRow {
  std::int64_t start = 0;
  PageRow page;
};

/// One row of the link-target query.
struct LinkTargetRow {
  std::optional<PageRow> page;      // none when the page cell is null
  std::string via;                  // "name" or "alias"
  std::optional<std::string> name;  // the name the row answers, when its cell is a text
};

/// Rows of one or two cells: a pulled page and, optionally, the text of how it matched.
Result<std::optional<std::vector<ResolverRow>>, ShapeError> resolver_rows(
    const json::value& answer);

/// Rows of exactly one cell, a pulled page.
Result<std::optional<std::vector<PageRow>>, ShapeError> page_rows(const json::value& answer);

/// The answer of logseq.Editor.getAllPages: each listed page's "originalName", in answer order
/// (none where the page has none). Every other member is skipped unread; failures name `method`.
Result<std::optional<std::vector<std::optional<std::string>>>, ShapeError> page_names(
    const json::value& answer, std::string_view method);

/// Rows of exactly two cells: the start page's id and a pulled page of its group.
Result<std::optional<std::vector<AliasRow>>, ShapeError> alias_set_rows(const json::value& answer);

/// Rows of two or three cells: a pulled page or null, how it matched, and the name it answers.
Result<std::optional<std::vector<LinkTargetRow>>, ShapeError> link_target_rows(
    const json::value& answer);

}  // namespace quillmap::resolve::wire
