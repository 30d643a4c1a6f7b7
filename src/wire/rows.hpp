// Reading the rows of a Datalog answer as their tokens come: each cell handed to the reader of its
// position, and the row's length checked as the whole answer's readers check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "json.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::wire {

/// Reads one value keeping only its kind: an object or a list as an empty one, a string as an
/// empty string, any other value whole. A value that is no row is told by its kind alone, and
/// one of any size is read without being built.
class ValueKind final : public json_events::Reader {
 public:
  /// Starts a new value.
  void reset() {
    value_ = nullptr;
    depth_ = 0;
  }
  /// An empty value of the kind read since `reset`.
  const json::value& value() const { return value_; }

  void begin_object() override { opens(json::object()); }
  void key(std::string_view) override {}
  void end_object(std::size_t) override { --depth_; }
  void begin_array() override { opens(json::array()); }
  void end_array(std::size_t) override { --depth_; }
  void string_part(std::string_view) override { scalar(json::string()); }
  void string(std::string_view) override { scalar(json::string()); }
  void int64(std::int64_t i) override { scalar(i); }
  void uint64(std::uint64_t u) override { scalar(u); }
  void number(double d) override { scalar(d); }
  void boolean(bool b) override { scalar(b); }
  void null() override { scalar(nullptr); }

 private:
  void opens(json::value empty) {
    if (depth_++ == 0) value_ = std::move(empty);
  }
  void scalar(json::value v) {
    if (depth_ == 0) value_ = std::move(v);
  }

  json::value value_;
  std::size_t depth_ = 0;  // within the value: 1 within the object or the list itself
};

/// When a row's length is checked against the cells its whole reader reads.
enum class CellCount {
  kFirst,   // before any cell: a row of another length is refused as such, whatever its cells
  kAround,  // too few before the cells, too many after them, as `read_row_of` checks them
};

/// The cells of a row, each read as its tokens come.
class RowCells {
 public:
  virtual ~RowCells() = default;
  /// The reader of cell `index` (below the row's most cells), which begins: it is given the
  /// cell's events, and nothing else, until `end_cell`.
  virtual json_events::Reader& begin_cell(std::size_t index) = 0;
  /// Cell `index`, read whole: its Issue, the path starting at the row, or nothing. After an Issue
  /// no later cell of the row is read.
  virtual std::optional<deserializer::Issue> end_cell(std::size_t index) = 0;
};

/// Reads one value as a row of `min_cells` to `max_cells` cells, each cell up to the most given to
/// the reader of its position, and answers what a whole reader of the row reports first: a value
/// that is no row (a list), a length it refuses, or the first cell's Issue. A list of records,
/// read as `deserializer::check_list` reads it, is a row of any length whose value, when it is no
/// list, is expected to be "a list".
class RowReader final : public json_list::ItemRouter<RowReader> {
 public:
  /// `cells` must outlive the reader; `expected` is what a value that is no list should be.
  RowReader(std::size_t min_cells, std::size_t max_cells, CellCount count, RowCells& cells,
            std::string_view expected = "a row")
      : min_cells_(min_cells),
        max_cells_(max_cells),
        count_(count),
        cells_(cells),
        expected_(expected) {}

  /// The problem of the value read since the last `end`, or nothing when it is a row whose cells
  /// all read; the reader is then ready for the next value.
  std::optional<deserializer::Issue> end();

 private:
  friend json_list::ItemRouter<RowReader>;
  json_events::Reader& outside();
  bool opens_list() const { return depth() == 0; }
  // As a whole reader, which reads no cell past the most it reads nor after one refused.
  json_events::Reader* item(std::size_t index) {
    return index < max_cells_ && !failure_ ? &cells_.begin_cell(index) : nullptr;
  }
  void item_ended(std::size_t index) { failure_ = cells_.end_cell(index); }

  std::size_t min_cells_;
  std::size_t max_cells_;
  CellCount count_;
  RowCells& cells_;
  std::string_view expected_;
  ValueKind other_;  // a value that is no row
  bool no_row_ = false;
  std::optional<deserializer::Issue> failure_;  // of the first cell refused
};

}  // namespace quillmap::wire
