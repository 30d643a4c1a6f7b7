// The readers of the context explorer's answers: the block rows of its Datalog queries, and
// Logseq's linked references of one page, as kept source groups. Both hand on the blocks and
// pages as Logseq sent them, every key kept, once the parts later steps rely on are checked.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "entity.hpp"
#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "result.hpp"
#include "tools/explore_context/references.hpp"
#include "wire/answers.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::tools::explore_context::wire {

using quillmap::wire::ShapeError;

/// The method whose answer `LinkedReferencesSink` reads.
inline constexpr std::string_view kLinkedReferences = "logseq.Editor.getPageLinkedReferences";

/// Rows of one block each: nothing for a null answer, else each row's cell in answer order, null
/// for a cell that is no object (the callers pass over it).
Result<std::optional<std::vector<json::value>>, ShapeError> block_rows(json::value answer);

/// A page as a row of linked references gives it: a page reference with its properties, which
/// are checked and not kept.
struct SourcePage : entity::shape::PageRef {
  bool properties = false;  // whether an object was given
};
/// The shape a row's page is read with.
const quillmap::wire::deserializer::RecordShape<SourcePage>& source_page_shape();

/// The answer of getPageLinkedReferences as the client gives it row by row: nothing for null, else
/// one kept group per row of [page or null, [blocks]], in answer order, its texts kept in
/// `texts`. Each row's page and blocks are read, and their texts written, as their tokens come;
/// only its kept group stays.
class LinkedReferencesSink final : public json_list::ElementSink {
 public:
  explicit LinkedReferencesSink(std::shared_ptr<json::WrittenTexts> texts);
  ~LinkedReferencesSink() override;
  LinkedReferencesSink(const LinkedReferencesSink&) = delete;
  LinkedReferencesSink& operator=(const LinkedReferencesSink&) = delete;

  json_events::Reader& begin(std::size_t index) override;
  bool end(std::size_t index) override;
  /// The groups once the answer was read; `whole` is the answer when it was no list.
  Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> take(
      std::optional<json::value> whole);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillmap::tools::explore_context::wire
