// The reader of the outline query's answer: one pulled block per row, of which only the id,
// uuid, content, left sibling and parent are read.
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

namespace quillmap::tools::get_page::outline::wire {

/// A block's parent as a pull gives it: a bare id, or an entity reference.
struct ParentRef {
  std::optional<std::int64_t> bare;
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;  // "db/id"

  /// The bare id, else "id", else "db/id"; nothing for a reference with neither.
  std::optional<std::int64_t> parent_id() const;
};

/// One row of the answer. Its texts are views of the answer's, which must outlive it: of a page's
/// rows, the few top-level blocks use theirs.
struct OutlineRow {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;  // "db/id"
  std::string_view uuid;
  std::optional<std::string_view> content;
  std::optional<entity::shape::EntityRef> left;
  std::optional<ParentRef> parent;

  /// "id", else "db/id" (the reader makes sure one is there).
  std::int64_t block_id() const { return id ? *id : *db_id; }
  /// The left sibling's (or the parent's, for a first child) id, when the reference has one.
  std::optional<std::int64_t> left_id() const;
};

/// Nothing for a null answer; else per row its block, or nothing for a null cell; or the shape
/// error of the first problem, for "logseq.DB.datascriptQuery".
Result<std::optional<std::vector<std::optional<OutlineRow>>>, quillmap::wire::ShapeError>
outline_rows(const json::value& answer);

}  // namespace quillmap::tools::get_page::outline::wire
