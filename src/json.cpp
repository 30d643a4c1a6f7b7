#include "json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "json_build.hpp"
#include "json_events.hpp"
#include "text.hpp"

namespace quillmap::json {
namespace {

// A double's text in pieces: its shortest round-trip digits (in `buf`), and ".0" after them when
// they look like an integer, so that they read back as a float.
struct DoubleText {
  std::string_view digits;
  std::string_view suffix;
};

DoubleText double_text(double d, char (&buf)[32]) {
  // JSON has no such number; the reader never produces one.
  if (!std::isfinite(d)) return {"null", ""};
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  const std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  return {digits, digits.find_first_of(".e") == std::string_view::npos ? ".0" : ""};
}

template <class Int>
std::string_view integer_text(Int i, char (&buf)[24]) {
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  return {buf, static_cast<std::size_t>(res.ptr - buf)};
}

// 10^k for every k a 64-bit magnitude reaches.
constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& each : powers) {
    each = power;
    power *= 10;
  }
  return powers;
}();

// The length of integer_text's text, counted without writing it: the digits come from the bit
// length (log10 2 is about 1233 / 4096) and one comparison, with no loop, as a block holds a
// dozen whole numbers of several digits. Each even number is sized as the odd one after it,
// which has as many digits, so that 0 has a bit length like the others.
std::size_t integer_size(std::uint64_t magnitude, bool negative) {
  const std::uint64_t odd = magnitude | 1;
  const auto estimate = static_cast<std::size_t>(std::bit_width(odd) * 1233) >> 12;
  const std::size_t digits = estimate + (odd >= kPowersOfTen[estimate] ? 1 : 0);
  return digits + (negative ? 1 : 0);
}

