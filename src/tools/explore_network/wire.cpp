#include "tools/explore_network/wire.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

#include "wire/deserializer.hpp"

namespace quillmap::tools::explore_network::wire {
namespace {

using quillmap::wire::deserializer::Issue;
namespace de = quillmap::wire::deserializer;

constexpr std::array<std::string_view, 3> kTypes{"outbound", "inbound", "degree"};

// A type cell as a plain row's text writes it, with the comma after it: compared whole, as the
// few words of bytes it is, where such a row is read from its text.
constexpr char kInboundCell[] = "\"inbound\",";
constexpr char kDegreeCell[] = "\"degree\",";
constexpr char kOutboundCell[] = "\"outbound\",";

constexpr bool is_cell_of(std::string_view cell, RowType type) {
  const std::string_view word = kTypes[static_cast<std::size_t>(type)];
  return cell.size() == word.size() + 3 && cell.front() == '"' &&
         cell.substr(1, word.size()) == word && cell.substr(word.size() + 1) == "\",";
}
static_assert(is_cell_of(kInboundCell, RowType::Inbound) &&
              is_cell_of(kDegreeCell, RowType::Degree) &&
              is_cell_of(kOutboundCell, RowType::Outbound));

// Read once per row: the names differ in length, so the length tells which one the text can be.
std::optional<RowType> row_type(std::string_view text) {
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

template <class T>
Result<T, Issue> at(Result<T, Issue> read, std::size_t cell) {
  if (!read.ok()) return err(std::move(read).error().within_index(cell));
  return read;
}

// The row's text in place, refused as de::read_string refuses it.
Result<std::string_view, Issue> read_text(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string_view(*s);
  return err(Issue::invalid_type(v, "a string"));
}

// The first seven cells when each is of the kind expected, as the cell readers below would read
// them; nothing otherwise, and they then name the first problem.
std::optional<ConnectedRowView> read_plain_cells(const json::array& c) {
  const std::optional<std::int64_t> source = quillmap::wire::whole_number(c[0]);
  const std::optional<std::int64_t> connected = quillmap::wire::whole_number(c[1]);
  const json::string* name = c[2].if_string();
  const json::string* original_name = c[3].if_string();
  const bool* journal = c[4].if_bool();
  const json::string* type_text = c[5].if_string();
  const std::optional<std::int64_t> count = quillmap::wire::whole_number(c[6]);
  if (!source || !connected || name == nullptr || original_name == nullptr || journal == nullptr ||
      type_text == nullptr || !count) {
    return std::nullopt;
  }
  const std::optional<RowType> type = row_type(std::string_view(*type_text));
  if (!type) return std::nullopt;
  return ConnectedRowView{*source,
                          *connected,
                          std::string_view(*name),
                          std::string_view(*original_name),
                          *journal,
                          *type,
                          *count,
                          std::nullopt};
}

// A number as Logseq writes ids and counts: a whole number well within the bound. A number
// written otherwise is read the whole way, from the row its cells make.
bool plain_number(std::int64_t n) {
  constexpr auto kSafe = static_cast<std::int64_t>(de::kWholeNumberBound);
  return n >= -kSafe && n <= kSafe;
}

bool plain_number(const json_stream::Cell& cell) {
  return cell.kind == boost::json::kind::int64 && plain_number(cell.int64);
}

std::optional<ConnectedRowView> read_plain_row(const json::array& c, bool with_key) {
  std::optional<ConnectedRowView> row = read_plain_cells(c);
  if (!row) return std::nullopt;
  if (with_key) {
    const json::array* key = c[7].if_array();
    if (key == nullptr || key->size() != 3 || !(*key)[2].is_string()) return std::nullopt;
    row->content = std::string_view((*key)[2].get_string());
  }
  return row;
}

}  // namespace

Result<ConnectedRowView, Issue> connected_row_view(const json::value& v, bool with_key) {
  const json::array* cells = v.if_array();
  if (cells == nullptr) return err(Issue::invalid_type(v, "a row"));
  const std::size_t wanted = with_key ? 8 : 7;
  if (cells->size() < wanted) return err(Issue{Issue::TooFewCells{}, {}});
  if (cells->size() > wanted) return err(Issue{Issue::TooManyCells{}, {}});
  const json::array& c = *cells;
  if (std::optional<ConnectedRowView> plain = read_plain_row(c, with_key)) return *plain;
  ConnectedRowView row;
  QM_TRY(row.source, at(de::read_whole_number(c[0]), 0));
  QM_TRY(row.connected, at(de::read_whole_number(c[1]), 1));
  QM_TRY(row.name, at(read_text(c[2]), 2));
  QM_TRY(row.original_name, at(read_text(c[3]), 3));
  QM_TRY(row.journal, at(de::read_bool(c[4]), 4));
  QM_TRY(row.type, at(read_type(c[5]), 5));
  QM_TRY(row.count, at(de::read_whole_number(c[6]), 6));
  if (with_key) {
    const json::array* key = c[7].if_array();
    if (key == nullptr) return err(Issue::invalid_type(c[7], "a row").within_index(7));
    if (key->size() < 3) return err(Issue{Issue::TooFewCells{}, {}}.within_index(7));
    if (key->size() > 3) return err(Issue{Issue::TooManyCells{}, {}}.within_index(7));
    auto content = read_text((*key)[2]);
    if (!content.ok()) return err(std::move(content).error().within_index(2).within_index(7));
    row.content = *content;
  }
  return row;
}

bool plain_row_of_cells(std::span<const json_stream::Cell> cells, bool with_snippets,
                        ConnectedRowView& row) {
  // A row with the snippet key holds a list, so it never comes as cells.
  if (with_snippets || cells.size() != 7) return false;
  // Thousands of rows a hop are read here, each cell by its kind alone.
  const std::span<const json_stream::Cell, 7> c = cells.first<7>();
  constexpr auto kText = boost::json::kind::string;
  if (!plain_number(c[0]) || !plain_number(c[1]) || c[2].kind != kText || c[3].kind != kText ||
      c[4].kind != boost::json::kind::bool_ || c[5].kind != kText || !plain_number(c[6])) {
    return false;
  }
  const std::optional<RowType> type = row_type(c[5].text);
  if (!type) return false;
  row.source = c[0].int64;
  row.connected = c[1].int64;
  row.name = c[2].text;
  row.original_name = c[3].text;
  row.journal = c[4].boolean;
  row.type = *type;
  row.count = c[6].int64;
  row.content = std::nullopt;
  return true;
}

namespace {

// The cells of a plain row that most rows write alike, read in fewer steps than the cell
// readers take for any cell.
class LinkRowReader : public json_rows::CellReader {
 public:
  using CellReader::CellReader;

