/*
 * Finds references and embeds in a text in one left-to-right pass, and works out the text that a
 * target row shows. scan stops at each "(" or "{" and asks block_ref_at, then embed_at; a hit
 * moves the cursor to the token's end and a miss moves it one byte, which gives text order without
 * overlap. References and block embeds share block_ref_at and uuid_token, so their uuids pass the
 * same check and are lower-cased alike. target_text works apart from the scan, on a row already
 * fetched.
 */
#include "resolve_refs/tokens.hpp"

#include <optional>

#include "js.hpp"
#include "refs.hpp"
#include "text.hpp"

namespace quillmap::resolve_refs::tokens {
namespace {

constexpr std::size_t kUuidLength = 36;
// 2 + 36 + 2 = 40 bytes, the length block_ref_at needs from pos on and the step scan takes over a
// reference.
constexpr std::size_t kRefLength = 2 + kUuidLength + 2;  // "((" uuid "))"

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_at(std::string_view s, std::size_t pos, std::string_view prefix) {
  // substr throws when pos is past the end, so the size test must come first; pos equal to the
  // size gives an empty view, which simply fails to match.
  return pos <= s.size() && s.substr(pos).starts_with(prefix);
}

bool is_uuid(std::string_view s) {
  if (s.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

// "((" uuid "))" at pos: the uuid's offset.
std::optional<std::size_t> block_ref_at(std::string_view s, std::size_t pos) {
  if (!starts_with_at(s, pos, "((") || pos + kRefLength > s.size()) return std::nullopt;
  // The length test above keeps this substr in range. 38 is 2 + kUuidLength, the offset of the
  // closing "))".
  if (!is_uuid(s.substr(pos + 2, kUuidLength)) || !starts_with_at(s, pos + 38, "))")) {
    return std::nullopt;
  }
  return pos + 2;
}

std::string lower_uuid(std::string_view s, std::size_t at) {
  std::string out(s.substr(at, kUuidLength));
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t next = pos;
    // The code point is read through a copy of the cursor, so the first character that is not
    // white space stays unread for the caller.
    if (!text::is_white_space(text::next_code_point(s, next))) break;
    pos = next;
  }
  return pos;
}

// "}}" after any White_Space from pos: the offset just past it.
std::optional<std::size_t> embed_close_after(std::string_view s, std::size_t pos) {
  pos = skip_white_space(s, pos);
  if (!starts_with_at(s, pos, "}}")) return std::nullopt;
  return pos + 2;
}

// "embed" in any ASCII case.
bool is_embed_word(std::string_view s) {
  constexpr std::string_view kWord = "embed";
  if (s.size() != kWord.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != kWord[i]) return false;
  }
  return true;
}

Token make_token(std::string_view s, TokenKind kind, std::size_t start, std::size_t end,
                 std::string key, std::string lookup) {
  return Token{.kind = kind,
               .start = start,
               .end = end,
               .raw = std::string(s.substr(start, end - start)),
               .key = std::move(key),
               .lookup = std::move(lookup)};
}

// A Ref or BlockEmbed: both key and lookup are the uuid in lower case.
Token uuid_token(std::string_view s, TokenKind kind, std::size_t start, std::size_t end,
                 std::size_t uuid_at) {
  std::string key = lower_uuid(s, uuid_at);
  std::string lookup = key;
  return make_token(s, kind, start, end, std::move(key), std::move(lookup));
}

// Tries a block reference at q, then a page reference at the same place; either makes an embed
// only if its "}}" follows. A block reference without that close falls through to the page attempt
// instead of ending the search.
std::optional<Token> embed_at(std::string_view s, refs::Lines& lines, std::size_t p) {
  constexpr std::size_t kWordEnd = 7;  // "{{embed"
  // Matching "{{" first proves that p + 2 lies within the text. A text that ends inside the word
  // gives a shorter view, which is_embed_word rejects by its size.
  if (!starts_with_at(s, p, "{{") || !is_embed_word(s.substr(p + 2, kWordEnd - 2))) {
    return std::nullopt;
  }
  const std::size_t q = skip_white_space(s, p + kWordEnd);
  // Nothing was skipped, so "{{embed((" is no embed.
  if (q == p + kWordEnd) return std::nullopt;

  if (const auto uuid = block_ref_at(s, q)) {
    if (const auto end = embed_close_after(s, q + kRefLength)) {
      return uuid_token(s, TokenKind::BlockEmbed, p, *end, *uuid);
    }
  }
  if (const auto ref = lines.ref_at(q)) {
    if (const auto end = embed_close_after(s, ref->end)) {
      const std::string_view name = text::trim(ref->name);
      return make_token(s, TokenKind::PageEmbed, p, *end, std::string(name), text::to_lower(name));
    }
  }
  return std::nullopt;
}

bool is_line_break(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

std::size_t skip_blanks(std::string_view s, std::size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  return pos;
}

// When an id property line starts at pos: where it ends (at a line break or the end).
std::optional<std::size_t> id_property_line_end(std::string_view s, std::size_t pos) {
  pos = skip_blanks(s, pos);
  if (pos + 4 > s.size() || ascii_lower(s[pos]) != 'i' || ascii_lower(s[pos + 1]) != 'd' ||
      s[pos + 2] != ':' || s[pos + 3] != ':') {
    return std::nullopt;
  }
  pos = skip_blanks(s, pos + 4);
  if (pos + kUuidLength > s.size()) return std::nullopt;
  // Looser than is_uuid: 36 hexadecimal digits or dashes pass in any arrangement.
  for (std::size_t i = 0; i < kUuidLength; ++i) {
    if (!is_hex(s[pos + i]) && s[pos + i] != '-') return std::nullopt;
  }
  pos = skip_blanks(s, pos + kUuidLength);
  if (pos == s.size()) return pos;
  std::size_t next = pos;
  // Other text after the uuid makes this an ordinary line, which is kept. The break is read
  // through a copy so that the returned offset still points at it.
  if (!is_line_break(text::next_code_point(s, next))) return std::nullopt;
  return pos;
}

// Copies the text one code point at a time and leaves out id property lines, so "a\nid::
// <uuid>\nb" becomes "a\nb". An id line at the very end leaves the break before it behind, which
// target_text then trims.
std::string without_id_property_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool at_line_start = true;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (at_line_start) {
      if (const auto end = id_property_line_end(s, pos)) {
        // The line goes with a following "\r\n" or "\n"; any other break stays in the text.
        pos = *end;
        if (starts_with_at(s, pos, "\r\n")) {
          pos += 2;
        } else if (starts_with_at(s, pos, "\n")) {
          pos += 1;
        }
        // at_line_start is still true here, so several id lines in a row all go.
        continue;
      }
    }
    std::size_t next = pos;
    at_line_start = is_line_break(text::next_code_point(s, next));
    out.append(s.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

}  // namespace

std::string_view name(TokenKind kind) {
  switch (kind) {
    case TokenKind::Ref:
      return "ref";
    case TokenKind::BlockEmbed:
      return "block_embed";
    case TokenKind::PageEmbed:
      return "page_embed";
  }
  return "ref";  // unreachable: the switch covers every kind
}

std::vector<Token> scan(std::string_view text) {
  std::vector<Token> tokens;
  refs::Lines lines(text);
  std::size_t p = 0;
  while ((p = text.find_first_of("({", p)) != std::string_view::npos) {
    std::optional<Token> token;
    if (const auto uuid = block_ref_at(text, p)) {
      token = uuid_token(text, TokenKind::Ref, p, p + kRefLength, *uuid);
    } else {
      token = embed_at(text, lines, p);
    }
    if (!token) {
      // One byte, not two: in "(((" followed by a uuid and "))", the attempt at the first
      // parenthesis fails and the one at the second succeeds.
      ++p;
      continue;
    }
    // Jumping to the end keeps the reference inside a block embed from being listed a second time
    // as a plain reference.
    p = token->end;
    tokens.push_back(std::move(*token));
  }
  return tokens;
}

std::string target_text(const wire::TargetRow& row) {
  if (row.content) {
    std::string shown = without_id_property_lines(*row.content);
    // Trimming comes after the removal, since a dropped last line leaves its preceding break.
    // Trimming only the end keeps the start in place, so the new size is enough to cut the string.
    // Content that is just an id line gives the empty text.
    shown.resize(js::trim_end(shown).size());
    return shown;
  }
  if (row.original_name) return *row.original_name;
  if (row.name) return *row.name;
  return {};
}

}  // namespace quillmap::resolve_refs::tokens
