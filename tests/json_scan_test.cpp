#include "json_scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace quillmap::json_scan {
namespace {

// What a scan finds, read the slow way: byte by byte, a string open or not, an escape pending or
// not. As the scan reads them, a backslash escapes the next byte wherever it stands, and the
// bytes JSON holds in strings alone (_ y Y and DEL) count as brackets outside them.
struct Reference {
  bool in_string = false;
  bool escaped = false;

  Block next(const std::string& bytes, std::size_t from, std::size_t size) {
    Block block;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = bytes[from + i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      const bool escape = escaped;
      escaped = !escape && c == '\\';
      if (escape && (c == 'u' || c == '/')) block.unwritten |= bit;
      if (c == '"' && !escape) {
        in_string = !in_string;
        continue;
      }
      if (in_string) continue;
      if (std::string_view("[]{}yY_\x7f").find(c) != std::string_view::npos) block.brackets |= bit;
      if (c == ',') block.commas |= bit;
      if (static_cast<unsigned char>(c) <= 0x20) block.unwritten |= bit;
    }
    return block;
  }
};

TEST(Scanner, FindsWhatAByteByByteReadFinds) {
  // Texts of the bytes a scan tells apart, and a few it must not take for them, in any order,
  // read in blocks of every length: a string or an escape goes on from block to block.
  const std::string alphabet = "\"\\[]{},: \t\nuz/y_\x7f\x01\xc3\xa9";
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text(1 + random() % 300, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    for (const bool unwritten : {false, true}) {
      Scanner scanner;
      Reference reference;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = std::min<std::size_t>(text.size() - at, 1 + random() % 64);
        const Block got = unwritten ? scanner.unwritten(text.data() + at, size)
                                    : scanner.structure(text.data() + at, size);
        const Block want = reference.next(text, at, size);
        ASSERT_EQ(got.brackets, want.brackets) << round << " at " << at;
        if (unwritten) {
          ASSERT_EQ(got.unwritten, want.unwritten) << round << " at " << at;
        } else {
          ASSERT_EQ(got.commas, want.commas) << round << " at " << at;
        }
        at += size;
      }
    }
  }
}

}  // namespace
}  // namespace quillmap::json_scan
