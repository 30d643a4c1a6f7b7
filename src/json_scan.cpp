#include "json_scan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quillmap::json_scan {
namespace {

// [ ] { }, and _ y Y and DEL, which the scan has always taken for brackets too: JSON holds those
// in strings alone, so a text that is JSON reads the same either way.
constexpr bool is_bracket(unsigned char c) {
  switch (c) {
    case '[':
    case ']':
    case '{':
    case '}':
    case '_':
    case 'y':
    case 'Y':
    case 0x7F:
      return true;
    default:
      return false;
  }
}

// Whether none of the 64 bytes has its high bit set.
bool all_ascii(const char* bytes) {
  unsigned char any = 0;
  for (int i = 0; i < 64; ++i) any |= static_cast<unsigned char>(bytes[i]);
  return any < 0x80;
}

// The length of the well-formed sequence that starts at `at`, of the `left` bytes there; 0 when
// none does. The second byte's range rules out overlong forms, surrogates and code points past
// U+10FFFF.
std::size_t sequence_length(const unsigned char* at, std::size_t left) {
  const unsigned char lead = at[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || at[1] < low || at[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at[i] < 0x80 || at[i] > 0xBF) return 0;
  }
  return length;
}

// The bytes a scan must look at within a string: any other changes nothing.
constexpr std::array<bool, 256> kStringStops = [] {
  std::array<bool, 256> stops{};
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

// The same outside strings: the quote and the backslash, the brackets, and the comma (for a
// structure) or the blanks (for what json::write never writes).
template <bool kUnwritten>
constexpr std::array<bool, 256> kOutsideStops = [] {
  std::array<bool, 256> stops{};
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto c = static_cast<unsigned char>(i);
    stops[i] = c == '"' || c == '\\' || is_bracket(c) || (kUnwritten ? c <= 0x20 : c == ',');
  }
  return stops;
}();

}  // namespace

// A byte at a time: a backslash escapes the next byte wherever it stands, in a string or not,
// and an escaped quote neither opens nor closes one.
template <bool kUnwritten>
Block Scanner::next(const char* bytes, std::size_t size) {
  Block block;
  const char* const end = bytes + size;
  for (const char* p = bytes; p != end; ++p) {
    // The bytes that change nothing where the scan stands, most of a text, are passed over.
    if (!escaped_) {
      const std::array<bool, 256>& stops = in_string_ ? kStringStops : kOutsideStops<kUnwritten>;
      while (p != end && !stops[static_cast<unsigned char>(*p)]) ++p;
      if (p == end) break;
    }
    const auto c = static_cast<unsigned char>(*p);
    const std::uint64_t bit = std::uint64_t{1} << (p - bytes);
    const bool escape = escaped_;
    escaped_ = !escape && c == '\\';
    if (escape) {
      if (kUnwritten && (c == 'u' || c == '/')) block.unwritten |= bit;
    } else if (c == '"') {
      in_string_ = !in_string_;
      continue;
    }
    if (in_string_) continue;
    if (is_bracket(c)) block.brackets |= bit;
    if (!kUnwritten && c == ',') block.commas |= bit;
    if (kUnwritten && c <= 0x20) block.unwritten |= bit;
  }
  return block;
}

bool is_whole_utf8(const char* bytes, std::size_t size) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 64 && all_ascii(bytes + i)) {
      i += 64;
      continue;
    }
    // A block that holds more than ASCII, or the last bytes: ASCII skipped eight bytes at a time,
    // the rest read a sequence at a time, which may reach into the next block.
    const std::size_t end = std::min(size, i + 64);
    while (i < end) {
      if (size - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t high = word & 0x8080808080808080u;
        if (high == 0) {
          i += 8;
          continue;
        }
        // The first byte in memory with its high bit set.
        const int first = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                     : std::countl_zero(high);
        i += static_cast<std::size_t>(first) / 8;
      }
      const std::size_t length = sequence_length(at + i, size - i);
      if (length == 0) return false;
      i += length;
    }
  }
  return true;
}

Block Scanner::structure(const char* bytes, std::size_t size) {
  return next<false>(bytes, size);
}

Block Scanner::unwritten(const char* bytes, std::size_t size) {
  return next<true>(bytes, size);
}

}  // namespace quillmap::json_scan
