// The answers a block search reads: the rows of its search query, each a pulled block, and the
// rows of the query for the pages of a result page's hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::find_blocks::wire {

using quillmap::wire::ShapeError;

/// What a search keeps of each hit's block for its pages: a search can keep thousands, of which a
/// call shows one page, and a page of slim results reads a few members of each.
enum class Kept {
  kWhole,  // json::write's text of the block
  // json::write's text of the object of the block's members that `is_slim_member` names, in the
  // block's order.
  kSlim,
};

/// One hit as a search keeps it: the block object as Logseq gave it, as compact JSON, whole or
/// in part, and its "id".
struct Hit {
  std::int64_t id = 0;           // a whole number within 2^53
  std::string_view text;         // what `Kept` says of the block, kept in the search's texts
  std::size_t written_size = 0;  // of json::write's text of the whole block

  friend bool operator==(const Hit&, const Hit&) = default;
};

/// The hits of the search answer as the client gives it row by row, in answer order, their texts
/// kept in `texts`; none when Logseq gave no answer (null). Null cells are skipped; with
/// `has_text` a block without a text "content" is too, since the text was matched against its
/// content. Every kept hit is an object whose "id" is a whole number. Each row's block is read as
/// a block, and its texts written, as its tokens come; only the texts of its hit are kept.
///
/// A row that is no row of one cell, or whose cell is neither null nor an object with a whole
/// "id", ends the reading and is the error, whatever block before it was refused: such a row is
/// told before the first block refused.
class HitsSink final : public json_list::ElementSink {
 public:
  HitsSink(bool has_text, Kept kept, std::shared_ptr<json::WrittenTexts> texts);
  ~HitsSink() override;
  HitsSink(const HitsSink&) = delete;
  HitsSink& operator=(const HitsSink&) = delete;

  json_events::Reader& begin(std::size_t index) override;
  bool end(std::size_t index) override;
  /// The hits once the answer was read; `whole` is the answer when it was no list.
  Result<std::optional<std::vector<Hit>>, ShapeError> take(std::optional<json::value> whole);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Whether a block's member is one that a slim result and the context of its page read: what a
/// search keeps of a hit for slim pages, which show a few members of each block.
bool is_slim_member(std::string_view key);

/// The pulled pages of the context query, in answer order; none for a null answer.
Result<std::optional<std::vector<json::value>>, ShapeError> page_rows(json::value answer);

}  // namespace quillmap::tools::find_blocks::wire
