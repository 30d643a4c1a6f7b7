/*
 * Checks that cursors turn into base64url tokens and back, and that a token which can't be read is
 * refused with a fitting reason. The tests build JSON text by hand, encode it with their own b64()
 * and pass it to decode(), so a mistake shared by the real encoder and decoder would still show.
 * page_cursor() and kPageJson are the same cursor as a value and as text, and the cases are
 * variations of that pair. Expected errors are built with invalid(), whose own wording is checked
 * separately against literal text.
 */
#include "cursor.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/table.hpp"

namespace quillmap::cursor {
namespace {

constexpr const char* kNotBase64 = "this is not a cursor: it is not base64url text";
constexpr const char* kNotContent = "this is not a cursor: its content is not what a cursor holds";
constexpr const char* kNoVersion = "this is not a cursor: it has no version";
constexpr const char* kOtherVersion =
    "this cursor is of a version this server doesn't read; repeat the first call to get a new one";
constexpr const char* kOtherTool =
    "this cursor was made by another tool; pass it to the tool that returned it";
// The tool that the Decode tests pass to decode(). It has to be the tool named in kPageJson, or
// the good cursors would be refused with kOtherTool.
constexpr std::string_view kTool = "logseq_get_page";

// An independent encoder, three bytes at a time, to write tokens the way a client could.
std::string b64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n is the number of real bytes in this group: 3, or 1 or 2 in a last group that is not full.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      // Missing bytes count as zero, which leaves the spare low bits of the last character zero,
      // as the decoder demands. The cast matters for bytes from 0x80 up: a negative char would
      // widen to a number with its high bits set and overwrite the bytes already in the group.
      group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    // n bytes need n + 1 characters of six bits, taken from the top of the 24-bit group. The
    // single byte 0xFF gives the group 0xFF0000, whose first two sixes are 63 and 48, so the
    // result is "_w".
    for (std::size_t j = 0; j < n + 1; ++j) out += kAlphabet[(group >> (18 - 6 * j)) & 0x3F];
  }
  return out;
}

// The version is 1 and the arguments are empty; the last pair is the snapshot, its start and its
// n. Change a value here and kPageJson has to change with it.
Cursor page_cursor() {
  return Cursor{
      1, std::string(kTool), {}, {Position::Index{42}}, {Anchor::Id{-7}}, {1700000000000, 3}};
}

// Members stand in the order the encoder writes them, because the Encode test compares whole
// tokens and not parsed values.
const std::string kPageJson =
    R"({"v":1,"tool":"logseq_get_page","args":{},"position":{"kind":"index","at":42},)"
    R"("anchor":-7,"snapshot":{"started":1700000000000,"n":3}})";

// A cursor's JSON (by default that of page_cursor()) with one member's value replaced.
std::string with(std::string_view member, std::string_view value,
                 const std::string& base = kPageJson) {
  // The base is shallow and gets by with a limit of 8. The value is given 64, since the "nested
  // too deep" case passes an object holding 40 arrays through here and must fail in decode(), not
  // in this helper.
  json::object o = json::parse(base, 8).value().as_object();
  // An existing member keeps its place, which the Encode cases rely on when they compare text. A
  // name the base lacks is added, as "unknown members ignored" does with "extra". The value has to
  // be JSON that the reader accepts; for anything else use replaced().
  o[member] = json::parse(value, 64).value();
  return json::write(o);
}

// The cursor's JSON text with a piece of text replaced, for contents the JSON reader refuses.
std::string replaced(std::string_view from, std::string_view to) {
  std::string text = kPageJson;
  // Only the first occurrence is replaced, and it has to exist: with find() returning npos,
  // replace() throws std::out_of_range.
  return text.replace(text.find(from), from.size(), to);
}

