// The readers of the context explorer's answers: the block rows of its Datalog queries, and
// Logseq's linked references of one page, as kept source groups. Both hand on the blocks and
// pages as Logseq sent them, every key kept, once the parts later steps rely on are checked.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "tools/explore_context/references.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_context::wire {

using quillmap::wire::ShapeError;

/// The method whose answer `linked_references` reads.
inline constexpr std::string_view kLinkedReferences = "logseq.Editor.getPageLinkedReferences";

/// Rows of one block each: nothing for a null answer, else each row's cell in answer order, null
/// for a cell that is no object (the callers pass over it).
Result<std::optional<std::vector<json::value>>, ShapeError> block_rows(json::value answer);

/// The answer of getPageLinkedReferences: nothing for null, else one kept group per row of
/// [page or null, [blocks]], in answer order, its texts kept in `texts`.
Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> linked_references(
    const json::value& answer, json::WrittenTexts& texts);

/// `linked_references` for an answer that the client gives row by row as it arrives; each row is
/// read in scratch memory and only its kept group stays, its texts in `texts`.
std::shared_ptr<quillmap::wire::ElementReader<references::KeptGroup>> linked_references_reader(
    std::shared_ptr<json::WrittenTexts> texts);

}  // namespace quillmap::tools::explore_context::wire
