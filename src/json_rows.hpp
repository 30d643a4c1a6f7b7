// Reading the rows of a list text straight from its bytes, past the parser: a Datalog answer of
// thousands of rows of plain scalars is read several times faster so than through the parser's
// events, which the parser still gives every row that is not that plain.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "json_scan.hpp"
#include "json_stream.hpp"

namespace quillmap::json_rows {

/// Finds, piece by piece, the plain rows of a text that is a list: elements between two of its
/// commas that hold one list of texts without escapes, whole numbers of at most 18 digits (not
/// -0), booleans and nulls, with white space around them as JSON allows. In a text the parser has
/// read without a problem up to the comma before such a row, the parser then waits for an
/// element, as it does after the comma that follows the row: the row can be read here instead.
/// Any other element, and one a piece cuts, is left for the parser, and so is all of a text that
/// does not read as JSON would.
class RowFinder {
 public:
  /// Where a row lies in its piece: from the byte after the comma before it up to and with the
  /// comma after it.
  struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
  };

  /// Reads `piece`, the text's next piece, which must outlive the reading.
  void begin(std::string_view piece);
  /// The next plain row of the piece; nothing once the piece holds no more.
  std::optional<Span> next();
  /// The cells of the row `next` found last, as the parser would give them, texts as views of
  /// the piece. Only the member of each cell's kind is written: the cells are kept from row to
  /// row, and a cell's other members may hold what an earlier row left there.
  std::span<const json_stream::Cell> cells() const { return {cells_.data(), count_}; }

 private:
  enum class Mode {
    kBefore,  // the list has not begun
    kRows,    // at the start of an element, after a comma
    kSeek,    // within an element left for the parser: the next comma between elements is sought
    kOff,     // no more rows
  };

  // Seeks the comma after the element within which the piece's reading stands; false when the
  // piece ends first.
  bool seek();

  std::string_view piece_;
  std::size_t at_ = 0;  // where the reading stands in the piece
  Mode mode_ = Mode::kBefore;
  json_scan::Scanner scanner_;  // of the element sought through, from its start
  std::size_t depth_ = 0;       // lists and objects open in it, the text's own list included
  // Kept from row to row, so that a row's cells are written over those of the row before.
  std::vector<json_stream::Cell> cells_;
  std::size_t count_ = 0;
};

}  // namespace quillmap::json_rows
