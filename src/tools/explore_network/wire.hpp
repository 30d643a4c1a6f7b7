// The reader of the network tool's link query: one row per (page asked about, linked page,
// kind of link), with its count and, when asked, the content of the block that best shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json.hpp"
#include "json_rows.hpp"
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

/// Nothing for a null answer (Logseq had none), else the rows in answer order.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows(
    const json::value& answer);

/// The same for a query asked with the snippet key: one more cell per row.
Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows_with_snippets(
    const json::value& answer);

/// One row of either answer read in place, or the Issue the readers above report for it.
Result<ConnectedRowView, quillmap::wire::deserializer::Issue> connected_row_view(
    const json::value& row, bool with_snippets);

/// Whether the cells of a row holding no list are as the cells of a row should be, and if so the
/// row they make, read in place into `row`; otherwise `row` is left unspecified and the row they
/// make is read as above. The row is filled rather than returned: thousands are read a hop, and a
/// returned one is built aside and copied.
bool plain_row_of_cells(std::span<const json_stream::Cell> cells, bool with_snippets,
                        ConnectedRowView& row);

/// Reads a row built whole as `connected_row_view` does and hands it to `take`; the Issue
/// otherwise.
template <class Take>
std::optional<quillmap::wire::deserializer::Issue> read_and_take(const json::value& row,
                                                                 bool with_snippets, Take& take) {
  auto view = connected_row_view(row, with_snippets);
  if (!view.ok()) return std::move(view).error();
  take(*view);
  return std::nullopt;
}

/// Reads rows of the query asked without the snippet key from their text, one after the other.
class PlainRowText {
 public:
  /// Reads, from its opening bracket at `p`, a row written plainly, as `json_rows::ShapedRows`
  /// reads rows, whose cells are as `plain_row_of_cells` takes them: where its closing bracket
  /// ends, the row read in place into `row`. Null otherwise, `row` then left unspecified.
  const char* read(const char* p, const char* end, ConnectedRowView& row);

  /// The text of the last source read, with the comma after it, as the first bytes of a word.
  struct Source {
    std::uint64_t text = 0;
    std::uint64_t mask = 0;  // of the bytes the text takes; none before the first row
    std::size_t length = 0;
    std::int64_t id = 0;
  };

 private:
  // The rows of a hop from one page share its id, which is then compared whole with the last
  // row's rather than read anew.
  Source source_;
};

/// The fold of `connected_rows_folder`: each row, built whole, as its cells or (for the query
/// asked without the snippet key) read straight from its text, handed to `take` in place.
template <class Take>
class ConnectedRowsFold final : public json_rows::ShapedRows {
 public:
  using Issue = quillmap::wire::deserializer::Issue;

  ConnectedRowsFold(bool with_snippets, Take take)
      : with_snippets_(with_snippets), take_(std::move(take)) {}

  std::optional<Issue> operator()(const json::value& row) {
    return read_and_take(row, with_snippets_, take_);
  }
  std::optional<Issue> operator()(std::span<const json_stream::Cell> row) {
    if (plain_row_of_cells(row, with_snippets_, plain_)) {
      take_(plain_);
      return std::nullopt;
    }
    return read_and_take(json_stream::element_of(row), with_snippets_, take_);
  }

  // A row with the snippet key holds a list, so it is never read so.
  const char* read(const char* p, const char* end) override {
    return with_snippets_ ? nullptr : text_.read(p, end, shaped_);
  }
  /// The row `read` read last.
  std::optional<Issue> take_shaped() {
    take_(shaped_);
    return std::nullopt;
  }

 private:
  bool with_snippets_;
  Take take_;
  // Rows kept and filled anew for each read: one made for each would be cleared first. A row
  // read from its text waits for the rows before it, which may come as cells.
  ConnectedRowView plain_;
  ConnectedRowView shaped_;
  PlainRowText text_;
};

/// The same reading, each row handed to `take` in place as it arrives instead of copied out and
/// kept: a hop of thousands of rows is folded into its tallies without holding them, and its
/// texts are copied only where the tallies keep them. A failure is the reader's as above; the
/// rows before it have been taken. Rows that hold no list (all but those with the snippet key)
/// are read from their text or their cells, without building a value for each.
template <class Take>
auto connected_rows_folder(bool with_snippets, Take take) {
  using Fold = ConnectedRowsFold<Take>;
  return std::make_shared<quillmap::wire::ElementFolder<Fold>>(
      kMethod, Fold(with_snippets, std::move(take)));
}

}  // namespace quillmap::tools::explore_network::wire
