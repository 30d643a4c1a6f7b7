/*
 * Reads one row of the link query cell by cell: the position of a cell decides its type and the
 * field of the row view it fills. ConnectedRowsFolder calls read_connected_cell for each cell and
 * clears the view before each row, so a field whose cell has not been read holds its default.
 * Texts are kept as views, and each error carries the path to the value refused.
 */
#include "tools/explore_network/wire.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "wire/deserializer.hpp"

namespace quillmap::tools::explore_network::wire {
namespace {

using quillmap::wire::deserializer::Issue;
namespace de = quillmap::wire::deserializer;

// The order must follow the enumerators of RowType, whose values index this array. The lengths 8,
// 7 and 6 are case labels in row_type, so a new name of an equal length would not compile there.
constexpr std::array<std::string_view, 3> kTypes{"outbound", "inbound", "degree"};

// Read once per row: the names differ in length, so the length tells which one the text can be.
std::optional<RowType> row_type(std::string_view text) {
  // The length only picks the candidate; the text must still match it, so another word of seven
  // letters gives nullopt rather than Inbound.
  const auto named = [text](RowType type) -> std::optional<RowType> {
    if (text == kTypes[static_cast<std::size_t>(type)]) return type;
    return std::nullopt;
  };
  switch (text.size()) {
    case kTypes[0].size():
      return named(RowType::Outbound);
    case kTypes[1].size():
      return named(RowType::Inbound);
    case kTypes[2].size():
      return named(RowType::Degree);
    default:
      return std::nullopt;
  }
}

Result<RowType, Issue> read_type(const json::value& v) {
  if (!v.is_string()) return err(Issue::invalid_type(v, "a string"));
  const std::string_view text = v.get_string();
  if (const std::optional<RowType> type = row_type(text)) return *type;
  return err(Issue::unknown_variant(text, kTypes));
}

// The value read into `out`, or the Issue with the cell's position in front.
template <class T, class Out>
Result<void, Issue> read_into(Result<T, Issue> read, std::size_t cell, Out& out) {
  // On failure `out` keeps the value it had.
  if (!read.ok()) return err(std::move(read).error().within_index(cell));
  out = std::move(read).value();
  return {};
}

// The row's text in place, refused as de::read_string refuses it.
Result<std::string_view, Issue> read_text(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string_view(*s);
  return err(Issue::invalid_type(v, "a string"));
}

}  // namespace

// Each position from 7 up is read as the snippet key and reported as 7, so `index` must stay below
// connected_row_cells(true), which is 8.
Result<void, Issue> read_connected_cell(std::size_t index, const json::value& cell,
                                        ConnectedRowView& row) {
  switch (index) {
    case 0:
      return read_into(de::read_whole_number(cell), 0, row.source);
    case 1:
      return read_into(de::read_whole_number(cell), 1, row.connected);
    case 2:
      return read_into(read_text(cell), 2, row.name);
    case 3:
      return read_into(read_text(cell), 3, row.original_name);
    case 4:
      return read_into(de::read_bool(cell), 4, row.journal);
    case 5:
      return read_into(read_type(cell), 5, row.type);
    case 6:
      return read_into(de::read_whole_number(cell), 6, row.count);
    default:
      break;
  }
  // The snippet key: its third cell is the content.
  const json::array* key = cell.if_array();
  if (key == nullptr) return err(Issue::invalid_type(cell, "a row").within_index(7));
  if (key->size() < 3) return err(Issue{Issue::TooFewCells{}, {}}.within_index(7));
  if (key->size() > 3) return err(Issue{Issue::TooManyCells{}, {}}.within_index(7));
  auto content = read_text((*key)[2]);
  // Each within_index puts its position in front, so the inner one comes first: a content that is
  // no string is reported at 7, then 2.
  if (!content.ok()) return err(std::move(content).error().within_index(2).within_index(7));
  row.content = *content;
  return {};
}

}  // namespace quillmap::tools::explore_network::wire