// The offset of the first number token outside strings that no double can hold.
std::size_t overflowing_number_offset(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t end = text.find_first_not_of("+-.0123456789eE", i);
      const std::string token(text.substr(i, end - i));
      if (std::isinf(std::strtod(token.c_str(), nullptr))) return i;
      i = end == std::string_view::npos ? text.size() : end - 1;
    }
  }
  return 0;
}

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// Whether any of eight bytes needs_escape, tested at once: a byte below 0x20, or one that equals
// '"' or '\\' (a zero byte after the xor); with `kAscii`, also a byte of a character beyond
// ASCII. Exact for the word as a whole.
template <bool kAscii>
bool any_special(std::uint64_t word) {
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t high = kAscii ? word & kHighs : 0;
  return (below_space | high | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) !=
         0;
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The last eight bytes of `s` as one word to test, read as overlapping loads so that a short
// text costs no loop: some bytes are tested twice, and a text shorter than a word is filled
// with blanks, which are plain.
std::uint64_t tail_word(std::string_view s) {
  const char* at = s.data();
  if (s.size() >= 8) return load_word(at + s.size() - 8);
  const std::size_t n = s.size();
  if (n >= 4) {
    std::uint32_t head = 0;
    std::uint32_t last = 0;
    std::memcpy(&head, at, sizeof head);
    std::memcpy(&last, at + n - 4, sizeof last);
    return head | std::uint64_t{last} << 32;
  }
  if (n == 0) return kOnes * ' ';
  // One to three bytes: the first, the middle and the last cover them.
  const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
  return (kOnes * ' ' & ~std::uint64_t{0xFFFFFF}) | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

// The length of the run at the start of `s` with no byte that needs_escape (nor, with `kAscii`,
// one beyond ASCII). Texts are mostly such runs, so they are tested eight bytes at a time.
template <bool kAscii>
std::size_t plain_run(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    if (any_special<kAscii>(load_word(s.data() + i))) break;
  }
  if (i + 8 > s.size() && !any_special<kAscii>(tail_word(s))) return s.size();
  const auto plain = [](unsigned char c) { return !needs_escape(c) && (!kAscii || c < 0x80); };
  while (i < s.size() && plain(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// How a string literal writes a byte: itself, or for one that needs_escape its escape, padded to
// six bytes so that every byte is copied alike.
struct Escape {
  std::array<char, 6> text{};
  std::uint8_t size = 1;
};

constexpr std::array<Escape, 256> kEscapes = [] {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<Escape, 256> escapes{};
  for (std::size_t c = 0; c < escapes.size(); ++c) {
    if (c < 0x20) {
      escapes[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]}, 6};
    } else {
      escapes[c].text[0] = static_cast<char>(c);
    }
  }
  const std::pair<char, char> shorts[] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                          {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};
  for (const auto& [c, letter] : shorts)
    escapes[static_cast<unsigned char>(c)] = {{'\\', letter}, 2};
  return escapes;
}();

// Writes the byte as a string literal holds it, at `at` with six bytes of room; its length.
std::size_t put_byte(char* at, char c) {
  const Escape& escape = kEscapes[static_cast<unsigned char>(c)];
  std::memcpy(at, escape.text.data(), escape.text.size());
  return escape.size;
}

// Writes at the end of a string through a pointer: room is made ahead, for a token or a run of
// text at a time, and the string is only cut to the written length by the caller. Appending a
// character at a time would check the room and end the string anew for every byte.
class Out {
 public:
  // Writes from `at` on; what the string holds after it may be overwritten.
  Out(std::string& text, std::size_t at) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }

  // Where the next `n` bytes go; `advance` then takes those written.
  char* room(std::size_t n) {
    if (text_.size() - at_ < n) grow(n);
    return text_.data() + at_;
  }
  void advance(std::size_t n) { at_ += n; }

  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  void put(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    at_ += bytes.size();
  }

 private:
  // Out of line, so that the writes that fit stay small enough to be inlined. The string fills
  // the room it grows by with zeros, while its memory still doubles as it must: growing by a
  // quarter fills half as many bytes as doubling for a long text, and costs a few more calls.
  [[gnu::noinline]] void grow(std::size_t n) {
    text_.resize(std::max(at_ + n, text_.size() + text_.size() / 4 + 64));
  }

  std::string& text_;
  std::size_t at_;
};

// `append_escaped`'s text, then `close` and `after` where they are not 0 (the closing quote, and
// the colon after a key).
void put_escaped(Out& out, std::string_view s, char close, char after) {
  constexpr std::size_t kWord = 8;
  constexpr std::size_t kLongest = kWord * 6;
  const char* p = s.data();
  const char* const end = p + s.size();
  // A word at a time: one with nothing to escape is copied whole, any other byte by byte. Room is
  // made for the longest a word can become.
  for (; end - p >= static_cast<std::ptrdiff_t>(kWord); p += kWord) {
    char* at = out.room(kLongest);
    const std::uint64_t word = load_word(p);
    if (!any_special<false>(word)) {
      std::memcpy(at, &word, kWord);
      out.advance(kWord);
      continue;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < kWord; ++i) n += put_byte(at + n, p[i]);
    out.advance(n);
  }
  // The last bytes, the closing quote and what follows it.
  char* at = out.room(kLongest + 2);
  std::size_t n = 0;
  for (; p != end; ++p) n += put_byte(at + n, *p);
  if (close != 0) at[n++] = close;
  if (after != 0) at[n++] = after;
  out.advance(n);
}

// `append_quoted`'s text, followed by `after` when it is not 0 (the colon after a key).
void put_quoted(Out& out, std::string_view s, char after = 0) {
  out.put('"');
  put_escaped(out, s, '"', after);
}

void put_object(Out& out, const object& o);
void put_value(Out& out, const value& v);

void put_list(Out& out, std::span<const value> items) {
  out.put('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.put(',');
    put_value(out, items[i]);
  }
  out.put(']');
}

void put_value(Out& out, const value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      out.put("null");
      break;
    case boost::json::kind::bool_:
      out.put(v.get_bool() ? std::string_view("true") : std::string_view("false"));
      break;
    case boost::json::kind::int64: {
      char buf[24];
      out.put(integer_text(v.get_int64(), buf));
      break;
    }
    case boost::json::kind::uint64: {
      char buf[24];
      out.put(integer_text(v.get_uint64(), buf));
      break;
    }
    case boost::json::kind::double_: {
      char buf[32];
      const DoubleText text = double_text(v.get_double(), buf);
      out.put(text.digits);
      out.put(text.suffix);
      break;
    }
    case boost::json::kind::string:
      put_quoted(out, v.get_string());
      break;
    case boost::json::kind::array: {
      const array& items = v.get_array();
      put_list(out, std::span(items.data(), items.size()));
      break;
    }
    case boost::json::kind::object:
      put_object(out, v.get_object());
      break;
  }
}

