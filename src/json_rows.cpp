#include "json_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quillmap::json_rows {
namespace {

// Most bytes are told apart from white space by the first test.
bool is_blank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}

// The length of the UTF-8 sequence that starts at `p` with a byte of 0x80 or more, or 0 when it
// is not one the parser takes: overlong forms, surrogates and code points past U+10FFFF are not.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return p + i < end && p[i] >= low && p[i] <= high;
  };
  const unsigned lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
  if (lead == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
  if (lead >= 0xE1 && lead <= 0xEF) return follows(1) && follows(2) ? 3 : 0;
  if (lead == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
  if (lead == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
  return 0;
}

// The letters of the escapes that stand for one character on their own: \u, whose code points
// the parser checks for surrogates, is left to it.
bool is_short_escape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    default:
      return false;
  }
}

// The number the eight digits at `p` write: a word whose first byte is the lowest, its pairs,
// fours and eights of digits joined.
std::int64_t eight_digits(const char* p) {
  constexpr std::uint64_t kBytes = 0x0101010101010101;
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  std::uint64_t n = word - 0x30 * kBytes;
  n = (n * 10 + (n >> 8)) & 0x00FF00FF00FF00FF;
  n = (n * 100 + (n >> 16)) & 0x0000FFFF0000FFFF;
  n = (n * 10000 + (n >> 32)) & 0x00000000FFFFFFFF;
  return static_cast<std::int64_t>(n);
}

// How many digits come from `p` on, counted no further than one past the 18 a reader takes.
std::size_t digits_from(const char* p, const char* end) {
  std::size_t length = 0;
  while (p + length < end && is_digit(p[length]) && length <= 18) ++length;
  return length;
}

// Reads a plain row and the comma after it from `p` on, or refuses. White space, which answers
// written by JavaScript do not hold, is looked for only where the byte expected is not there.
class RowReader : public CellReader {
 public:
  using CellReader::CellReader;

  // Where the row's comma ends, or null; the row's cells are the first `count` of `cells`, each
  // holding only the member of its kind.
  const char* read(std::vector<json_stream::Cell>& cells, std::size_t& count) {
    if (!take_after_blanks('[')) return nullptr;
    std::size_t n = 0;
    if (!take_after_blanks(']')) {
      std::size_t kept = cells.size();
      while (true) {
        if (n == kept) {
          cells.emplace_back();
          ++kept;
        }
        if (!cell(cells[n++])) return nullptr;
        if (p_ == end_) return nullptr;
        char after = *p_++;
        if (after != ',' && after != ']') {
          if (!is_blank(after)) return nullptr;
          skip_blanks();
          if (p_ == end_) return nullptr;
          after = *p_++;
        }
        if (after == ']') break;
        if (after != ',') return nullptr;
      }
    }
    if (!take_after_blanks(',')) return nullptr;
    count = n;
    return p_;
  }

 private:
  void skip_blanks() {
    while (p_ < end_ && is_blank(*p_)) ++p_;
  }
  bool take_after_blanks(char c) {
    if (take(c)) [[likely]]
      return true;
    skip_blanks();
    return take(c);
  }

  // Numbers and texts come first, as most cells are ids, counts and names.
  bool cell(json_stream::Cell& out) {
    while (p_ != end_) {
      const char c = *p_;
      if (c == '"') {
        out.kind = boost::json::kind::string;
        return text(out.text);
      }
      if (is_digit(c) || c == '-') {
        out.kind = boost::json::kind::int64;
        return number(out.int64);
      }
      switch (c) {
        case 't':
        case 'f':
          out.kind = boost::json::kind::bool_;
          return boolean(out.boolean);
        case 'n':
          out.kind = boost::json::kind::null;
          return word("null");
        case ' ':
        case '\t':
        case '\n':
        case '\r':
          skip_blanks();
          break;
        default:
          return false;
      }
    }
    return false;
  }
};

}  // namespace

bool CellReader::text_rest(const char* start, std::string_view& out, bool escapes) {
  while (true) {
    skip_plain_bytes();
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c == '\\' && escapes && end_ - p_ >= 2 && is_short_escape(p_[1])) {
      p_ += 2;
      continue;
    }
    if (c < 0x20 || c == '\\') return false;
    const std::size_t n = sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                          reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) return false;
    p_ += n;
  }
}

bool CellReader::long_number(const char* digits, std::int64_t& out) {
  const std::size_t length = digits_from(p_, end_);
  if (length == 0 || length > 18) return false;
  std::int64_t value = 0;
  const char* const last = digits + length;
  // Eight digits at once while eight are left, as a timestamp's first eight are.
  for (; last - p_ >= 8; p_ += 8) value = value * 100000000 + eight_digits(p_);
  for (; p_ != last; ++p_) value = value * 10 + (*p_ - '0');
  out = value;
  return true;
}

bool CellReader::skip_number() {
  const bool negative = take('-');
  const std::size_t length = digits_from(p_, end_);
  if (length == 0 || length > 18) return false;
  // A leading zero stands alone, and is then -0 after a sign.
  if (*p_ == '0' && (length > 1 || negative)) return false;
  p_ += length;
  return true;
}

void RowFinder::begin(std::string_view piece) {
  piece_ = piece;
  at_ = 0;
}

std::optional<RowFinder::Span> RowFinder::next(ShapedRows* shaped) {
  const char* const begin = piece_.data();
  const char* const end = begin + piece_.size();
  while (at_ < piece_.size()) {
    switch (mode_) {
      case Mode::kBefore: {
        const char* p = begin + at_;
        while (p < end && is_blank(*p)) ++p;
        at_ = static_cast<std::size_t>(p - begin);
        if (p == end) return std::nullopt;
        // The first element is the parser's: no comma comes before it.
        mode_ = *p == '[' ? Mode::kSeek : Mode::kOff;
        ++at_;
        scanner_ = json_scan::Scanner();
        depth_ = 1;
        break;
      }
      case Mode::kRows:
        if (shaped != nullptr) {
          const char* const closed = shaped->read(begin + at_, end);
          if (closed != nullptr && closed != end && *closed == ',') {
            const Span row{at_, static_cast<std::size_t>(closed + 1 - begin), true};
            at_ = row.to;
            return row;
          }
        }
        if (const char* comma =
                cells_wanted_ ? RowReader(begin + at_, end).read(cells_, count_) : nullptr) {
          const Span row{at_, static_cast<std::size_t>(comma - begin)};
          at_ = row.to;
          return row;
        }
        // An element begins outside any text.
        mode_ = Mode::kSeek;
        scanner_ = json_scan::Scanner();
        depth_ = 1;
        break;
      case Mode::kSeek:
        if (!seek()) return std::nullopt;
        break;
      case Mode::kOff:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool RowFinder::seek() {
  while (at_ < piece_.size()) {
    const char* const p = piece_.data() + at_;
    const std::size_t size = std::min<std::size_t>(64, piece_.size() - at_);
    const json_scan::Block block = scanner_.structure(p, size);
    for (std::uint64_t events = block.brackets | block.commas; events != 0; events &= events - 1) {
      const int i = std::countr_zero(events);
      if ((block.commas >> i & 1) != 0) {
        if (depth_ > 1) continue;
        at_ += static_cast<std::size_t>(i) + 1;
        mode_ = Mode::kRows;
        return true;
      }
      if (json_scan::opens(p[i])) {
        ++depth_;
      } else if (--depth_ == 0) {
        mode_ = Mode::kOff;
        return false;
      }
    }
    at_ += size;
  }
  return false;
}

}  // namespace quillmap::json_rows