// Each cursor is checked twice: its token against independently encoded JSON, then the decoded
// token against the cursor. The first check fixes the written form, which a round trip alone would
// leave open.
TEST(Encode, CompactJsonInMemberOrderWithoutPadding) {
  struct Case {
    const char* name;
    Cursor cursor;
    std::string json;
  };
  Cursor sections = page_cursor();
  sections.tool = "logseq_explore_context";
  sections.args = json::object{{"page", "Tea \"x\""}, {"limit", 5}};
  sections.position = Position{Position::Sections{1, 2, 3}};
  // Only the middle anchor is set, so the JSON holds just "references":9. Absent anchors are left
  // out rather than written as null, though the reader accepts null too.
  sections.anchor = Anchor{SectionAnchors{std::nullopt, 9, std::nullopt}};
  Cursor empty_sections = page_cursor();
  empty_sections.anchor = Anchor{SectionAnchors{}};
  Cursor text = page_cursor();
  text.anchor = Anchor{std::string("6650e1c2-0000-4000-8000-0123456789ab")};
  const Case cases[] = {
      {"index and id", page_cursor(), kPageJson},
      {"sections with one anchor", sections,
       R"({"v":1,"tool":"logseq_explore_context","args":{"page":"Tea \"x\"","limit":5},)"
       R"("position":{"kind":"sections","blocks":1,"references":2,"related":3},)"
       R"("anchor":{"references":9},"snapshot":{"started":1700000000000,"n":3}})"},
      {"no section anchors", empty_sections, with("anchor", "{}")},
      {"text anchor", text, with("anchor", "\"6650e1c2-0000-4000-8000-0123456789ab\"")},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const std::string token = encode(c.cursor);
    EXPECT_EQ(token, b64(c.json));
    EXPECT_EQ(token.find('='), std::string::npos);
    // The tool comes from the case, because the sections cursor belongs to a different one than
    // kTool.
    const auto back = decode(token, c.cursor.tool);
    // Has to be an ASSERT, as the next line dereferences the result. It leaves only this lambda,
    // not the whole test.
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, c.cursor);
  });
}

TEST(Base64url, EncodesEveryLengthOfLastGroupWithoutPadding) {
  // Lengths 0 to 5 end on a whole group, one byte over and two bytes over; the high bytes check
  // that none is read as a signed char.
  const std::string bytes = "\xff\x80?>\x01z";
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(quillmap::cursor::base64url_encode(bytes.substr(0, n)), b64(bytes.substr(0, n)));
  }
}

// The cases also fix the order of the checks: base64url, then JSON, then the version, then the
// tool, then the remaining members. So {"v":2} alone is reported as another version although
// everything else is absent, and a cursor of another tool is reported as such only if its text is
// whole JSON.
TEST(Decode, EveryBadTokenGetsItsReason) {
  struct Case {
    const char* name;
    std::string token;
    const char* reason;
  };
  // With the args object and the cursor around them, these 40 arrays make 42 levels.
  std::string deep_args = std::string(40, '[') + std::string(40, ']');
  // Some tokens fail on their length or last bits alone. Five characters leave one over, which
  // can't hold a byte; "AB" has 12 bits, and the four beyond its byte are 0001 instead of zero.
  // "abc" is well formed, as is the empty token, so these two fail later, as JSON. The damaged
  // cursor of another tool is cut at 60 characters, right after "at":, so the added brace makes it
  // invalid JSON.
  const Case cases[] = {
      {"empty", "", kNotContent},
      {"padding", b64("{}") + "=", kNotBase64},
      {"five characters", "abcde", kNotBase64},
      {"plus", "ab+c", kNotBase64},
      {"slash", "ab/c", kNotBase64},
      {"blank", "ab c", kNotBase64},
      {"non-canonical last character", "AB", kNotBase64},
      {"non-ASCII", "ab\xC3\xA9", kNotBase64},
      {"two bytes that are not JSON", "abc", kNotContent},
      {"trailing text", b64(kPageJson + " x"), kNotContent},
      {"a number too large for a float", b64(replaced("\"args\":{}", "\"args\":{\"a\":1e400}")),
       kNotContent},
      {"lone surrogate escape", b64(replaced("logseq_get_page", "\\udc00")), kNotContent},
      {"bytes that are not UTF-8", b64("{\"v\":1,\"tool\":\"\xff\"}"), kNotContent},
      {"nested too deep", b64(with("args", "{\"a\":" + deep_args + "}")), kNotContent},
      {"an array", b64("[1]"), kNoVersion},
      {"no v", b64("{\"tool\":\"x\"}"), kNoVersion},
      {"string v", b64(with("v", "\"1\"")), kNoVersion},
      {"negative v", b64(with("v", "-1")), kNoVersion},
      {"fraction v", b64(with("v", "1.0")), kNoVersion},
      {"v 2 and nothing else", b64("{\"v\":2}"), kOtherVersion},
      {"largest v", b64(with("v", "18446744073709551615")), kOtherVersion},
      {"v 1 and nothing else", b64("{\"v\":1}"), kNotContent},
      {"another tool", b64(with("tool", "\"logseq_get_block\"")), kOtherTool},
      {"another tool, damaged too", b64(with("tool", "\"x\"").substr(0, 60) + "}"), kNotContent},
      {"tool differs in case", b64(with("tool", "\"Logseq_get_page\"")), kOtherTool},
      {"anchor with another member", b64(with("anchor", R"({"blocks":1,"extra":2})")), kNotContent},
      {"anchor above the signed range", b64(with("anchor", "9223372036854775808")), kNotContent},
      {"anchor null", b64(with("anchor", "null")), kNotContent},
      {"anchor boolean", b64(with("anchor", "true")), kNotContent},
      {"anchor fraction", b64(with("anchor", "1.5")), kNotContent},
      {"section anchor a string", b64(with("anchor", R"({"blocks":"1"})")), kNotContent},
      {"at beyond 64 bits", b64(with("position", R"({"kind":"index","at":18446744073709551616})")),
       kNotContent},
      {"at with exponent", b64(with("position", R"({"kind":"index","at":1e3})")), kNotContent},
      {"at negative", b64(with("position", R"({"kind":"index","at":-1})")), kNotContent},
      {"kind in another case", b64(with("position", R"({"kind":"Index","at":1})")), kNotContent},
      {"kind missing", b64(with("position", R"({"at":1})")), kNotContent},
      {"sections missing one",
       b64(with("position", R"({"kind":"sections","blocks":1,"related":2})")), kNotContent},
      {"position array too long", b64(with("position", R"(["index",1,2])")), kNotContent},
      {"snapshot missing n", b64(with("snapshot", R"({"started":1})")), kNotContent},
      {"snapshot array too short", b64(with("snapshot", "[1]")), kNotContent},
      {"args not an object", b64(with("args", "[]")), kNotContent},
      {"tool not a string", b64(with("tool", "1")), kNotContent},
      {"position null", b64(with("position", "null")), kNotContent},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto outcome = decode(c.token, kTool);
    ASSERT_FALSE(outcome.ok());
    // invalid() quotes the token and names the tool, so the expected text has to be built from the
    // same token and tool; only the reason is really under test here.
    EXPECT_EQ(outcome.error().text(), invalid(c.token, kTool, c.reason).text());
  });
}