// An object whose members' values `put_member_value` writes.
template <class PutMemberValue>
void put_object_with(Out& out, const object& o, PutMemberValue put_member_value) {
  out.put('{');
  bool first = true;
  for (const auto& member : o) {
    if (!first) out.put(',');
    first = false;
    put_quoted(out, member.key(), ':');
    put_member_value(member.value());
  }
  out.put('}');
}

void put_object(Out& out, const object& o) {
  put_object_with(out, o, [&out](const value& v) { put_value(out, v); });
}

}  // namespace

namespace {

// What each byte adds to a string literal beyond itself: the rest of its escape.
constexpr std::array<std::uint8_t, 256> kEscapeExtra = [] {
  std::array<std::uint8_t, 256> extra{};
  for (std::size_t c = 0; c < extra.size(); ++c) {
    extra[c] = static_cast<std::uint8_t>(kEscapes[c].size - 1);
  }
  return extra;
}();

// Texts this short, such as most keys, are summed a byte at a time: testing them a word at a
// time costs more in setting up than it saves.
constexpr std::size_t kShortText = 16;

// Whether any byte of a text longer than sixteen bytes needs_escape. Most texts have none: the
// bytes are tested a word at a time, the last load overlapping the one before so that no text
// costs a loop over its tail bytes.
bool any_escape_in_long(std::string_view s) {
  const char* at = s.data();
  const std::size_t n = s.size();
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (any_special<false>(load_word(at + i))) return true;
  }
  return any_special<false>(load_word(at + n - 8));
}

}  // namespace

namespace {

// Whether a text of at most sixteen bytes holds a byte that needs_escape; one of more than eight
// bytes is tested as two words that may overlap.
[[gnu::always_inline]] inline bool any_escape_in_short(std::string_view s) {
  if (s.size() <= 8) return any_special<false>(tail_word(s));
  return any_special<false>(load_word(s.data())) ||
         any_special<false>(load_word(s.data() + s.size() - 8));
}

// quoted_size of a text with at least one byte to escape.
[[gnu::noinline]] std::size_t escaped_quoted_size(std::string_view s) {
  std::size_t size = s.size() + 2;
  while (true) {
    const std::size_t plain = plain_run<false>(s);
    if (plain == s.size()) return size;
    size += kEscapeExtra[static_cast<unsigned char>(s[plain])];
    s.remove_prefix(plain + 1);
  }
}

// quoted_size, inline where a record's members are sized: a call for each key and text cost more
// than the test of most, which have nothing to escape.
[[gnu::always_inline]] inline std::size_t inline_quoted_size(std::string_view s) {
  const std::size_t size = s.size() + 2;
  // A text of up to sixteen bytes, such as most keys, is tested at once, without a loop: summed a
  // byte at a time, keys cost a loop whose length changes from one key to the next.
  const bool escapes = s.size() <= 16 ? any_escape_in_short(s) : any_escape_in_long(s);
  if (!escapes) [[likely]]
    return size;
  return escaped_quoted_size(s);
}

}  // namespace

std::size_t quoted_size(std::string_view s) {
  return inline_quoted_size(s);
}

std::size_t quoted_chars(std::string_view s) {
  if (s.size() <= kShortText) {
    std::size_t size = s.size() + 2;
    unsigned char any = 0;
    for (const char c : s) {
      size += kEscapeExtra[static_cast<unsigned char>(c)];
      any |= static_cast<unsigned char>(c);
    }
    if (any < 0x80) return size;
  } else if (plain_run<true>(s) == s.size()) {
    return s.size() + 2;
  }
  // Escapes are ASCII, as are the quotes, so they add as many characters as bytes; and a
  // character's bytes never hold an ASCII byte, so the text's own characters count alike
  // within the literal.
  return quoted_size(s) - s.size() + text::count_chars(s);
}

void append_quoted(std::string& out, std::string_view s) {
  Out to(out, out.size());
  // Room for the text of `s` when it needs no escape, made up front: growing as a whole text is
  // written would double the string each time a quote is appended to a long one.
  out.resize(out.size() + s.size() + 64);
  put_quoted(to, s);
  out.resize(to.at());
}

