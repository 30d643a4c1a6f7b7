// Reading Logseq's answers against the shapes the program expects: the shared answer readers,
// and ShapeError, an answer that cannot be read, naming the method, the path into the answer
// (such as answer[3][0].name) and the problem there. A null answer is not a failure here: the
// readers give nothing for it and each caller decides what it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client.hpp"
#include "entity.hpp"
#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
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
/// The same from an answer the caller gives up: the elements are moved, not copied.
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

/// The number when `read_whole_number` would accept it (never an Issue). Inline, as the ids of
/// every block of a large answer are read with it.
inline std::optional<std::int64_t> whole_number(const json::value& v) {
  return json::whole_number(v, deserializer::kWholeNumberBound);
}

/// One row of a Datalog answer, as `read_rows` reads each: the Issue's path starts at the row's
/// cells, without the row's position. `Value` is const when the caller keeps the row.
template <class Value, class ReadRow>
auto read_row_of(Value& value, std::size_t min_cells, std::size_t max_cells, ReadRow& read_row)
    -> Result<typename std::invoke_result_t<
                  ReadRow, std::remove_pointer_t<decltype(value.if_array())>&>::value_type,
              deserializer::Issue> {
  using deserializer::Issue;
  auto* row = value.if_array();
  if (row == nullptr) return err(Issue::invalid_type(value, "a row"));
  if (row->size() < min_cells) return err(Issue{Issue::TooFewCells{}, {}});
  auto record = read_row(*row);
  if (!record.ok()) return err(std::move(record).error());
  if (row->size() > max_cells) return err(Issue{Issue::TooManyCells{}, {}});
  return std::move(record).value();
}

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
    auto record = read_row_of((*rows)[r], min_cells, max_cells, read_row);
    if (!record.ok()) return fail(std::move(record).error().within_index(r));
    out.push_back(std::move(record).value());
  }
  return std::optional(std::move(out));
}

/// The row reader of one-cell rows: the first cell read with `read_cell`, its Issue's path
/// starting at the cell's position.
template <class ReadCell>
auto first_cell(ReadCell read_cell) {
  using Cell = typename std::invoke_result_t<ReadCell, const json::value&>::value_type;
  return [read_cell](auto& row) -> Result<Cell, deserializer::Issue> {
    auto cell = read_cell(row[0]);
    if (!cell.ok()) return err(std::move(cell).error().within_index(0));
    return std::move(cell).value();
  };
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
  return read_rows(answer, 1, 1, first_cell(std::move(read_cell)));
}

/// What a reader of list answers makes of an answer that came whole, as only one that is no list
/// does: nothing for null, else the error of an answer that is not a list.
std::optional<ShapeError> not_a_list(std::string_view method, const json::value& answer);

/// What a reader of a list answer given element by element gives once the answer was read:
/// `whole` is the answer when it was no list (null gives nothing; any other value is not the
/// list expected); else its first failure, or the records it read.
template <class Records>
Result<std::optional<Records>, ShapeError> list_read(std::string_view method,
                                                     std::optional<json::value> whole,
                                                     std::optional<ShapeError> failure,
                                                     Records records) {
  if (whole) {
    if (auto refused = not_a_list(method, *whole)) return err(std::move(*refused));
    return std::nullopt;
  }
  if (failure) return err(std::move(*failure));
  return std::optional(std::move(records));
}

/// The reader of a list answer whose elements are kept as values, given element by element as
/// the client reads them: each is built in the reader's storage as its tokens come, then given
/// to `read`, the function the whole-answer reader reads each element with, for its record or
/// its Issue. So the records, or the first failure with the element's position in front of its
/// path, are those the whole-answer reader gives. `Builder` builds each element: a
/// json_build::ValueBuilder, or a reader like it (with `reset(storage)` and `release()`) that
/// builds a value of its own making.
template <class T, class Builder = json_build::ValueBuilder>
class BuiltElementsReader final : public json_list::ElementSink {
 public:
  using Read = Result<T, deserializer::Issue> (*)(json::value& element);

  /// Elements built in `storage`; failures name `method`.
  BuiltElementsReader(std::string_view method, Read read, json::storage_ptr storage = {})
      : method_(method), read_(read), storage_(std::move(storage)) {}

  json_events::Reader& begin(std::size_t) override {
    builder_.reset(storage_);
    return builder_;
  }
  bool end(std::size_t index) override {
    json::value element = builder_.release();
    auto record = read_(element);
    if (!record.ok()) {
      failure_ = ShapeError::make(method_, std::move(record).error().within_index(index));
      return false;
    }
    records_.push_back(std::move(record).value());
    return true;
  }

