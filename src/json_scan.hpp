// Finding the structure of JSON text 64 bytes at a time, as masks with a bit per byte: which bytes
// lie in strings, where the brackets and commas outside them are, and which bytes json::write
// would not have written so. The readers walk only the bits set, so a stretch of text that holds
// none of these costs them nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmap::json_scan {

/// One block of text read: bit i stands for the block's byte i; bits past its end are clear.
struct Block {
  /// [ ] { } outside strings; an opening one has the bit of value 2 set, a closing one clear.
  /// _ y Y and DEL outside strings count too, as `opens` tells them: JSON holds them in strings
  /// alone.
  std::uint64_t brackets = 0;
  std::uint64_t commas = 0;  // , outside strings; found by `structure` only
  /// What json::write never writes and a number's digits do not show: white space outside
  /// strings, and the escapes \u and \/ (at the byte after the backslash). Found by `unwritten`
  /// only.
  std::uint64_t unwritten = 0;
};

/// Whether the bytes are well-formed UTF-8 on their own: no sequence cut at either end, no
/// overlong form, no surrogate, nothing past U+10FFFF. Read 64 bytes at a time, as most are ASCII.
bool is_whole_utf8(const char* bytes, std::size_t size);

/// Whether a bracket found is an opening one.
inline bool opens(char bracket) {
  return (bracket & 2) != 0;
}

/// Reads a text block by block, carrying from one block (or piece of text) to the next whether a
/// string or an escape is open.
class Scanner {
 public:
  /// The next `size` bytes of the text, at most 64: their brackets and commas.
  Block structure(const char* bytes, std::size_t size);
  /// The same, with what json::write never writes instead of the commas.
  Block unwritten(const char* bytes, std::size_t size);

 private:
  template <bool kUnwritten>
  Block next(const char* bytes, std::size_t size);

  bool in_string_ = false;
  bool escaped_ = false;  // the last block ended with a backslash that escapes the next byte
};

}  // namespace quillmap::json_scan
