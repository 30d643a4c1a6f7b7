// The records of the block-reference target query's answer: one entity (a block or a page) per
// row, as the resolution reads them, and the reader of that answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::resolve_refs::wire {

/// The page a target block is on.
struct TargetPage {
  std::int64_t id = 0;
  std::optional<std::string> name;           // lower-case
  std::optional<std::string> original_name;  // as the user wrote it
};

/// One entity of the answer: a block when it has `content`, otherwise a page.
struct TargetRow {
  std::int64_t id = 0;
  std::optional<std::string> uuid;
  std::optional<std::string> content;
  std::optional<std::string> name;           // a page's lower-case name
  std::optional<std::string> original_name;  // a page's name as the user wrote it
  std::optional<std::int64_t> left;    // the sibling before it, or an entity that is no sibling
  std::optional<std::int64_t> parent;  // a block, or the page for a top-level block
  std::optional<TargetPage> page;
};

/// The answer of the target query: nothing for null, else one entry per row in answer order,
/// empty for a null cell. Members are read in the pull's attribute spelling ("original-name");
/// the entity id as "id", or as "db/id" when "id" is absent. The first problem is the error.
Result<std::optional<std::vector<std::optional<TargetRow>>>, quillmap::wire::ShapeError>
target_rows(const json::value& answer);

}  // namespace quillmap::resolve_refs::wire
