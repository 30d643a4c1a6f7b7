#include "markdown_measure.hpp"

#include <cstring>
#include <string>

#include "text.hpp"

namespace quillmap::markdown_measure {
namespace {

constexpr std::string_view kContentKey = "\"content\":\"";

bool visible_ascii(unsigned char c) {
  return c > 0x20 && c < 0x7F;
}

// Whether the four hex digits of a \u escape at `at` (its backslash) name a high surrogate,
// which makes one character with the low one after it.
bool high_surrogate_escape(std::string_view text, std::size_t at) {
  if (at + 3 >= text.size() || (text[at + 2] != 'd' && text[at + 2] != 'D')) return false;
  switch (text[at + 3]) {
    case '8':
    case '9':
    case 'a':
    case 'b':
    case 'A':
    case 'B':
      return true;
    default:
      return false;
  }
}

// Of the JSON string text from `at` (past its opening quote) to its closing quote, which `at` is
// left past, the characters up to its last visible ASCII character. Escapes count one each but
// for a surrogate pair's first half; bytes that start no UTF-8 character count none.
std::uint64_t kept_chars(std::string_view text, std::size_t& at) {
  const char* begin = text.data() + at;
  const auto* quote = static_cast<const char*>(std::memchr(begin, '"', text.size() - at));
  const std::size_t length = quote == nullptr ? text.size() - at : quote - begin;
  if (quote != nullptr && std::memchr(begin, '\\', length) == nullptr) {
    // Most contents escape nothing: their characters are counted as a text's are.
    std::size_t end = length;
    while (end > 0 && !visible_ascii(static_cast<unsigned char>(begin[end - 1]))) --end;
    at += length + 1;
    return text::count_chars(std::string_view(begin, end));
  }
  std::uint64_t chars = 0;
  std::uint64_t kept = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      ++at;
      break;
    }
    if (c != '\\') {
      if ((c & 0xC0) != 0x80) ++chars;
      if (visible_ascii(c)) kept = chars;
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) break;
    const char escaped = text[at + 1];
    if (escaped == 'u') {
      if (!high_surrogate_escape(text, at)) ++chars;
      at += 6;
      continue;
    }
    ++chars;
    if (escaped == '"' || escaped == '\\' || escaped == '/') kept = chars;
    at += 2;
  }
  return kept;
}

}  // namespace

namespace {

// least_of_written of blocks whose entries are indented by `depth` tabs at least.
std::uint64_t least_of_written_at(std::string_view written, std::uint64_t depth) {
  std::uint64_t least = 0;
  std::uint64_t contents = 0;
  std::size_t at = 0;
  while (true) {
    // Taken as a block's content wherever it stands (see the header).
    const std::size_t found = written.find(kContentKey, at);
    if (found == std::string_view::npos) break;
    at = found + kContentKey.size();
    // The "- " before it, less the space that a trim takes of an entry without visible text,
    // and the line feed that joins it.
    least += 2 + kept_chars(written, at);
    ++contents;
  }
  if (contents == 0) return 0;
  // Of the contents, one at most is the block's own: the others are of blocks below it, whose
  // entries are indented by a tab more.
  return least + contents * depth + contents - 1;
}

}  // namespace

std::uint64_t least_of_written(std::string_view written) {
  return least_of_written_at(written, 0);
}

std::uint64_t least_of_written_below(std::string_view written) {
  return least_of_written_at(written, 1);
}

std::int64_t least(const Entry& entry) {
  if (!entry.written) return 0;
  return static_cast<std::int64_t>(entry.chars - entry.trailing + 1);
}

std::uint64_t section_chars(const std::vector<std::string>& lines) {
  if (lines.empty()) return 0;
  std::uint64_t chars = 1;
  for (const std::string& line : lines) chars += text::count_chars(line) + 1;
  return chars;
}

TreeMeasure::TreeMeasure(markdown::LineFlags flags) : flags(flags) {}

Entry TreeMeasure::next(const json::value& block, std::size_t depth, std::string& out) {
  if (passed_at && depth > *passed_at) return {};
  passed_at.reset();
  if (!markdown::writes(block, flags)) {
    passed_at = depth;
    return {};
  }
  const std::size_t start = out.size();
  const std::uint64_t chars = markdown::append_entry(out, block, depth, flags, last_trail);
  const std::string_view text = std::string_view(out).substr(start);
  // Most entries end in a visible character, which no white space ends with.
  if (!text.empty() && visible_ascii(static_cast<unsigned char>(text.back()))) {
    return {true, chars, 0};
  }
  return {true, chars, text::count_chars(text::trailing_white_space(text))};
}

void Entries::add(const Entry& entry) {
  Sums sums = sums_.back();
  if (entry.written) {
    ++sums.written;
    sums.joined += entry.chars + 1;
    sums.trailing = entry.trailing;
  }
  sums_.push_back(sums);
}

}  // namespace quillmap::markdown_measure
