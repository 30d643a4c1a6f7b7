#include "json_surrogates.hpp"

#include <cstring>

namespace quillmap::json {
namespace {

constexpr std::size_t kEscapeBytes = 6;  // \uXXXX

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at `at`, or nothing when the bytes there are not one. The
// caller has made sure that six bytes are there.
std::optional<unsigned> code_unit_at(std::string_view text, std::size_t at) {
  if (text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t k = at + 2; k < at + kEscapeBytes; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the escapes of `text` and calls `on_lone(offset)` for each escape of a lone surrogate, in
// order. Returns where the walk stopped: the text's size, or, unless `at_end`, the start of an
// escape that the bytes after the text may still decide. `text` must start outside an escape.
template <class OnLone>
std::size_t walk(std::string_view text, bool at_end, OnLone on_lone) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while ((i = text.find('\\', i)) != std::string_view::npos) {
    if (i + 1 >= size) return at_end ? size : i;
    if (text[i + 1] != 'u') {
      i += 2;  // a one-letter escape: the byte after the backslash is not one that starts another
      continue;
    }
    if (i + kEscapeBytes > size) return at_end ? size : i;
    const std::optional<unsigned> unit = code_unit_at(text, i);
    if (!unit) {
      i += 2;  // not an escape the reader takes; it refuses the text there
      continue;
    }
    if (is_low(*unit)) {
      on_lone(i);
    } else if (is_high(*unit)) {
      const std::size_t next = i + kEscapeBytes;
      if (next + kEscapeBytes > size) {
        if (!at_end) return i;
        on_lone(i);
      } else if (const std::optional<unsigned> low = code_unit_at(text, next);
                 low && is_low(*low)) {
        i = next;  // a pair: both escapes are passed
      } else {
        on_lone(i);
      }
    }
    i += kEscapeBytes;
  }
  return size;
}

// How much of the text ends on a whole UTF-8 character: all of it, or all but the lead byte and
// continuation bytes of a last character that needs more bytes than the text still has. Bytes
// that are no UTF-8 at all are left to the reader, which refuses them wherever they are cut.
std::size_t whole_characters(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

void mend_at(char* data, std::size_t at) {
  std::memcpy(data + at, kReplacementEscape.data(), kReplacementEscape.size());
}

}  // namespace

std::optional<std::string> mend_lone_surrogates(std::string_view text) {
  std::optional<std::string> mended;
  walk(text, true, [&](std::size_t at) {
    if (!mended) mended.emplace(text);
    mend_at(mended->data(), at);
  });
  return mended;
}

std::string_view PieceFilter::pass(std::string_view piece, std::string& spare) {
  bool copied = !held_.empty();
  const std::string_view text =
      copied ? std::string_view(spare.assign(held_).append(piece)) : piece;
  // The walk reads only bytes it has not mended, so it may go on reading the piece as it came.
  // Escapes are held whole even when nothing is mended: Boost 1.81 overflows the same buffer when
  // a piece ends inside one.
  const std::size_t decided = walk(text, false, [&](std::size_t at) {
    if (!mend_) return;
    if (!copied) spare.assign(piece);
    copied = true;
    mend_at(spare.data(), at);
  });
  const std::size_t settled = whole_characters(text.substr(0, decided));
  held_.assign(text.substr(settled));
  return (copied ? std::string_view(spare) : piece).substr(0, settled);
}

void PieceFilter::finish(std::string& out) {
  const std::size_t start = out.size();
  out += held_;
  held_.clear();
  if (!mend_) return;
  char* const data = out.data() + start;
  walk(std::string_view(data, out.size() - start), true,
       [&](std::size_t at) { mend_at(data, at); });
}

}  // namespace quillmap::json
