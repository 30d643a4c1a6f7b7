// Reading Logseq's answers against the shapes the program expects: the shared answer readers,
// and ShapeError, an answer that cannot be read, naming the method, the path into the answer
// (such as answer[3][0].name) and the problem there. A null answer is not a failure here: the
// readers give nothing for it and each caller decides what it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "entity.hpp"
#include "json.hpp"
#include "result.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::wire {

/// An answer the program cannot read.
struct ShapeError {
  std::string method;
  std::string path;     // "answer", then ".name" per member and "[i]" per list position
  std::string problem;  // such as "expected a string, got null"

  /// The error every reader of an answer ends its failure with.
  static ShapeError make(std::string_view method, const deserializer::Issue& issue);
};

/// The answer of getBlock or getCurrentBlock: nothing for null, else one block.
Result<std::optional<entity::shape::Block>, ShapeError> optional_block(std::string_view method,
                                                                       const json::value& answer);

/// The answer of getCurrentPage or getCurrentGraph: false for null, true for an object (its
/// content not read).
Result<bool, ShapeError> object_or_null(std::string_view method, const json::value& answer);

/// The answer of getPageBlocksTree or getSelectedBlocks: nothing for null, else a list of blocks,
/// given back as copies of the answer's elements once each is proven a block.
Result<std::optional<std::vector<json::value>>, ShapeError> page_blocks_tree(
    std::string_view method, const json::value& answer);
/// The same from an answer the caller gives up: the elements are moved, not copied, which for a
/// large page halves the cost of reading it.
Result<std::optional<std::vector<json::value>>, ShapeError> page_blocks_tree(
    std::string_view method, json::value&& answer);

// Datalog answers: a list of rows, each a list of exactly one cell. Failures name
// "logseq.DB.datascriptQuery".

inline constexpr std::string_view kDatascriptQuery = "logseq.DB.datascriptQuery";

/// Reads a Datalog answer of one-cell rows, each cell with `read_cell`: nothing for null, else
/// the cells in row order. The cell count is checked after the cell is read, so a row whose
/// first cell is bad reports the cell, whatever the row's length. `Answer` is const when the
/// caller keeps the answer, and `read_cell` then sees const cells; otherwise it may move them.
template <class Answer, class ReadCell>
auto read_one_cell_rows(Answer& answer, ReadCell read_cell)
    -> Result<std::optional<std::vector<
                  typename std::invoke_result_t<ReadCell, const json::value&>::value_type>>,
              ShapeError> {
  using deserializer::Issue;
  using Cell = typename std::invoke_result_t<ReadCell, const json::value&>::value_type;
  const auto fail = [](Issue issue, std::size_t row) {
    return err(ShapeError::make(kDatascriptQuery, std::move(issue).within_index(row)));
  };
  if (answer.is_null()) return std::nullopt;
  auto* rows = answer.if_array();
  if (rows == nullptr) {
    return err(ShapeError::make(kDatascriptQuery, Issue::invalid_type(answer, "a list")));
  }
  std::vector<Cell> cells;
  cells.reserve(rows->size());
  for (std::size_t r = 0; r < rows->size(); ++r) {
    auto* row = (*rows)[r].if_array();
    if (row == nullptr) return fail(Issue::invalid_type((*rows)[r], "a row"), r);
    if (row->empty()) return fail(Issue{Issue::TooFewCells{}, {}}, r);
    auto cell = read_cell((*row)[0]);
    if (!cell.ok()) return fail(std::move(cell).error().within_index(0), r);
    if (row->size() > 1) return fail(Issue{Issue::TooManyCells{}, {}}, r);
    cells.push_back(std::move(cell).value());
  }
  return std::optional(std::move(cells));
}

/// Rows whose cell is a pulled page (a null cell is refused).
Result<std::optional<std::vector<entity::shape::PulledPage>>, ShapeError> rows_of_pulled_pages(
    const json::value& answer);

/// Rows whose cell is a block or null: per row a copy of the cell, or nothing for null. From an
/// answer the caller gives up, the cells are moved instead.
Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> rows_of_blocks(
    const json::value& answer);
Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> rows_of_blocks(
    json::value&& answer);

/// Rows whose cell is a pulled page or null: per row a copy of the cell, or nothing for null. From
/// an answer the caller gives up, the cells are moved instead.
Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> pulled_page_rows(
    const json::value& answer);
Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> pulled_page_rows(
    json::value&& answer);

/// The first cell of every row that is a non-empty list, in row order, found as the range is
/// walked; other rows are skipped without a problem.
class FirstCells {
 public:
  class iterator {
   public:
    using value_type = json::value;
    using difference_type = std::ptrdiff_t;
    using reference = const json::value&;
    using pointer = const json::value*;
    using iterator_category = std::forward_iterator_tag;

    iterator() = default;
    iterator(const json::value* row, const json::value* end) : row_(row), end_(end) { skip(); }
    reference operator*() const { return row_->get_array()[0]; }
    pointer operator->() const { return &**this; }
    iterator& operator++() {
      ++row_;
      skip();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return row_ == other.row_; }

   private:
    void skip() {
      while (row_ != end_ && !(row_->is_array() && !row_->get_array().empty())) ++row_;
    }
    const json::value* row_ = nullptr;
    const json::value* end_ = nullptr;
  };

  explicit FirstCells(const json::array& rows) : rows_(&rows) {}
  iterator begin() const { return {rows_->data(), rows_->data() + rows_->size()}; }
  iterator end() const { return {rows_->data() + rows_->size(), rows_->data() + rows_->size()}; }

 private:
  const json::array* rows_;
};

inline FirstCells first_cells(const json::array& rows) {
  return FirstCells(rows);
}

/// The number when `read_whole_number` would accept it (never an Issue).
std::optional<std::int64_t> whole_number(const json::value& v);

}  // namespace quillmap::wire
