// The reader of the network tool's link query: one row per (page asked about, linked page,
// kind of link), with its count and, when asked, the content of the block that best shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_stream.hpp"
#include "result.hpp"
#include "wire/answers.hpp"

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

/// A row read in place: its texts are views into the answer's row, valid only while the row is.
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

/// What a folding reader keeps of a row: nothing, the row went to its taker.
struct RowTaken {};

/// What a folding reader keeps of its rows: how many were taken, not one record each.
struct TakenRows {
  std::size_t count = 0;
  void push_back(RowTaken) { ++count; }
};

/// Nothing for a null answer (Logseq had none), else the rows in answer order.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows(
    const json::value& answer);

/// The same for a query asked with the snippet key: one more cell per row.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows_with_snippets(
    const json::value& answer);

/// One row of either answer read in place, or the Issue the readers above report for it.
Result<ConnectedRowView, quillmap::wire::deserializer::Issue> connected_row_view(
    const json::value& row, bool with_snippets);

/// The row the cells of a row holding no list make, read in place when they are as the cells of
/// a row should be; nothing otherwise, and the row they make is then read as above.
std::optional<ConnectedRowView> plain_row_of_cells(std::span<const json_stream::Cell> cells,
                                                   bool with_snippets);

/// The same reading, each row handed to `take` in place as it arrives instead of copied out and
/// kept: a hop of thousands of rows is folded into its tallies without holding them, and its
/// texts are copied only where the tallies keep them. A failure is the reader's as above; the
/// rows before it have been taken. `take` is called directly, not through a function object of
/// its own, as it runs once per row.
/// Rows that hold no list (all but those with the snippet key) are read from their cells, without
/// building a value for each.
template <class Take>
std::shared_ptr<quillmap::wire::ElementReader<RowTaken, TakenRows>> connected_rows_folder(
    bool with_snippets, Take take) {
  using quillmap::wire::deserializer::Issue;
  const auto taker = std::make_shared<Take>(std::move(take));
  const auto read = [with_snippets, taker](const json::value& row) -> Result<RowTaken, Issue> {
    QM_TRY(const ConnectedRowView view, connected_row_view(row, with_snippets));
    (*taker)(view);
    return RowTaken{};
  };
  return std::make_shared<quillmap::wire::ElementReader<RowTaken, TakenRows>>(
      kMethod, read,
      [with_snippets, taker,
       read](std::span<const json_stream::Cell> cells) -> Result<RowTaken, Issue> {
        if (const std::optional<ConnectedRowView> row = plain_row_of_cells(cells, with_snippets)) {
          (*taker)(*row);
          return RowTaken{};
        }
        return read(json_stream::element_of(cells));
      });
}

}  // namespace quillmap::tools::explore_network::wire
