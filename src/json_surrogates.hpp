// Escapes of lone UTF-16 surrogates in JSON text. JavaScript writes a string cut inside an emoji
// as "\ud83d" (valid JSON syntax, RFC 8259 section 8.2) and reads such an escape back as U+FFFD
// when it turns the string into UTF-8; Boost.JSON refuses it outright. Both our client and Logseq
// speak JavaScript, so every JSON text we read is first passed through this rewrite, on the raw
// text, which keeps each escape's six bytes in place: offsets in parse errors stay true. A text
// read in pieces passes a filter that also ends no piece inside a UTF-8 character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmap::json {

/// What replaces an escape of a lone surrogate: U+FFFD, six bytes like the escape it replaces.
inline constexpr std::string_view kReplacementEscape = "\\uFFFD";

/// The text with every escape of a lone surrogate written as kReplacementEscape, or nothing when
/// it holds none. A lone surrogate is an escape \uD800 to \uDBFF not followed at once by an
/// escape \uDC00 to \uDFFF, or an escape \uDC00 to \uDFFF not preceded by such a one. Escapes
/// are found as a JSON reader finds them: a backslash takes the byte after it, so "\\ud83d" is
/// a backslash and text. Letters of the hex digits may be in either case.
std::optional<std::string> mend_lone_surrogates(std::string_view text);

/// The pieces of a text as a parser is to read them: no piece ends inside a UTF-8 character or
/// an escape, and with `mend`, the concatenation of what `pass` and `finish` hand out equals what
/// `mend_lone_surrogates` makes of the whole text, wherever the pieces are split (without, it
/// equals the text). Boost.JSON 1.81 overflows its buffer of a string holding an escape when a
/// character or an escape of it is cut between two pieces, so the 1 to 3 bytes of a character
/// that a piece does not end are held for the next; a piece that ends inside an escape, or inside
/// a high surrogate and the escape after it, keeps that tail (at most 11 bytes, and the bytes of
/// a character left unfinished before it, which no text of UTF-8 has) until the next piece
/// decides it.
class PieceFilter {
 public:
  explicit PieceFilter(bool mend) : mend_(mend) {}

  /// The piece behind the tail held back from the piece before, mended; holds back a new tail
  /// that the bytes seen so far cannot decide. That is the piece itself, not copied, when no tail
  /// was held and it needs nothing mended, as most pieces; else a text written over `spare`.
  std::string_view pass(std::string_view piece, std::string& spare);

  /// Appends the tail held back, as the end of the text: a character it cuts stays cut. The
  /// filter starts afresh.
  void finish(std::string& out);

  /// How many bytes are held back, waiting for the next piece.
  std::size_t held() const { return held_.size(); }

 private:
  bool mend_;
  std::string held_;
};

}  // namespace quillmap::json
