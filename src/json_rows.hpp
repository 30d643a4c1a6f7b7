// Reading the rows of a list text straight from its bytes, past the parser: a Datalog answer of
// thousands of rows of plain scalars is read so without an event for each of its cells, and the
// parser still reads every row that is not that plain.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json_scan.hpp"
#include "json_stream.hpp"

namespace quillmap::json_rows {

/// Reads the cells of a plain row from its text one by one, as `RowFinder` reads them: each
/// reader takes what it expects where the reading stands and moves past it, or refuses, having
/// moved anywhere. None of them takes white space before what it expects.
class CellReader {
 public:
  /// Reads from `p` on; no reader goes past `end`.
  CellReader(const char* p, const char* end) : p_(p), end_(end) {}

  /// Where the reading stands.
  const char* at() const { return p_; }
  /// The byte `c`.
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  /// The characters of `w`, a literal; having moved nowhere when they are not there.
  template <std::size_t N>
  bool take(const char (&w)[N]) {
    return word(w);
  }
  /// A text without escapes, from its opening quote; its characters as a view of the text.
  bool text(std::string_view& out);
  /// The same for a text only checked, its characters not wanted: escapes other than \u pass too.
  bool skip_text();
  /// A whole number of at most 18 digits, not -0, as `RowFinder` reads one.
  [[gnu::always_inline]] bool number(std::int64_t& out);
  /// The same for one of at most 15 digits without a sign, as ids and counts are written: always
  /// one that a double holds exactly. The signs and the bound need no look of their own.
  [[gnu::always_inline]] bool natural(std::int64_t& out);
  /// A number as `number` reads it, for one only checked: its value is not made.
  bool skip_number();
  /// true or false.
  bool boolean(bool& out) {
    if (p_ == end_) return false;
    out = *p_ == 't';
    return out ? word("true") : word("false");
  }

 protected:
  // The bytes of `w`, at most sixteen, compared as two words that may overlap while they lie in
  // the piece: a call of memcmp for each would cost more than the comparison.
  template <std::size_t N>
  bool word(const char (&w)[N]) {
    constexpr std::size_t size = N - 1;
    static_assert(size >= 4 && size <= 16);
    using Word = std::conditional_t<(size >= 8), std::uint64_t, std::uint32_t>;
    constexpr std::size_t last = size - sizeof(Word);
    if (static_cast<std::size_t>(end_ - p_) < size || load<Word>(p_) != load<Word>(w) ||
        load<Word>(p_ + last) != load<Word>(w + last)) {
      return false;
    }
    p_ += size;
    return true;
  }
  template <class Word>
  static Word load(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof(Word));
    return word;
  }

  const char* p_;
  const char* end_;

 private:
  // Past the bytes that need no look of their own, the rest of a text: false when it is not one
  // the reader takes, with `escapes` or without. The text's first byte is `start`.
  bool text_rest(const char* start, std::string_view& out, bool escapes = false);
  [[gnu::always_inline]] bool short_number(std::int64_t& out);
  bool long_number(const char* digits, std::int64_t& out);
  // Moves past the bytes that need no look of their own (any but a quote, a backslash, one below
  // U+0020 or one of 0x80 and above): to the first that does (true), or to the piece's end.
  bool skip_plain_bytes();
};

/// A reader of rows of one shape straight from their text, which a sink reads so faster than
/// from cells, or than from the parser's events.
class ShapedRows {
 public:
  /// Reads the row whose opening bracket is at `p` when it is one of the shape, written as
  /// `CellReader` reads cells and without white space: where its closing bracket ends, the row
  /// kept until the next reading. Null for any other row, which is then read into cells (or by
  /// the parser); a row read here must be one whose cells, or whose members, the sink would take
  /// alike, and one the parser would read without a problem.
  virtual const char* read(const char* p, const char* end) = 0;

 protected:
  ~ShapedRows() = default;
};