  // The source and the comma after it, as `natural` and `take` read them, first compared whole
  // with `last`, which then holds this row's.
  bool source(PlainRowText::Source& last, std::int64_t& out) {
    std::uint64_t word = 0;
    const bool whole_word = std::endian::native == std::endian::little && end_ - p_ >= 8;
    if (whole_word) {
      word = load<std::uint64_t>(p_);
      if (((word ^ last.text) & last.mask) == 0 && last.mask != 0) {
        out = last.id;
        p_ += last.length;
        return true;
      }
    }
    const char* const digits = p_;
    if (!natural(out) || !take(',')) return false;
    const auto length = static_cast<std::size_t>(p_ - digits);
    if (whole_word && length <= 8) {
      last.mask = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
      last.text = word & last.mask;
      last.length = length;
      last.id = out;
    }
    return true;
  }

  // The journal cell with the commas around it, compared whole as the few bytes it is.
  bool journal(bool& out) {
    if (end_ - p_ < 2) return false;
    out = p_[1] == 't';
    return out ? take(",true,") : take(",false,");
  }

  // The type cell and the comma after it, told apart by the letter after the quote.
  bool type(RowType& out) {
    if (end_ - p_ < 2) return false;
    switch (p_[1]) {
      case 'i':
        out = RowType::Inbound;
        return take(kInboundCell);
      case 'd':
        out = RowType::Degree;
        return take(kDegreeCell);
      case 'o':
        out = RowType::Outbound;
        return take(kOutboundCell);
      default:
        return false;
    }
  }

  // The count and the closing bracket after it: most counts are of one or two digits, read at
  // once; any other as `natural` reads it.
  bool count(std::int64_t& out) {
    if (end_ - p_ >= 3) {
      const unsigned first = static_cast<unsigned char>(p_[0]) - unsigned{'0'};
      const unsigned second = static_cast<unsigned char>(p_[1]) - unsigned{'0'};
      if (first <= 9 && p_[1] == ']') {
        out = first;
        p_ += 2;
        return true;
      }
      // A leading zero stands alone.
      if (first - 1 < 9 && second <= 9 && p_[2] == ']') {
        out = first * 10 + second;
        p_ += 3;
        return true;
      }
    }
    return natural(out) && take(']');
  }
};

}  // namespace

const char* PlainRowText::read(const char* p, const char* end, ConnectedRowView& row) {
  LinkRowReader cells(p, end);
  // Each cell as `plain_row_of_cells` takes it, the commas between them as the finder takes them;
  // numbers only as Logseq writes ids and counts, a row with any other read from its cells.
  const bool read = cells.take('[') && cells.source(source_, row.source) &&
                    cells.natural(row.connected) && cells.take(',') && cells.text(row.name) &&
                    cells.take(',') && cells.text(row.original_name) &&
                    cells.journal(row.journal) && cells.type(row.type) && cells.count(row.count);
  if (!read) return nullptr;
  row.content = std::nullopt;
  return cells.at();
}

namespace {

Result<ConnectedRow, Issue> read_row(const json::value& v, bool with_key) {
  QM_TRY(const ConnectedRowView view, connected_row_view(v, with_key));
  ConnectedRow row{view.source,
                   view.connected,
                   std::string(view.name),
                   std::string(view.original_name),
                   view.journal,
                   view.type,
                   view.count,
                   std::nullopt};
  if (view.content) row.content = std::string(*view.content);
  return row;
}

Result<std::optional<std::vector<ConnectedRow>>, ShapeError> rows(const json::value& answer,
                                                                  bool with_key) {
  if (answer.is_null()) return std::nullopt;
  const json::array* list = answer.if_array();
  if (list == nullptr) return err(ShapeError::make(kMethod, Issue::invalid_type(answer, "a list")));
  std::vector<ConnectedRow> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto row = read_row((*list)[i], with_key);
    if (!row.ok()) return err(ShapeError::make(kMethod, std::move(row).error().within_index(i)));
    out.push_back(std::move(*row));
  }
  return std::optional(std::move(out));
}

}  // namespace

Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows(
    const json::value& answer) {
  return rows(answer, false);
}

Result<std::optional<std::vector<ConnectedRow>>, ShapeError> connected_rows_with_snippets(
    const json::value& answer) {
  return rows(answer, true);
}

}  // namespace quillmap::tools::explore_network::wire
