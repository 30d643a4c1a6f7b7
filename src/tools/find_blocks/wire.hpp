// The answers a block search reads: the rows of its search query, each a pulled block, and the
// rows of the query for the pages of a result page's hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::find_blocks::wire {

using quillmap::wire::ShapeError;

/// One hit as a search keeps it: the block object as Logseq gave it, as compact JSON (a search can
/// keep thousands, of which a call shows one page), and its "id".
struct Hit {
  std::int64_t id = 0;    // a whole number within 2^53
  std::string_view text;  // json::write of the block, kept in the search's texts
};

/// The hits of the search answer, in answer order, their texts kept in `texts`; none when Logseq
/// gave no answer (null). Null cells are skipped; with `has_text` a block without a text
/// "content" is too, since the text was matched against its content. Every kept hit is an object
/// whose "id" is a whole number.
Result<std::optional<std::vector<Hit>>, ShapeError> hits(const json::value& answer, bool has_text,
                                                         json::WrittenTexts& texts);

/// `hits` for an answer that the client gives row by row as it arrives (a
/// `json_stream::ElementSink`); `take` gives what `hits` gives for the same answer. Each row is
/// read in scratch memory and only the texts of its hit are kept, in `texts`.
class HitsReader final : public json_stream::ElementSink {
 public:
  HitsReader(bool has_text, std::shared_ptr<json::WrittenTexts> texts)
      : has_text_(has_text), texts_(std::move(texts)) {}
  bool element(std::size_t index, json::value& row) override;
  bool takes_written() const override { return true; }
  std::span<const std::string_view> cell_keys() const override;
  bool written_element(std::size_t index, json::value& row, std::string_view written) override;
  /// The hits once the answer was read; `whole` is the answer when it was no list.
  Result<std::optional<std::vector<Hit>>, ShapeError> take(std::optional<json::value> whole);

 private:
  bool has_text_;
  std::shared_ptr<json::WrittenTexts> texts_;
  std::vector<Hit> hits_;
  std::optional<ShapeError> bad_row_;    // a row that failed the first pass: ends the reading
  std::optional<ShapeError> bad_block_;  // the first block that failed the second pass
};

/// The hits of `texts` (json::write's texts of blocks) read back with only the members that a
/// slim result and the context of its page read, built in `storage`: a page of hits shows a few
/// members of each block.
json::array read_slim_hits(std::span<const std::string_view> texts, json::storage_ptr storage);

/// The pulled pages of the context query, in answer order; none for a null answer.
Result<std::optional<std::vector<json::value>>, ShapeError> page_rows(json::value answer);

}  // namespace quillmap::tools::find_blocks::wire
