/*
 * Settles each value that streams through `RowReader`: `outside` sends one that is no list to a
 * reader that keeps its kind alone, and `end` picks the one problem to report and readies the
 * reader for the next value.
 */
#include "wire/rows.hpp"

#include <utility>

namespace quillmap::wire {

using deserializer::Issue;

std::optional<Issue> RowReader::end() {
  const std::size_t read = items_read();
  std::optional<Issue> problem;
  if (no_row_) {
    problem = Issue::invalid_type(other_.value(), expected_);
  } else if (read < min_cells_) {
    problem = Issue{Issue::TooFewCells{}, {}};
  } else if (read > max_cells_ && count_ == CellCount::kFirst) {
    // With a maximum of 3, a row of 5 whose first cell failed reports its length here under
    // `kFirst`, but that cell's Issue under `kAround`.
    problem = Issue{Issue::TooManyCells{}, {}};
  } else if (failure_) {
    problem = std::move(failure_);
  } else if (read > max_cells_) {
    problem = Issue{Issue::TooManyCells{}, {}};
  }
  restart();
  no_row_ = false;
  // A moved-from optional still holds a value, which would make `item` skip the next row's cells.
  failure_.reset();
  return problem;
}

json_events::Reader& RowReader::outside() {
  // A row opens as the routed list: any other value is none.
  no_row_ = true;
  other_.reset();
  return other_;
}

}  // namespace quillmap::wire
