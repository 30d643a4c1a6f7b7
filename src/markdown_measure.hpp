// The Markdown of a block tree measured one block at a time, in document order with each
// block's depth, as tree paging meets the blocks of a page: what write_tree writes for each
// block, and, for any number of first blocks, the characters their entries take once joined and
// the white space that ends the last of them, which a footer trims. Adding these up sizes a
// candidate page without rendering it again. Pure: values in, numbers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "markdown.hpp"

namespace quillmap::markdown_measure {

/// One block as write_tree treats it.
struct Entry {
  bool written = false;        // false: passed over, and so is everything under it
  std::uint64_t chars = 0;     // the entry's characters, an "[under: ...]" line included
  std::uint64_t trailing = 0;  // the white space it ends with
};

/// What an entry adds to a text at least, wherever the text ends: its characters and the line
/// feed that joins it to the one before, less the white space a footer may trim off its end.
std::int64_t least(const Entry& entry);

/// The least that the entries of a block and of the blocks below it add to a page, read from
/// json::write's text of the block without building it: each entry writes "- " and its
/// "content" (with more after each line feed in it), joined by a line feed, and a footer trims
/// only the white space its text ends with. So each "content" string counts two and its
/// characters up to its last visible ASCII character, a character no trim takes; and each but
/// one counts the tab at least that indents a block below the block. A "content"
/// that no entry writes counts too (a pre-block's, which a page shows among its properties or
/// not at all, or one of an object that is no block): a bound built on this is then too low, and
/// a page reads the blocks past it when it reaches them, as it would past any bound.
std::uint64_t least_of_written(std::string_view written);
/// The same for a block whose entry is written one level below another, as a block root's
/// children are on its first page: each entry counts a tab more.
std::uint64_t least_of_written_below(std::string_view written);

/// The characters a run of header lines takes: each line with its line feed, then the empty
/// line after them; nothing without lines.
std::uint64_t section_chars(const std::vector<std::string>& lines);

/// write_tree over blocks met one at a time: the same flags, the same ancestors trail carried
/// from one entry to the next, the same blocks passed over.
struct TreeMeasure {
  explicit TreeMeasure(markdown::LineFlags flags = {});

  /// The entry of the next block in document order, at `depth` (a child one deeper than its
  /// parent, which came before it); its text, when written, is appended to `out`.
  Entry next(const json::value& block, std::size_t depth, std::string& out);

  markdown::LineFlags flags;
  std::optional<std::string> last_trail;  // the ancestors trail last written
  // The depth of the last block passed over: the blocks below it are passed over with it.
  std::optional<std::size_t> passed_at;
};

/// The entries of the blocks met so far, summed for every number of first blocks.
class Entries {
 public:
  void add(const Entry& entry);

  /// The number of blocks added.
  std::uint64_t size() const { return sums_.size() - 1; }
  /// Of the first `count` blocks (at most size()), how many entries are written.
  std::uint64_t written(std::uint64_t count) const { return sums_[count].written; }
  /// The characters of those entries, each with one line feed.
  std::uint64_t joined(std::uint64_t count) const { return sums_[count].joined; }
  /// The white space that ends the last of them; 0 when none is written.
  std::uint64_t trailing(std::uint64_t count) const { return sums_[count].trailing; }

 private:
  struct Sums {
    std::uint64_t written = 0;
    std::uint64_t joined = 0;
    std::uint64_t trailing = 0;
  };
  std::vector<Sums> sums_{Sums{}};  // sums_[k]: over the first k blocks
};

}  // namespace quillmap::markdown_measure
