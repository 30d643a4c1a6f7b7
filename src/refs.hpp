// Page references ("[[name]]", which may nest) and tags ("#name", "#[[two words]]") read out of
// block text. Offsets are byte offsets into the UTF-8 text; names are views into it, so they
// live as long as the text does. Any text gives an answer: nothing here fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmap::refs {

/// One page reference: the text between its "[[" and its "]]" exactly as written (nested
/// references and white space included), the offset of the "[[" and the offset just past the
/// "]]".
struct RefSpan {
  std::string_view name;
  std::size_t start = 0;
  std::size_t end = 0;
};

/// Every page reference of the text, nested ones included ("[[a [[b]]]]" gives "a [[b]]" and
/// then "b"), ordered by start, repeats kept. A pair of brackets whose only content besides
/// white space is a nested reference is not itself a reference. References never span lines.
std::vector<RefSpan> page_refs(std::string_view text);

/// The tags of the text in order, repeats kept: after each "#", either the name of a simple
/// "[[name]]" (no brackets or line feed inside), or the run up to the next White_Space or "#";
/// an empty run is no tag.
std::vector<std::string_view> tags(std::string_view text);

namespace detail {
/// A "[[" paired with its "]]" within a stretch of text; offsets are relative to the stretch.
struct BracketPair {
  std::size_t opener = 0;
  std::size_t end = 0;  // just past the "]]"
  bool is_reference = false;
};
}  // namespace detail

/// A text prepared for repeated questions about where page references start. It keeps the
/// bracket pairing of the last line asked about, so many questions on one line pair it once.
class Lines {
 public:
  /// The text is borrowed and must outlive the Lines.
  explicit Lines(std::string_view text) : text_(text) {}

  /// The page reference that opens with "[[" at `offset` (with `start` equal to it), when one
  /// does; brackets are paired over the offset's line, so nested references count.
  std::optional<RefSpan> ref_at(std::size_t offset);

 private:
  std::string_view text_;
  bool cached_ = false;
  std::size_t line_start_ = 0;
  std::size_t line_end_ = 0;
  std::vector<detail::BracketPair> line_pairs_;  // ordered by opener
};

}  // namespace quillmap::refs
