#include "text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillmap::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `pos`, or 0 when the bytes there are ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t pos, char32_t& out) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const std::size_t left = s.size() - pos;
  const unsigned char b0 = b(0);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  const auto cont = [&](std::size_t i) { return i < left && (b(i) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return 0;
    out = (char32_t(b0 & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned char b1 = b(1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    out = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b(2) & 0x3F);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned char b1 = b(1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    out = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
          (b(3) & 0x3F);
    return 4;
  }
  return 0;
}

std::string to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString from_utf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
}

icu::UnicodeString from_code_point(char32_t c) {
  return icu::UnicodeString(static_cast<UChar32>(c));
}

}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  char32_t c = 0;
  const std::size_t n = sequence_length(s, pos, c);
  if (n == 0) {
    ++pos;
    return kReplacement;
  }
  pos += n;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(next_code_point(s, pos));
  return out;
}

std::string from_bytes_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) append_utf8(out, next_code_point(bytes, pos));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < bytes.size()) {
    const std::size_t n = sequence_length(bytes, pos, c);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trailing_white_space(std::string_view s) {
  // Read from the end, so that trimming a long text costs only what it trims. Decoding from
  // the front starts a character at every byte that is not a continuation byte, so the last
  // character is the sequence from the last such byte when it is well-formed up to the end,
  // and else the last byte alone, which reads as U+FFFD.
  const auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
  };
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && continuation(start)) --start;
    char32_t c = 0;
    if (continuation(start) || sequence_length(s, start, c) != end - start) break;
    if (!is_white_space(c)) break;
    end = start;
  }
  return s.substr(end);
}

std::string_view trim_end(std::string_view s) {
  return s.substr(0, s.size() - trailing_white_space(s).size());
}

std::string_view trim(std::string_view s) {
  std::size_t pos = 0;
  std::size_t begin = s.size();
  while (pos < s.size()) {
    const std::size_t here = pos;
    if (!is_white_space(next_code_point(s, pos))) {
      begin = here;
      break;
    }
  }
  return trim_end(s.substr(begin));
}

bool is_blank(std::string_view s) {
  return trim(s).empty();
}

std::size_t count_chars(std::string_view s) {
  // Texts are mostly ASCII, one character a byte: such runs are passed over eight bytes at a time.
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::uint64_t word = kHighBits;
    if (s.size() - pos >= sizeof word) std::memcpy(&word, s.data() + pos, sizeof word);
    if ((word & kHighBits) == 0) {
      pos += sizeof word;
      n += sizeof word;
    } else if (static_cast<unsigned char>(s[pos]) < 0x80) {
      // An ASCII byte before the next word's worth, as the last few bytes mostly are.
      ++pos;
      ++n;
    } else {
      next_code_point(s, pos);
      ++n;
    }
  }
  return n;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) next_code_point(s, pos);
  return s.substr(0, pos);
}

std::string to_lower(std::string_view s) {
  // In the root locale ASCII lower-cases byte by byte, context rules included; most names are
  // ASCII, and the round trip through UTF-16 is most of the cost of a short name.
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = from_utf8(s);
  return to_utf8(u.toLower(icu::Locale::getRoot()));
}

std::u32string lower_mapping(char32_t c) {
  // Of the full mappings, only U+0130's has more than one character (SpecialCasing), and a
  // character alone meets no context rule, so the simple mapping serves every other: a property
  // look-up instead of a string through ICU, which sorting a long page list does per character.
  if (c == 0x130) return U"i\u0307";
  return std::u32string(1, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

std::string to_nfd(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(s);  // only when ICU's data is missing
  const icu::UnicodeString decomposed = nfd->normalize(from_utf8(s), status);
  if (U_FAILURE(status)) return std::string(s);
  return to_utf8(decomposed);
}

bool is_mark(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

std::string upper_first(std::string_view s) {
  if (s.empty()) return std::string();
  std::size_t pos = 0;
  const char32_t first = next_code_point(s, pos);
  icu::UnicodeString u = from_code_point(first);
  std::string out = to_utf8(u.toUpper(icu::Locale::getRoot()));
  out.append(s.substr(pos));
  return out;
}

std::string lower_first(std::string_view s) {
  if (s.empty()) return std::string();
  std::size_t pos = 0;
  const char32_t first = next_code_point(s, pos);
  icu::UnicodeString u = from_code_point(first);
  std::string out = to_utf8(u.toLower(icu::Locale::getRoot()));
  out.append(s.substr(pos));
  return out;
}

}  // namespace quillmap::text