  /// The records once the answer was read, as `list_read` gives them.
  Result<std::optional<std::vector<T>>, ShapeError> take(std::optional<json::value> whole) {
    return list_read(method_, std::move(whole), std::move(failure_), std::move(records_));
  }

 private:
  std::string method_;
  Read read_;
  json::storage_ptr storage_;
  Builder builder_;
  std::vector<T> records_;
  std::optional<ShapeError> failure_;
};

/// `page_blocks_tree` for an answer that the client gives element by element: the blocks built in
/// `storage`, each checked as `page_blocks_tree` checks it.
std::shared_ptr<BuiltElementsReader<json::value>> page_blocks_tree_reader(
    std::string_view method, json::storage_ptr storage = {});

/// The weight of a top-level block of a block tree by `json::write`'s text of it, for a reader
/// that builds the blocks of a tree only as far as their weights reach a bound; null: the text's
/// characters.
using BuildWeigh = std::uint64_t (*)(std::string_view written);

/// A top-level block of a block tree with `json::write`'s text of it; past the blocks a reader
/// builds, its text and its number of blocks only.
struct WrittenBlock {
  /// The block; for one not built, null, or the block read back from its text when it nests so
  /// deep that its caller may cut it (see block_tree::cut_at_max_level).
  json::value block;
  std::string_view written;  // kept in the reader's texts
  std::uint64_t blocks = 0;  // of a block not built: it and its descendants
  bool built = true;
};

/// Counts the blocks of one block as its tokens come, as block_budget::count_block counts those
/// of the block built: the block and each item of the list under a block's "children" (its last
/// value, the one the block built keeps), whatever the item is; and how many levels they nest.
class BlockCounter final : public json_events::Reader {
 public:
  /// Starts a new block.
  void reset();
  /// The blocks counted since `reset`.
  std::uint64_t blocks() const { return blocks_; }
  /// The levels the blocks nest: 1 for a block without children.
  std::size_t levels() const { return levels_; }

  void begin_object() override { begin(true); }
  void key(std::string_view key) override;
  void end_object(std::size_t) override { end(); }
  void begin_array() override { begin(false); }
  void end_array(std::size_t) override { end(); }
  void string_part(std::string_view) override {}
  void string(std::string_view) override { scalar(); }
  void int64(std::int64_t) override { scalar(); }
  void uint64(std::uint64_t) override { scalar(); }
  void number(double) override { scalar(); }
  void boolean(bool) override { scalar(); }
  void null() override { scalar(); }

 private:
  // What a list or an object open is: a block (an object that is the block counted or an item of
  // a block's children), the list of a block's children, or anything else.
  enum class Role : char { kBlock, kChildren, kOther };
  struct Open {
    Role role = Role::kOther;
    bool children_next = false;  // of a block: the key read last is "children"
    std::uint64_t below = 0;     // of a block: the blocks under its "children" so far
  };
  // Whether a value beginning here is a block.
  bool at_block() const { return open_.empty() || open_.back().role == Role::kChildren; }
  // A block begins here: counted for the block holding it.
  void counts_block();
  void begin(bool object);
  void end();
  void scalar() {
    if (at_block()) counts_block();
  }
  // Adds `blocks` to those of the block whose children's list is open, or to the block counted.
  void add(std::uint64_t blocks);

  std::vector<Open> open_;
  std::size_t blocks_open_ = 0;
  std::uint64_t blocks_ = 0;
  std::size_t levels_ = 0;
};

template <class Record>
class RecordReader;

/// `page_blocks_tree_reader` that also keeps json::write's text of each block in `texts`, written
/// as the block is read, so that a caller keeping the blocks as texts need not write them. Blocks
/// are built while the weights of those before them add up to less than `build_limit` (see
/// BuildWeigh); the later ones, which a caller keeps as texts anyway, are only checked with the
/// shape `check_block` checks them with, and counted.
class PageBlocksTreeReader final : public json_list::ElementSink {
 public:
  PageBlocksTreeReader(std::string_view method, json::storage_ptr storage,
                       std::shared_ptr<json::WrittenTexts> texts,
                       std::uint64_t build_limit = std::numeric_limits<std::uint64_t>::max(),
                       BuildWeigh weigh = nullptr);
  ~PageBlocksTreeReader() override;
  PageBlocksTreeReader(const PageBlocksTreeReader&) = delete;
  PageBlocksTreeReader& operator=(const PageBlocksTreeReader&) = delete;

