/*
 * Tests scan, which finds references and embeds in block text, and target_text, which turns a
 * fetched row into the text shown for it. Both are driven by tables; written flattens the tokens
 * so that kind, byte range, key, lookup and raw text are compared together. A separate test feeds
 * scan about a megabyte of openers that never close.
 */
#include "resolve_refs/tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table.hpp"

namespace quillmap::resolve_refs::tokens {
namespace {

const std::string kUuid = "64a1b2c3-0d4e-4f50-8a6b-7c8d9e0f1a2b";
// The same uuid in capitals. It belongs in input and raw text only, since key and lookup come out
// in lower case.
const std::string kUpper = "64A1B2C3-0D4E-4F50-8A6B-7C8D9E0F1A2B";

// Each token as "kind start-end key/lookup raw", tokens joined by " | ".
std::string written(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += " | ";
    out += std::string(name(t.kind)) + " " + std::to_string(t.start) + "-" + std::to_string(t.end) +
           " " + t.key + "/" + t.lookup + " " + t.raw;
  }
  return out;
}

// An empty expected string means that no token may be found.
struct ScanCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(Scan, FindsReferencesAndEmbeds) {
  const std::string ref = "((" + kUuid + "))";
  const std::string ref_token = kUuid + "/" + kUuid + " " + ref;
  // Ranges are bytes with an exclusive end: a reference is 36 + 4 = 40 long, so after "text " it
  // spans 5-45. An accented e, an emoji and a blank take 2 + 4 + 1 bytes, so the reference after
  // them starts at 7. A well-formed embed swallows the reference inside it; a broken block embed
  // yields just that reference, a broken page embed nothing. A page's key is trimmed but keeps its
  // case, and the lookup is lower-cased.
  const ScanCase cases[] = {
      {"block reference", "text " + ref, "ref 5-45 " + ref_token},
      {"upper-case uuid: lower-case key, raw as written", "((" + kUpper + "))",
       "ref 0-40 " + kUuid + "/" + kUuid + " ((" + kUpper + "))"},
      {"dash out of place", "((64a1b2c30-d4e-4f50-8a6b-7c8d9e0f1a2b))", ""},
      {"35 characters", "((" + kUuid.substr(1) + "))", ""},
      {"single closing parenthesis", "((" + kUuid + ")", ""},
      {"non-hex digit", "((" + kUuid.substr(0, 35) + "g))", ""},
      {"block embed in capitals", "{{EMBED " + ref + "}}",
       "block_embed 0-50 " + kUuid + "/" + kUuid + " {{EMBED " + ref + "}}"},
      {"block embed with blanks", "{{embed   " + ref + "  }}",
       "block_embed 0-54 " + kUuid + "/" + kUuid + " {{embed   " + ref + "  }}"},
      {"no white space after embed: only the reference", "{{embed" + ref + "}}",
       "ref 7-47 " + ref_token},
      {"block embed without its close: only the reference", "{{embed " + ref + "}",
       "ref 8-48 " + ref_token},
      {"page embed trimmed and lower-cased", "{{embed [[ My Page ]]}}",
       "page_embed 0-23 My Page/my page {{embed [[ My Page ]]}}"},
      {"page embed with Unicode white space and case", "{{embed\u3000[[\u00c9COLE]]\n}}",
       "page_embed 0-23 \u00c9COLE/\u00e9cole {{embed\u3000[[\u00c9COLE]]\n}}"},
      {"page embed of a nested reference", "{{embed [[a [[b]]]]}}",
       "page_embed 0-21 a [[b]]/a [[b]] {{embed [[a [[b]]]]}}"},
      {"page embed without its close", "{{embed [[x]] }", ""},
      {"page embed whose brackets do not pair", "{{embed [[x]}}", ""},
      {"page embed of blanks around a reference", "{{embed [[ [[b]] ]]}}", ""},
      {"two tokens in order", ref + " and {{embed " + ref + "}}",
       "ref 0-40 " + ref_token + " | block_embed 45-95 " + kUuid + "/" + kUuid + " {{embed " + ref +
           "}}"},
      {"code spans are ordinary text", "`" + ref + "`", "ref 1-41 " + ref_token},
      {"offsets count bytes after multi-byte characters", "\u00e9\U0001F600 " + ref,
       "ref 7-47 " + ref_token},
      {"truncated at the end", "((" + kUuid.substr(0, 10), ""},
      {"embed word cut short", "{{emb", ""},
      {"embed at the very end", "{{embed ", ""},
  };
  testing::for_each_case(cases,
                         [](const ScanCase& c) { EXPECT_EQ(written(scan(c.text)), c.expected); });
}

TEST(Scan, HandlesMegabyteRunsOfOpeners) {
  // That is 2^20 bytes of openers. A scanner that ran to the end of the text from each opener
  // would take quadratic time here and make the test stall.
  constexpr std::size_t kN = 1 << 20;
  for (const std::string_view piece :
       {"{{embed [[", "((", "{{embed ", "{{embed ((", "[[{{embed "}) {
    std::string text;
    while (text.size() < kN) text += piece;
    EXPECT_TRUE(scan(text).empty()) << piece;
  }
}

wire::TargetRow block(std::string content) {
  wire::TargetRow row;
  row.id = 1;
  row.content = std::move(content);
  return row;
}

// Content is left unset, which is what makes target_text use the names; a row with empty content
// is still a block.
wire::TargetRow page(std::optional<std::string> original_name, std::optional<std::string> name) {
  wire::TargetRow row;
  row.id = 2;
  row.original_name = std::move(original_name);
  row.name = std::move(name);
  return row;
}

struct TargetCase {
  const char* name;
  wire::TargetRow row;
  std::string expected;
};

TEST(TargetText, ShowsContentWithoutIdLinesOrThePageName) {
  const std::string id_line = "id:: " + kUuid;
  // An id line starts at the beginning of the text or after a line feed, carriage return or
  // U+2029, and holds 36 hex digits or dashes followed by nothing but blanks; a 37th character
  // makes it ordinary text. It takes its LF or CRLF along, but not a lone CR or U+2028. Trailing
  // white space of the content goes too, which is why a carriage return left before a dropped id
  // line disappears. Page names are returned untrimmed.
  const TargetCase cases[] = {
      {"id line and final line feed dropped", block("line\n" + id_line + "\n"), "line"},
      {"id line goes with its CRLF", block(id_line + "\r\ntext"), "text"},
      {"blanks, tabs and capitals", block("  ID::\t" + kUuid + " \t\nx"), "x"},
      {"lone carriage return stays", block(id_line + "\rtext"), "\rtext"},
      {"line separator stays", block(id_line + "\u2028text"), "\u2028text"},
      {"id line after a carriage return", block("x\r" + id_line), "x"},
      {"id line after a paragraph separator", block("x\u2029" + id_line + "\ny"), "x\u2029y"},
      {"not at a line start", block("text " + id_line), "text " + id_line},
      {"37 characters", block(id_line + "a"), id_line + "a"},
      {"more after the uuid", block(id_line + " extra"), id_line + " extra"},
      {"any arrangement of hex and dashes", block("id::" + std::string(36, '-')), ""},
      {"two id lines", block(id_line + "\n" + id_line + "\nz"), "z"},
      {"leading white space kept, trailing dropped", block("  lead \u3000\n"), "  lead"},
      {"empty content is a block", block(""), ""},
      {"page: original name first", page("My Page", "my page"), "My Page"},
      {"page: name", page(std::nullopt, "my page"), "my page"},
      {"page: neither", page(std::nullopt, std::nullopt), ""},
      {"page name not trimmed", page(" P ", std::nullopt), " P "},
  };
  testing::for_each_case(cases,
                         [](const TargetCase& c) { EXPECT_EQ(target_text(c.row), c.expected); });
}

}  // namespace
}  // namespace quillmap::resolve_refs::tokens
