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

/// The method of every Datalog query, which the readers of its answers name.
inline constexpr std::string_view kDatascriptQuery = "logseq.DB.datascriptQuery";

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

/// Reads a Datalog answer row by row, for the readers of answers whose rows hold other cells than
/// one page or block: null gives nothing; any other answer must be a list of rows, each a list of
/// `min_cells` to `max_cells` cells. `read_row` reads one row (a JSON array with at least
/// `min_cells` cells) into its record; the path of its Issue starts at the cell's position. A row
/// with too few cells is refused before it is read and one with too many after, so a bad cell is
/// reported whatever the row's length. `Answer` is const when the caller keeps the answer.
/// Failures name "logseq.DB.datascriptQuery".
template <class Answer, class ReadRow>
auto read_rows(Answer& answer, std::size_t min_cells, std::size_t max_cells, ReadRow read_row)
    -> Result<std::optional<std::vector<typename std::invoke_result_t<
                  ReadRow, std::remove_pointer_t<decltype(answer.if_array())>&>::value_type>>,
              ShapeError>;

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

template <class Answer, class ReadRow>
auto read_rows(Answer& answer, std::size_t min_cells, std::size_t max_cells, ReadRow read_row)
    -> Result<std::optional<std::vector<typename std::invoke_result_t<
                  ReadRow, std::remove_pointer_t<decltype(answer.if_array())>&>::value_type>>,
              ShapeError> {
  using deserializer::Issue;
  using Row = typename std::invoke_result_t<
      ReadRow, std::remove_pointer_t<decltype(answer.if_array())>&>::value_type;
  const auto fail = [](Issue issue) { return err(ShapeError::make(kDatascriptQuery, issue)); };
  if (answer.is_null()) return std::nullopt;
  auto* rows = answer.if_array();
  if (rows == nullptr) return fail(Issue::invalid_type(answer, "a list"));
  std::vector<Row> out;
  out.reserve(rows->size());
  for (std::size_t r = 0; r < rows->size(); ++r) {
    auto* row = (*rows)[r].if_array();
    if (row == nullptr) return fail(Issue::invalid_type((*rows)[r], "a row").within_index(r));
    if (row->size() < min_cells) return fail(Issue{Issue::TooFewCells{}, {}}.within_index(r));
    auto record = read_row(*row);
    if (!record.ok()) return fail(std::move(record).error().within_index(r));
    if (row->size() > max_cells) return fail(Issue{Issue::TooManyCells{}, {}}.within_index(r));
    out.push_back(std::move(record).value());
  }
  return std::optional(std::move(out));
}

/// Reads a Datalog answer of one-cell rows, each cell with `read_cell`: nothing for null, else
/// the cells in row order. A row whose first cell is bad reports the cell, whatever the row's
/// length. `Answer` is const when the caller keeps the answer, and `read_cell` then sees const
/// cells; otherwise it may move them.
template <class Answer, class ReadCell>
auto read_one_cell_rows(Answer& answer, ReadCell read_cell)
    -> Result<std::optional<std::vector<
                  typename std::invoke_result_t<ReadCell, const json::value&>::value_type>>,
              ShapeError> {
  using Cell = typename std::invoke_result_t<ReadCell, const json::value&>::value_type;
  return read_rows(answer, 1, 1, [&](auto& row) -> Result<Cell, deserializer::Issue> {
    auto cell = read_cell(row[0]);
    if (!cell.ok()) return err(std::move(cell).error().within_index(0));
    return std::move(cell).value();
  });
}

}  // namespace quillmap::wire
