// Block references "((uuid))", block embeds "{{embed ((uuid))}}" and page embeds
// "{{embed [[name]]}}" found in block text, and the text a target shows in place of one.
// Offsets are byte offsets into the UTF-8 text. Nothing here fails: malformed tokens are
// simply not tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "resolve_refs/wire.hpp"

namespace quillmap::resolve_refs::tokens {

enum class TokenKind { Ref, BlockEmbed, PageEmbed };

/// The kind's name as results write it: "ref", "block_embed", "page_embed".
std::string_view name(TokenKind kind);

/// One reference or embed of a text.
struct Token {
  TokenKind kind = TokenKind::Ref;
  std::size_t start = 0;
  std::size_t end = 0;  // just past the token
  std::string raw;      // the token exactly as written
  std::string key;      // the uuid in ASCII lower case, or the page name trimmed, case kept
  std::string lookup;   // the uuid again, or the trimmed page name in Unicode lower case
};

/// The tokens of the text in text order, not overlapping. A uuid is 36 characters with "-" at
/// 8, 13, 18 and 23 and ASCII hexadecimal digits elsewhere. An embed needs White_Space after
/// "embed" (any ASCII case) and allows it before its "}}"; a page embed's brackets pair as page
/// references do, nesting included. A reference inside a failed embed is found on its own.
std::vector<Token> scan(std::string_view text);

/// What a target shows in place of a reference: a block's content without its id property
/// lines ("id:: <uuid>") and without trailing White_Space; a page's original name, else its
/// name, else the empty text.
std::string target_text(const wire::TargetRow& row);

}  // namespace quillmap::resolve_refs::tokens