void append_escaped(std::string& out, std::string_view s) {
  Out to(out, out.size());
  out.resize(out.size() + s.size() + 64);
  put_escaped(to, s, 0, 0);
  out.resize(to.at());
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

void write_to(std::string& out, const value& v) {
  Out to(out, out.size());
  put_value(to, v);
  out.resize(to.at());
}

void write_to(std::string& out, const object& o) {
  Out to(out, out.size());
  put_object(to, o);
  out.resize(to.at());
}

void write_to(std::string& out, const object& o, const array& list,
              std::span<const std::string_view> item_texts) {
  Out to(out, out.size());
  put_object_with(to, o, [&](const value& v) {
    if (v.if_array() != &list) return put_value(to, v);
    to.put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) to.put(',');
      if (i < item_texts.size() && !item_texts[i].empty()) {
        to.put(item_texts[i]);
      } else {
        put_value(to, list[i]);
      }
    }
    to.put(']');
  });
  out.resize(to.at());
}

void write_list_to(std::string& out, std::span<const value> items) {
  Out to(out, out.size());
  put_list(to, items);
  out.resize(to.at());
}

namespace {

// Inline where it is called: a block holds a dozen whole numbers, each sized in a few steps.
[[gnu::always_inline]] inline std::size_t int64_size(std::int64_t i) {
  const auto magnitude = static_cast<std::uint64_t>(i);
  return i < 0 ? integer_size(std::uint64_t{0} - magnitude, true) : integer_size(magnitude, false);
}

}  // namespace

std::size_t written_size(const value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return quoted_size(v.get_string());
    case boost::json::kind::array: {
      const array& items = v.get_array();
      std::size_t items_size = 0;
      for (const value& item : items) items_size += written_size(item);
      return array_written_size(items.size(), items_size);
    }
    case boost::json::kind::object:
      return written_size(v.get_object());
    case boost::json::kind::null:
      return 4;
    case boost::json::kind::bool_:
      return v.get_bool() ? 4 : 5;
    case boost::json::kind::int64:
      return int64_size(v.get_int64());
    case boost::json::kind::uint64:
      return integer_size(v.get_uint64(), false);
    case boost::json::kind::double_: {
      char buf[32];
      const DoubleText text = double_text(v.get_double(), buf);
      return text.digits.size() + text.suffix.size();
    }
  }
  return 0;
}

std::size_t written_chars(const value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return quoted_chars(v.get_string());
    case boost::json::kind::array: {
      const array& items = v.get_array();
      std::size_t items_chars = 0;
      for (const value& item : items) items_chars += written_chars(item);
      return array_written_size(items.size(), items_chars);
    }
    case boost::json::kind::object:
      return written_chars(v.get_object());
    default:
      // Every other token is ASCII.
      return written_size(v);
  }
}

std::size_t written_chars(const object& o) {
  std::size_t chars = 2 + (o.empty() ? 0 : o.size() - 1);
  for (const auto& member : o) {
    chars += quoted_chars(member.key()) + 1 + written_chars(member.value());
  }
  return chars;
}

std::size_t array_written_size(std::size_t count, std::size_t items_size) {
  return 2 + items_size + (count == 0 ? 0 : count - 1);
}

namespace {

// The size of a record, sized at once when it is a reference ({"id":N}), as most records within
// a block are: its references, its parent, its page.
std::size_t record_size(const object& o) {
  if (o.size() == 1) {
    const auto& only = *o.begin();
    const std::string_view key = only.key();
    if (key.size() == 2 && key[0] == 'i' && key[1] == 'd' && only.value().is_int64()) {
      return 7 + int64_size(only.value().get_int64());
    }
  }
  return written_size(o);
}

}  // namespace

