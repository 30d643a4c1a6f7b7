#include "json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <boost/json/parser.hpp>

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

bool holds_non_finite(const value& v) {
  switch (v.kind()) {
    case boost::json::kind::double_: return !std::isfinite(v.get_double());
    case boost::json::kind::array:
      for (const value& item : v.get_array()) {
        if (holds_non_finite(item)) return true;
      }
      return false;
    case boost::json::kind::object:
      for (const auto& member : v.get_object()) {
        if (holds_non_finite(member.value())) return true;
      }
      return false;
    default: return false;
  }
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

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending run of characters copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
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
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: write_integer(out, v.get_int64()); break;
    case boost::json::kind::uint64: write_integer(out, v.get_uint64()); break;
    case boost::json::kind::double_: write_double(out, v.get_double()); break;
    case boost::json::kind::string: append_quoted(out, v.get_string()); break;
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

std::string write(const value& v) {
  std::string out;
  write_to(out, v);
  return out;
}

Result<value, ParseError> parse(std::string_view text, std::size_t max_depth) {
  boost::json::parse_options options;
  options.max_depth = max_depth;
  boost::json::parser p({}, options);
  boost::system::error_code ec;
  const std::size_t consumed = p.write_some(text.data(), text.size(), ec);
  if (ec) return err(ParseError{ec.message(), consumed});
  // write_some stops after the value; what follows may only be white space.
  const std::size_t rest = text.find_first_not_of(" \t\n\r", consumed);
  if (rest != std::string_view::npos) return err(ParseError{"trailing characters", rest});
  value parsed = p.release();
  // The parser reads a number beyond the double range as infinity, which no JSON text can hold
  // and the writer could only turn into null: such a text is refused instead.
  if (holds_non_finite(parsed)) {
    return err(ParseError{"number out of range", overflowing_number_offset(text)});
  }
  return parsed;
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
