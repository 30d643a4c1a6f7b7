// The reader of the network tool's link query: one row per (page asked about, linked page,
// kind of link), with its count and, when asked, the content of the block that best shows it.
#pragma once

#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "json_list.hpp"
#include "result.hpp"
#include "wire/answers.hpp"
#include "wire/rows.hpp"

namespace quillmap::tools::explore_network::wire {

using quillmap::wire::ShapeError;

inline constexpr std::string_view kMethod = "logseq.DB.datascriptQuery";

enum class RowType { Outbound, Inbound, Degree };

struct ConnectedRow {
  std::int64_t source = 0;
  std::int64_t connected = 0;
  std::string name;
  std::string original_name;
  bool journal = false;
  RowType type = RowType::Outbound;
  std::int64_t count = 0;
  std::optional<std::string> content;  // only from a query with the snippet key

  friend bool operator==(const ConnectedRow&, const ConnectedRow&) = default;
};

/// A row read in place: its texts are views into the row's cells, valid only while the row is.
struct ConnectedRowView {
  std::int64_t source = 0;
  std::int64_t connected = 0;
  std::string_view name;
  std::string_view original_name;
  bool journal = false;
  RowType type = RowType::Outbound;
  std::int64_t count = 0;
  std::optional<std::string_view> content;  // only from a query with the snippet key
};

/// The cells of a row of the query asked with the snippet key or without.
constexpr std::size_t connected_row_cells(bool with_snippets) {
  return with_snippets ? 8 : 7;
}

/// Reads cell `index` of a row of either answer into `row`: the Issue's path starts at the cell's
/// position. The row's texts view `cell`.
Result<void, quillmap::wire::deserializer::Issue> read_connected_cell(std::size_t index,
                                                                      const json::value& cell,
                                                                      ConnectedRowView& row);

/// The reader of either answer as the client gives it row by row, each row handed to `take` in
/// place as it is read instead of copied out and kept: a hop of thousands of rows is folded into
/// its tallies without holding them, and its texts are copied only where the tallies keep them.
/// Each cell is built alone, in memory reused from row to row, and read by
/// `read_connected_cell`; the rows before a failure have been taken.
template <class Take>
class ConnectedRowsFolder final : public json_list::ElementSink, private quillmap::wire::RowCells {
 public:
  ConnectedRowsFolder(bool with_snippets, Take take)
      : take_(std::move(take)),
        row_(connected_row_cells(with_snippets), connected_row_cells(with_snippets),
             quillmap::wire::CellCount::kFirst, *this),
        scratch_(scratch_bytes_, sizeof scratch_bytes_) {}
  ConnectedRowsFolder(const ConnectedRowsFolder&) = delete;
  ConnectedRowsFolder& operator=(const ConnectedRowsFolder&) = delete;

  json_events::Reader& begin(std::size_t) override {
    for (std::optional<json::value>& cell : cells_) cell.reset();
    scratch_.release();
    cell_.reset(json::storage_ptr(&scratch_));
    view_ = ConnectedRowView{};
    return row_;
  }
  bool end(std::size_t index) override {
    auto problem = row_.end();
    if (!problem) [[likely]] {
      // The take is called directly, not through a function object of its own: it runs once for
      // each of thousands of rows.
      take_(view_);
      return true;
    }
    failure_ = ShapeError::make(kMethod, std::move(*problem).within_index(index));
    return false;
  }

  /// Whether the answer was a list, folded whole: `whole` is the answer when it was no list
  /// (null gives false; any other value is not the list expected). A failure names the first row
  /// refused, the rows before it folded.
  Result<bool, ShapeError> take(std::optional<json::value> whole) {
    if (whole) {
      if (auto failure = quillmap::wire::not_a_list(kMethod, *whole))
        return err(std::move(*failure));
      return false;
    }
    if (failure_) return err(std::move(*failure_));
    return true;
  }

 private:
  static constexpr std::size_t kMostCells = connected_row_cells(true);

  json_events::Reader& begin_cell(std::size_t) override { return cell_; }
  std::optional<quillmap::wire::deserializer::Issue> end_cell(std::size_t index) override {
    const json::value& cell = cells_[index].emplace(cell_.release());
    auto read = read_connected_cell(index, cell, view_);
    if (read.ok()) [[likely]]
      return std::nullopt;
    return std::move(read).error();
  }

  Take take_;
  quillmap::wire::RowReader row_;
  // A row's cells are a few scalars and the snippet key: they fit here, let go row by row.
  unsigned char scratch_bytes_[1024];
  boost::json::monotonic_resource scratch_;
  json_build::ValueBuilder cell_;
  std::array<std::optional<json::value>, kMostCells> cells_;  // of the row, which `view_` views
  ConnectedRowView view_;
  std::optional<ShapeError> failure_;
};

/// The reader above, for the answer of a query asked with the snippet key or without.
template <class Take>
auto connected_rows_folder(bool with_snippets, Take take) {
  return std::make_shared<ConnectedRowsFolder<Take>>(with_snippets, std::move(take));
}

}  // namespace quillmap::tools::explore_network::wire