std::size_t written_size(const object& o) {
  std::size_t size = 2 + (o.empty() ? 0 : o.size() - 1);
  for (const auto& member : o) {
    size += inline_quoted_size(member.key()) + 1;
    // Most members hold a text, a whole number or a record, summed here without a call for each
    // but the record's.
    const value& v = member.value();
    switch (v.kind()) {
      case boost::json::kind::string:
        size += inline_quoted_size(v.get_string());
        break;
      case boost::json::kind::int64:
        size += int64_size(v.get_int64());
        break;
      case boost::json::kind::object:
        size += record_size(v.get_object());
        break;
      case boost::json::kind::array: {
        // Lists of references, such as a block's, are sized here too.
        const array& items = v.get_array();
        std::size_t items_size = 0;
        for (const value& item : items) {
          const object* record = item.if_object();
          items_size += record != nullptr ? record_size(*record) : written_size(item);
        }
        size += array_written_size(items.size(), items_size);
        break;
      }
      default:
        size += written_size(v);
        break;
    }
  }
  return size;
}

std::string write(const value& v) {
  std::string out;
  write_to(out, v);
  return out;
}

std::string write(const object& o) {
  std::string out;
  write_to(out, o);
  return out;
}

bool same_written(const value& a, const value& b) {
  return write(a) == write(b);
}

bool same_written(const object& a, const object& b) {
  return write(a) == write(b);
}

namespace {

// Writes `v` into a buffer reused from text to text and gives `take` the text. Answers are read on
// one thread. The buffer keeps its room from one text to the next, but not the room of a rare
// large one.
template <class Take>
auto with_written(const value& v, Take take) {
  static constexpr std::size_t kKeptRoom = 64 * 1024;
  thread_local std::string buffer;
  Out to(buffer, 0);
  put_value(to, v);
  auto taken = take(std::string_view(buffer.data(), to.at()));
  if (buffer.size() > kKeptRoom) std::string().swap(buffer);
  return taken;
}

}  // namespace

std::string_view WrittenTexts::add(const value& v) {
  return with_written(v, [this](std::string_view text) { return keep(text); });
}

std::string_view WrittenTexts::keep(std::string_view text) {
  char* at = static_cast<char*>(pieces_.cut(text.size(), 1));
  std::memcpy(at, text.data(), text.size());
  return std::string_view(at, text.size());
}

Result<value, ParseError> parse(std::string_view text, std::size_t max_depth, LoneSurrogates lone,
                                storage_ptr storage) {
  // The reader of answers that arrive in pieces, given the whole text as one: a text reads the
  // same whichever way it comes.
  json_build::ValueBuilder built;
  built.reset(std::move(storage));
  json_events::Parser parser(max_depth, built, lone);
  parser.write(text);
  auto read = parser.finish();
  if (!read.ok()) {
    ParseError error = std::move(read).error();
    if (error.message == json_events::kNumberOutOfRange) {
      error.offset = overflowing_number_offset(text);
    }
    return err(std::move(error));
  }
  return built.release();
}

std::string list_text(std::span<const std::string_view> texts) {
  std::size_t size = 2 + texts.size();
  for (const std::string_view text : texts) size += text.size();
  std::string list;
  list.reserve(size);
  list += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) list += ',';
    list += texts[i];
  }
  list += ']';
  return list;
}

array read_written(std::span<const std::string_view> texts, storage_ptr storage) {
  const std::string list = list_text(texts);
  // Such a text always reads: its nesting is that of values once read, and `write` escapes no
  // surrogate.
  return std::move(parse(list, std::numeric_limits<std::size_t>::max(), LoneSurrogates::kRefuse,
                         std::move(storage))
                       .value()
                       .get_array());
}

std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, text::count_chars(text.substr(line_start, offset - line_start)) + 1};
}

std::string_view kind_word(const value& v, const KindWords& words) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return words.null;
    case boost::json::kind::bool_:
      return words.boolean;
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return words.number;
    case boost::json::kind::string:
      return words.string;
    case boost::json::kind::array:
      return words.array;
    case boost::json::kind::object:
      return words.object;
  }
  return words.null;  // unreachable: the switch covers every kind
}

std::optional<std::int64_t> whole_number_of_other_kind(const value& v, std::uint64_t bound) {
  switch (v.kind()) {
    case boost::json::kind::int64:
      return whole_number(v, bound);
    case boost::json::kind::uint64:
      if (v.get_uint64() <= bound) return static_cast<std::int64_t>(v.get_uint64());
      return std::nullopt;
    case boost::json::kind::double_: {
      const double d = v.get_double();
      if (std::trunc(d) != d || std::fabs(d) > static_cast<double>(bound)) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace quillmap::json
