#include "json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>

#include "json_stream.hpp"
#include "text.hpp"

namespace quillmap::json {
namespace {

void write_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";  // JSON has no such number; the reader never produces one
    return;
  }
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  const std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  out += digits;
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <class Int>
void write_integer(std::string& out, Int i) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, res.ptr);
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

}  // namespace

std::size_t quoted_size(std::string_view s) {
  // What each byte adds to the literal beyond itself: one table lookup per byte, no branch.
  static const auto kExtra = [] {
    std::array<std::uint8_t, 256> extra{};
    for (std::size_t c = 0; c < extra.size(); ++c) {
      const auto byte = static_cast<unsigned char>(c);
      if (needs_escape(byte)) extra[c] = static_cast<std::uint8_t>(escape_of(byte).size() - 1);
    }
    return extra;
  }();
  std::size_t size = s.size() + 2;
  for (const char c : s) size += kExtra[static_cast<unsigned char>(c)];
  return size;
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the pending run of characters copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    out += escape_of(c);
  }
  out.append(s.substr(run));
  out += '"';
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

void write_to(std::string& out, const value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      out += "null";
      break;
    case boost::json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      break;
    case boost::json::kind::int64:
      write_integer(out, v.get_int64());
      break;
    case boost::json::kind::uint64:
      write_integer(out, v.get_uint64());
      break;
    case boost::json::kind::double_:
      write_double(out, v.get_double());
      break;
    case boost::json::kind::string:
      append_quoted(out, v.get_string());
      break;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const value& item : v.get_array()) {
        if (!first) out += ',';
        first = false;
        write_to(out, item);
      }
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& member : v.get_object()) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, member.key());
        out += ':';
        write_to(out, member.value());
      }
      out += '}';
      break;
    }
  }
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
    case boost::json::kind::bool_:
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: {
      // Scalars are short: written, they cost no more than being counted.
      std::string out;
      write_to(out, v);
      return out.size();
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
