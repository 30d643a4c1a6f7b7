#include "json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "json_stream.hpp"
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

// Whether any of eight bytes needs_escape, tested at once: a byte below 0x20, or one that equals
// '"' or '\\' (a zero byte after the xor). Exact for the word as a whole.
bool any_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) != 0;
}

// The length of the run at the start of `s` that needs no escape. Texts are mostly such runs, so
// they are passed over eight bytes at a time.
std::size_t plain_prefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + i, sizeof word);
    if (any_needs_escape(word)) break;
  }
  while (i < s.size() && !needs_escape(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// How a string literal writes a character that needs_escape.
std::string_view escape_of(unsigned char c) {
  static const auto kControls = [] {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<std::array<char, 6>, 0x20> controls{};
    for (std::size_t i = 0; i < controls.size(); ++i) {
      controls[i] = {'\\', 'u', '0', '0', kHex[i >> 4], kHex[i & 0xF]};
    }
    return controls;
  }();
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {kControls[c].data(), kControls[c].size()};
  }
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
  // Out of line, so that the writes that fit stay small enough to be inlined.
  [[gnu::noinline]] void grow(std::size_t n) {
    text_.resize(std::max(at_ + n, 2 * text_.size() + 64));
  }

  std::string& text_;
  std::size_t at_;
};

// `append_quoted`'s text, followed by `after` when it is not 0 (the colon after a key).
void put_quoted(Out& out, std::string_view s, char after = 0) {
  out.put('"');
  while (true) {
    const std::size_t plain = plain_prefix(s);
    // The run, then the longest escape, then the closing quote and what follows it.
    char* at = out.room(plain + 8);
    std::memcpy(at, s.data(), plain);
    if (plain == s.size()) {
      at[plain] = '"';
      at[plain + 1] = after;
      out.advance(plain + (after != 0 ? 2 : 1));
      return;
    }
    const std::string_view escape = escape_of(static_cast<unsigned char>(s[plain]));
    std::memcpy(at + plain, escape.data(), escape.size());
    out.advance(plain + escape.size());
    s.remove_prefix(plain + 1);
  }
}

void put_object(Out& out, const object& o);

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
      out.put('[');
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.put(',');
        put_value(out, items[i]);
      }
      out.put(']');
      break;
    }
    case boost::json::kind::object:
      put_object(out, v.get_object());
      break;
  }
}

void put_object(Out& out, const object& o) {
  out.put('{');
  bool first = true;
  for (const auto& member : o) {
    if (!first) out.put(',');
    first = false;
    put_quoted(out, member.key(), ':');
    put_value(out, member.value());
  }
  out.put('}');
}

}  // namespace

std::size_t quoted_size(std::string_view s) {
  // What a byte that needs an escape adds to the literal beyond itself.
  static const auto kExtra = [] {
    std::array<std::uint8_t, 256> extra{};
    for (std::size_t c = 0; c < extra.size(); ++c) {
      const auto byte = static_cast<unsigned char>(c);
      if (needs_escape(byte)) extra[c] = static_cast<std::uint8_t>(escape_of(byte).size() - 1);
    }
    return extra;
  }();
  std::size_t size = s.size() + 2;
  while (true) {
    const std::size_t plain = plain_prefix(s);
    if (plain == s.size()) return size;
    size += kExtra[static_cast<unsigned char>(s[plain])];
    s.remove_prefix(plain + 1);
  }
}

void append_quoted(std::string& out, std::string_view s) {
  Out to(out, out.size());
  put_quoted(to, s);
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
    case boost::json::kind::int64: {
      char buf[24];
      return integer_text(v.get_int64(), buf).size();
    }
    case boost::json::kind::uint64: {
      char buf[24];
      return integer_text(v.get_uint64(), buf).size();
    }
    case boost::json::kind::double_: {
      char buf[32];
      const DoubleText text = double_text(v.get_double(), buf);
      return text.digits.size() + text.suffix.size();
    }
  }
  return 0;
}

std::size_t array_written_size(std::size_t count, std::size_t items_size) {
  return 2 + items_size + (count == 0 ? 0 : count - 1);
}

std::size_t written_size(const object& o) {
  std::size_t size = 2 + (o.empty() ? 0 : o.size() - 1);
  for (const auto& member : o) size += quoted_size(member.key()) + 1 + written_size(member.value());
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

WrittenTexts::WrittenTexts(WrittenTexts&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      left_(std::exchange(other.left_, 0)),
      free_(std::exchange(other.free_, nullptr)) {
  other.blocks_.clear();
}

std::string_view WrittenTexts::add(const value& v) {
  return with_written(v, [this](std::string_view text) { return keep(text); });
}

std::string_view WrittenTexts::keep(std::string_view text) {
  // Large enough that a block serves hundreds of blocks' texts; a text longer than a quarter of
  // it gets a block of its own, so that no more than a quarter of a block is ever left unused.
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  char* at = nullptr;
  if (text.size() > kBlockBytes / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    if (text.size() > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      free_ = blocks_.back().get();
      left_ = kBlockBytes;
    }
    at = free_;
    free_ += text.size();
    left_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return std::string_view(at, text.size());
}

void WrittenTexts::absorb(WrittenTexts&& other) {
  blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  other.blocks_.clear();
  other.left_ = 0;
  other.free_ = nullptr;
}

Result<value, ParseError> parse(std::string_view text, std::size_t max_depth, LoneSurrogates lone) {
  // The reader of answers that arrive in pieces, given the whole text as one: a text reads the
  // same whichever way it comes.
  json_stream::PieceParser parser(max_depth, nullptr, lone);
  parser.write(text);
  auto read = parser.finish();
  if (!read.ok()) {
    ParseError error = std::move(read).error();
    if (error.message == json_stream::kNumberOutOfRange) {
      error.offset = overflowing_number_offset(text);
    }
    return err(std::move(error));
  }
  return std::move(**read);
}

array read_written(std::span<const std::string_view> texts) {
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
  // Such a text always reads: its nesting is that of values once read, and `write` escapes no
  // surrogate.
  return std::move(parse(list, std::numeric_limits<std::size_t>::max(), LoneSurrogates::kRefuse)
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

std::optional<std::int64_t> whole_number(const value& v, std::uint64_t bound) {
  switch (v.kind()) {
    case boost::json::kind::int64: {
      const std::int64_t i = v.get_int64();
      const std::uint64_t magnitude =
          i < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
      if (magnitude <= bound) return i;
      return std::nullopt;
    }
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