// Clients may rewrite the JSON, so decode() has to be looser than encode(): order, white space,
// extra members and array forms don't matter, as long as the values are the same.
TEST(Decode, ReaderAcceptsMoreThanTheWriterWrites) {
  struct Case {
    const char* name;
    std::string json;
    std::function<void(Cursor&)> change;  // from page_cursor() to the expected cursor
  };
  const Case cases[] = {
      {"white space around", " \t\n" + kPageJson + "\r\n ", [](Cursor&) {}},
      {"members in another order",
       R"({"snapshot":{"n":3,"started":1700000000000},"anchor":-7,"position":{"at":42,"kind":"index"},)"
       R"("args":{},"tool":"logseq_get_page","v":1})",
       [](Cursor&) {}},
      {"unknown members ignored", with("extra", "[1]"), [](Cursor&) {}},
      {"unknown members of position and snapshot ignored",
       with("snapshot", R"({"z":0,"started":1700000000000,"n":3})",
            with("position", R"({"kind":"index","at":42,"more":1})")),
       [](Cursor&) {}},
      {"a repeated member counts once with its last value",
       R"({"v":1,"tool":"x","args":{"a":1,"b":2,"a":3},"position":{"kind":"index","at":42},)"
       R"("anchor":-7,"snapshot":{"started":1700000000000,"n":3},"tool":"logseq_get_page"})",
       [](Cursor& c) {
         // "a" comes twice, as 1 and then 3, and the 3 wins. The same JSON names the tool twice,
         // first "x" and last the right one, so the tool check has to use the last value too.
         c.args = json::object{{"a", 3}, {"b", 2}};
       }},
      {"array forms", with("snapshot", "[1700000000000,3]", with("position", R"(["index",42])")),
       [](Cursor&) {}},
      {"sections in array form",
       with("anchor", "[null,3,-2]", with("position", R"(["sections",4,5,6])")),
       [](Cursor& c) {
         // The array form lists the kind and then blocks, references and related, in that order.
         c.position = Position{Position::Sections{4, 5, 6}};
         // In an array, null holds the place of an absent anchor, so 3 still lands on references
         // and -2 on related.
         c.anchor = Anchor{SectionAnchors{std::nullopt, 3, -2}};
       }},
      {"null section anchors are absent", with("anchor", R"({"blocks":null,"related":1})"),
       [](Cursor& c) {
         c.anchor = Anchor{SectionAnchors{std::nullopt, std::nullopt, 1}};
       }},
      {"largest at", with("position", R"({"kind":"index","at":18446744073709551615})"),
       [](Cursor& c) { c.position = Position{Position::Index{18446744073709551615u}}; }},
      {"smallest anchor", with("anchor", "-9223372036854775808"),
       [](Cursor& c) { c.anchor = Anchor{Anchor::Id{INT64_MIN}}; }},
      {"largest anchor", with("anchor", "9223372036854775807"),
       [](Cursor& c) { c.anchor = Anchor{Anchor::Id{INT64_MAX}}; }},
      {"minus zero is an integer", with("anchor", "-0"),
       [](Cursor& c) { c.anchor = Anchor{Anchor::Id{0}}; }},
      {"floats in the stored arguments are kept", with("args", R"({"x":1.5,"d":[[["a"]]]})"),
       [](Cursor& c) {
         c.args = json::parse(R"({"x":1.5,"d":[[["a"]]]})", 8).value().as_object();
       }},
  };
  testing::for_each_case(cases, [](const Case& c) {
    Cursor expected = page_cursor();
    // Each case states only its difference from page_cursor(); an empty function means the token
    // decodes to that very cursor.
    c.change(expected);
    const auto outcome = decode(b64(c.json), kTool);
    ASSERT_TRUE(outcome.ok()) << c.json << "\n" << outcome.error().text();
    EXPECT_EQ(*outcome, expected);
  });
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The limit is 24 characters and is counted in characters: 25 times a two-byte letter is 50 bytes,
// of which 24 letters, 48 bytes, are shown. A cut by bytes could split a letter and leave broken
// UTF-8.
TEST(Invalid, ShowsTheTokenShortenedAndQuoted) {
  struct Case {
    const char* name;
    std::string token;
    std::string problem;
  };
  const Case cases[] = {
      {"24 characters whole", std::string(24, 'a'), "\"" + std::string(24, 'a') + "\""},
      {"25 characters cut", std::string(25, 'a'), "\"" + std::string(24, 'a') + "...\""},
      {"characters, not bytes", repeated("\xC3\xA9", 25),
       "\"" + repeated("\xC3\xA9", 24) + "...\""},
      {"a quote is escaped", "a\"b", "\"a\\\"b\""},
      {"bytes that are not UTF-8 are replaced", "a\xFF", "\"a\xEF\xBF\xBD\""},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const errors::ToolError error = invalid(c.token, "logseq_get_block", kOtherTool);
    // The one place where the whole message is compared with literal text. The tool named after "a
    // result of" is the one passed to invalid(), and the reason goes into the brackets.
    EXPECT_EQ(error.text(),
              "Invalid parameter 'cursor': " + c.problem +
                  "\n\nExpected: the nextCursor of a result of logseq_get_block, as it was sent "
                  "(this cursor was made by another tool; pass it to the tool that returned "
                  "it)\nExample: cursor: \"<nextCursor>\"");
  });
}