  json_events::Reader& begin(std::size_t index) override;
  bool end(std::size_t index) override;

  /// The blocks once the answer was read, as `page_blocks_tree` reads them: `whole` is the answer
  /// when it was no list.
  Result<std::optional<std::vector<WrittenBlock>>, ShapeError> take(
      std::optional<json::value> whole);

 private:
  bool failed(std::size_t index, deserializer::Issue issue);

  std::string method_;
  json::storage_ptr storage_;
  std::shared_ptr<json::WrittenTexts> texts_;
  std::uint64_t build_limit_;
  BuildWeigh weigh_;
  std::uint64_t read_ = 0;  // the weights of the blocks so far, while they decide
  bool building_ = true;    // the block read is built
  json_build::ValueBuilder builder_;
  json_build::TextWriter writer_;
  BlockCounter counter_;
  json_events::Both built_{builder_, writer_};
  json_events::Both counted_{writer_, counter_};
  // A block not built: read as a block, its events also written and counted.
  std::unique_ptr<RecordReader<entity::shape::Block>> unbuilt_;
  std::vector<WrittenBlock> blocks_;
  std::optional<ShapeError> failure_;
};

/// A block with json::write's texts of the blocks of its "children".
struct BlockWithTexts {
  json::value block;
  json::ItemTexts children;  // one per block of its "children" list
  /// The blocks of "children" read after those of the list built, as texts only (kept in
  /// `children.store`).
  std::vector<WrittenBlock> unbuilt;
};

/// The reader of `optional_block`'s answer as the client reads it, built in `storage`, that also
/// keeps json::write's texts of the blocks of the block's "children" in `texts`, written as they
/// are read, so that a caller keeping those blocks as texts need not write them.
class BlockChildrenReader final
    : public json_list::ItemRouter<BlockChildrenReader, client::AnswerReader> {
 public:
  /// The blocks of "children" once the weights of those before them reach `build_limit` (see
  /// BuildWeigh) are not built but come as texts only, counted.
  BlockChildrenReader(std::string_view method, json::storage_ptr storage,
                      std::shared_ptr<json::WrittenTexts> texts,
                      std::uint64_t build_limit = std::numeric_limits<std::uint64_t>::max(),
                      BuildWeigh weigh = nullptr);
  BlockChildrenReader(const BlockChildrenReader&) = delete;
  BlockChildrenReader& operator=(const BlockChildrenReader&) = delete;

  /// The answer as built, without the blocks of "children" read as texts only.
  json::value answer() override { return builder_.release(); }
  /// What `optional_block` gives for the answer (as `answer` gave it), the block itself kept,
  /// with its children's texts as read.
  Result<std::optional<BlockWithTexts>, ShapeError> take(json::value answer);

 private:
  friend json_list::ItemRouter<BlockChildrenReader, client::AnswerReader>;
  json_events::Reader& outside() { return builder_; }
  void key_read(std::string_view key);
  bool opens_list() const { return depth() == 1 && children_key_; }
  void list_begun() { builder_.begin_array(); }
  // The list built holds the items built only: those of `children_`, which the list's key
  // emptied.
  void list_ended(std::size_t) { builder_.end_array(children_.size()); }
  json_events::Reader* item(std::size_t index);
  void item_ended(std::size_t index);

  std::string method_;
  json::storage_ptr storage_;
  std::shared_ptr<json::WrittenTexts> texts_;
  std::uint64_t build_limit_;
  BuildWeigh weigh_;
  std::uint64_t read_ = 0;  // the weights of the children so far, while they decide
  json_build::ValueBuilder builder_;
  json_build::TextWriter writer_;
  BlockCounter counter_;
  json_events::Both built_{builder_, writer_};
  json_events::Both counted_{writer_, counter_};
  bool building_ = false;                   // the item read is built
  bool children_key_ = false;               // the block's key read last is "children"
  std::vector<std::string_view> children_;  // of the items built
  std::vector<WrittenBlock> unbuilt_;
};

/// One row of `rows_of_blocks`, read as it reads each: a copy of the cell, or nothing for null.
Result<std::optional<json::value>, deserializer::Issue> block_row(json::value& row);

/// `rows_of_blocks` and `pulled_page_rows` for an answer that the client gives row by row: the
/// rows built in `storage`, each read as the whole-answer reader reads it.
std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> rows_of_blocks_reader(
    json::storage_ptr storage = {});
std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> pulled_page_rows_reader(
    json::storage_ptr storage = {});

}  // namespace quillmap::wire