/// Finds, piece by piece, the plain rows of a text that is a list: elements between two of its
/// commas that hold one list of texts without escapes, whole numbers of at most 18 digits (not
/// -0), booleans and nulls, with white space around them as JSON allows. In a text the parser has
/// read without a problem up to the comma before such a row, the parser then waits for an
/// element, as it does after the comma that follows the row: the row can be read here instead.
/// Any other element, and one a piece cuts, is left for the parser, and so is all of a text that
/// does not read as JSON would.
class RowFinder {
 public:
  /// Where a row lies in its piece: from the byte after the comma before it up to and with the
  /// comma after it.
  struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
    bool shaped = false;  // read by the shaped reader, its cells not read
  };

  /// A finder of the elements `shaped` reads (see `next`) and, with `cells`, of plain rows too.
  explicit RowFinder(bool cells = true) : cells_wanted_(cells) {}

  /// Reads `piece`, the text's next piece, which must outlive the reading.
  void begin(std::string_view piece);
  /// The next plain row of the piece; nothing once the piece holds no more. A row `shaped` reads
  /// is its, and any other is read into cells, unless the finder reads no cells: it is then the
  /// parser's. `shaped` may read elements of any kind, such as objects, between the commas.
  std::optional<Span> next(ShapedRows* shaped = nullptr);
  /// Past the row `next` gave last, one `shaped` read, its sink read on through the rows of the
  /// shape that follow it: the reading goes on from `to`, where the comma after the last ends.
  void went_on(std::size_t to) { at_ = to; }
  /// The cells of the row `next` read into cells last, as the parser would give them, texts as
  /// views of the piece. Only the member of each cell's kind is written: the cells are kept from
  /// row to row, and a cell's other members may hold what an earlier row left there.
  std::span<const json_stream::Cell> cells() const { return {cells_.data(), count_}; }

 private:
  enum class Mode {
    kBefore,  // the list has not begun
    kRows,    // at the start of an element, after a comma
    kSeek,    // within an element left for the parser: the next comma between elements is sought
    kOff,     // no more rows
  };

  // Seeks the comma after the element within which the piece's reading stands; false when the
  // piece ends first.
  bool seek();

  bool cells_wanted_ = true;
  std::string_view piece_;
  std::size_t at_ = 0;  // where the reading stands in the piece
  Mode mode_ = Mode::kBefore;
  json_scan::Scanner scanner_;  // of the element sought through, from its start
  std::size_t depth_ = 0;       // lists and objects open in it, the text's own list included
  // Kept from row to row, so that a row's cells are written over those of the row before.
  std::vector<json_stream::Cell> cells_;
  std::size_t count_ = 0;
};

// Inline, as a reader of rows of one shape reads thousands of cells through them.

inline bool CellReader::skip_plain_bytes() {
  for (; p_ != end_; ++p_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return true;
  }
  return false;
}

inline bool CellReader::text(std::string_view& out) {
  if (!take('"')) return false;
  const char* const start = p_;
  // Most texts are plain up to their closing quote.
  if (skip_plain_bytes() && *p_ == '"') {
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return true;
  }
  return text_rest(start, out);
}

inline bool CellReader::skip_text() {
  if (!take('"')) return false;
  const char* const start = p_;
  if (skip_plain_bytes() && *p_ == '"') {
    ++p_;
    return true;
  }
  std::string_view unwanted;
  return text_rest(start, unwanted, true);
}

// Up to 18 digits always fit: a longer number, -0, and one with a fraction or an exponent are
// the parser's to read. No digit follows the digits read, and a fraction's point or an
// exponent's letter is refused where the comma or bracket after the cell is expected.
inline bool CellReader::number(std::int64_t& out) {
  const bool negative = take('-');
  const char* const digits = p_;
  std::int64_t value = 0;
  if (!short_number(value) && !long_number(digits, value)) return false;
  if (p_ - digits > 1 && *digits == '0') return false;
  if (negative && value == 0) return false;
  out = negative ? -value : value;
  return true;
}

inline bool CellReader::natural(std::int64_t& out) {
  constexpr std::ptrdiff_t kExactDigits = 15;
  const char* const digits = p_;
  std::int64_t value = 0;
  if (!short_number(value) && (!long_number(digits, value) || p_ - digits > kExactDigits)) {
    return false;
  }
  if (p_ - digits > 1 && *digits == '0') return false;
  out = value;
  return true;
}

// Reads a run of one to seven digits from the eight bytes at `p_`, a word whose first byte is
// the lowest, as most ids and counts are; false, having read nothing, when fewer bytes lie in the
// piece or the run is empty or longer.
inline bool CellReader::short_number(std::int64_t& out) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (end_ - p_ < 8) return false;
  constexpr std::uint64_t kBytes = 0x0101010101010101;
  std::uint64_t word = 0;
  std::memcpy(&word, p_, 8);
  // A digit's high half is 3, and adding 6 leaves it 3. A byte above 0xF9 carries into the
  // bytes after it, which lie past the run.
  const std::uint64_t others = ((word & (0xF0 * kBytes)) ^ (0x30 * kBytes)) |
                               (((word + 6 * kBytes) & (0xF0 * kBytes)) ^ (0x30 * kBytes));
  const int length = std::countr_zero(others) / 8;
  if (length == 0 || length == 8) return false;
  // The run's digits as the top bytes of a word of eight, zeros before them; borrows from the
  // bytes after the run are shifted out. Then pairs, fours and eights of digits are joined.
  std::uint64_t n = (word - 0x30 * kBytes) << (64 - 8 * length);
  n = (n * 10 + (n >> 8)) & 0x00FF00FF00FF00FF;
  n = (n * 100 + (n >> 16)) & 0x0000FFFF0000FFFF;
  n = (n * 10000 + (n >> 32)) & 0x00000000FFFFFFFF;
  out = static_cast<std::int64_t>(n);
  p_ += length;
  return true;
}

}  // namespace quillmap::json_rows
