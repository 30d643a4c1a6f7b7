#include "markdown_measure.hpp"

#include "text.hpp"

namespace quillmap::markdown_measure {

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

Entry TreeMeasure::next(const json::value& block, std::size_t depth) {
  if (passed_at && depth > *passed_at) return {};
  passed_at.reset();
  if (!markdown::writes(block, flags)) {
    passed_at = depth;
    return {};
  }
  const markdown::BlockEntry entry = markdown::block_entry(block, depth, flags, last_trail);
  return {true, entry.chars, text::count_chars(text::trailing_white_space(entry.text))};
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