// Whatever arrives gets a cursor or one of the five texts.
void expect_one_of_the_texts(const std::string& token) {
  const auto outcome = decode(token, kTool);
  // A token that decodes is fine too: a changed character may only alter a number and leave a
  // valid cursor.
  if (outcome.ok()) return;
  const std::string text = outcome.error().text();
  bool known = false;
  for (const char* reason : {kNotBase64, kNotContent, kNoVersion, kOtherVersion, kOtherTool}) {
    // The message contains the token, so each candidate is built anew for this token.
    known = known || text == invalid(token, kTool, reason).text();
  }
  EXPECT_TRUE(known) << text;
}

TEST(Decode, HostileTokens) {
  // A fixed seed gives the same tokens on every run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(20251119);
  // Draws int rather than char, because the standard doesn't allow character types for this
  // distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(length(random), '\0');
    for (char& b : bytes) b = static_cast<char>(byte(random));
    expect_one_of_the_texts(bytes);       // raw bytes: mostly not base64url
    expect_one_of_the_texts(b64(bytes));  // well-formed base64url of random content
  }
  // Damaged real tokens: every single-character change of a good one.
  const std::string good = encode(page_cursor());
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string damaged = good;
    // Swaps in 'A', or 'B' where an 'A' already stands, so the token always differs in exactly one
    // character.
    damaged[i] = damaged[i] == 'A' ? 'B' : 'A';
    expect_one_of_the_texts(damaged);
    // The prefixes run from the empty token to the good one without its last character.
    expect_one_of_the_texts(good.substr(0, i));
  }
  expect_one_of_the_texts(std::string(8 << 20, 'A'));       // 6 MiB of zero bytes
  // A reader that recursed without a limit would run out of stack here and end the test program.
  expect_one_of_the_texts(b64(std::string(1 << 20, '[')));  // nesting a million deep
  expect_one_of_the_texts(b64(with("args", "{\"t\":\"" + std::string(4 << 20, 'x') + "\"}")));
  // The tool name holds an escaped NUL between two letters, so code that took it for a C string
  // would see only "a".
  expect_one_of_the_texts(b64(std::string("{\"v\":1,\"tool\":\"a\\u0000b\"}")));
}

}  // namespace
}  // namespace quillmap::cursor
