#include "toon.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "js.hpp"
#include "text.hpp"

namespace quillmap::toon {
namespace {

// What is written as TOON (a page outline, a page list) nests a few levels; only a value built
// to break the writer nests this deep, and the limit keeps its recursion clear of the end of the
// stack.
constexpr std::size_t kMaxNesting = 256;

constexpr std::size_t kIndent = 2;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_primitive(const json::value& v) {
  return !v.is_array() && !v.is_object();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads as a number to a TOON reader: [+-]digits[.digits][(e|E)[+-]digits].
bool is_number_like(std::string_view s) {
  std::size_t i = 0;
  const auto sign = [&] {
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  };
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > start;
  };
  sign();
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    sign();
    if (!digits()) return false;
  }
  return i == s.size();
}

// A string is written bare unless it could read as something else: a number, a boolean or
// null, a list item ("-"), a comment ("#"), a key, a header, a quoted string, a cell boundary,
// or lose its outer blanks or a control character on the way.
bool needs_quotes(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return true;
  if (s.front() == '-' || s.front() == '#') return true;
  if (s == "true" || s == "false" || s == "null" || is_number_like(s)) return true;
  for (const char c : s) {
    switch (c) {
      case '"':
      case '\\':
      case ',':
      case ':':
      case '[':
      case ']':
      case '{':
      case '}':
        return true;
      default:
        if (static_cast<unsigned char>(c) < 0x20) return true;
    }
  }
  return false;
}

// Keys are bare when they look like identifiers (dots allowed after the first character).
bool is_bare_key(std::string_view k) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (k.empty() || !(letter(k.front()) || k.front() == '_')) return false;
  for (const char c : k.substr(1)) {
    if (!(letter(c) || is_digit(c) || c == '_' || c == '.')) return false;
  }
  return true;
}

// One column of a table: a key whose cells are primitives, or, when every row holds an object
// of one shape under the key, the group of that object's columns (never empty).
struct Column {
  std::string_view key;
  std::vector<Column> group;
};

// The columns shared by all rows, in the first row's key order: every row has the same keys,
// each key holding primitives in all rows or objects of one shape in all rows. None when the
// rows do not make a table.
std::optional<std::vector<Column>> columns_of(std::span<const json::object* const> rows) {
  const json::object& first = *rows.front();
  if (first.empty()) return std::nullopt;
  for (const json::object* row : rows) {
    if (row->size() != first.size()) return std::nullopt;
  }
  std::vector<Column> columns;
  columns.reserve(first.size());
  std::vector<const json::object*> nested;
  for (const auto& member : first) {
    Column column{member.key(), {}};
    const bool primitive = is_primitive(member.value());
    if (!primitive && !member.value().is_object()) return std::nullopt;
    nested.clear();
    for (const json::object* row : rows) {
      const auto found = row->find(member.key());
      if (found == row->end()) return std::nullopt;
      if (primitive) {
        if (!is_primitive(found->value())) return std::nullopt;
      } else {
        if (!found->value().is_object()) return std::nullopt;
        nested.push_back(&found->value().get_object());
      }
    }
    if (!primitive) {
      auto group = columns_of(nested);
      if (!group) return std::nullopt;
      column.group = std::move(*group);
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

// The columns of an array whose elements are all objects making a table.
std::optional<std::vector<Column>> table_columns(const json::array& items) {
  std::vector<const json::object*> rows;
  rows.reserve(items.size());
  for (const json::value& item : items) {
    if (!item.is_object()) return std::nullopt;
    rows.push_back(&item.get_object());
  }
  return columns_of(rows);
}

// The columns of an object of two or more members whose values are objects making a table
// (one member alone reads better as a plain nested object).
std::optional<std::vector<Column>> keyed_columns(const json::object& object) {
  if (object.size() < 2) return std::nullopt;
  std::vector<const json::object*> rows;
  rows.reserve(object.size());
  for (const auto& member : object) {
    if (!member.value().is_object()) return std::nullopt;
    rows.push_back(&member.value().get_object());
  }
  return columns_of(rows);
}

bool all_primitive(const json::array& items) {
  for (const json::value& item : items) {
    if (!is_primitive(item)) return false;
  }
  return true;
}

// Whether every text is well-formed UTF-8 and nothing nests deeper than kMaxNesting.
bool encodable(const json::value& v, std::size_t depth) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return text::is_valid_utf8(v.get_string());
    case boost::json::kind::array:
      if (depth == kMaxNesting) return false;
      for (const json::value& item : v.get_array()) {
        if (!encodable(item, depth + 1)) return false;
      }
      return true;
    case boost::json::kind::object:
      if (depth == kMaxNesting) return false;
      for (const auto& member : v.get_object()) {
        if (!text::is_valid_utf8(member.key()) || !encodable(member.value(), depth + 1)) {
          return false;
        }
      }
      return true;
    case boost::json::kind::null:
    case boost::json::kind::bool_:
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return true;
  }
  return false;
}

class Writer {
 public:
  std::string take() && { return std::move(out_); }

  void root(const json::value& v) {
    if (v.is_array()) {
      if (v.get_array().empty()) {
        out_ += "[]";
        return;
      }
      new_line(0);
      array(v.get_array(), 1);
    } else if (v.is_object()) {
      const json::object& object = v.get_object();
      if (auto columns = keyed_columns(object)) {
        new_line(0);
        keyed_table(object, *columns, 1);
      } else {
        fields(object, 0);
      }
    } else if (v.is_string() && v.get_string().starts_with(kByteOrderMark)) {
      // A reader drops a byte order mark that opens the text, so a text that starts with one
      // must not stand bare at the very start.
      quoted(v.get_string());
    } else {
      primitive(v);
    }
  }

 private:
  void new_line(std::size_t depth) {
    if (any_line_) out_ += '\n';
    any_line_ = true;
    out_.append(depth * kIndent, ' ');
  }

  void string(std::string_view s) {
    if (needs_quotes(s)) {
      quoted(s);
    } else {
      out_ += s;
    }
  }

  void key(std::string_view k) {
    if (is_bare_key(k)) {
      out_ += k;
    } else {
      quoted(k);
    }
  }

  // Quoted with the JSON escapes a TOON reader takes back: \" \\ \n \r \t, other control
  // characters as \u00xx.
  void quoted(std::string_view s) {
    out_ += '"';
    for (const char c : s) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += kHex[(c >> 4) & 0xf];
            out_ += kHex[c & 0xf];
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }

  template <class Integer>
  void integer(Integer n) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, res.ptr);
  }

  void primitive(const json::value& v) {
    switch (v.kind()) {
      case boost::json::kind::null:
        out_ += "null";
        return;
      case boost::json::kind::bool_:
        out_ += v.get_bool() ? "true" : "false";
        return;
      case boost::json::kind::int64:
        integer(v.get_int64());
        return;
      case boost::json::kind::uint64:
        integer(v.get_uint64());
        return;
      case boost::json::kind::double_:
        // Written as JavaScript writes numbers, the form TOON readers expect; JSON values hold
        // no infinities or NaN, and one built by hand reads as null.
        out_ += std::isfinite(v.get_double()) ? js::number_to_string(v.get_double()) : "null";
        return;
      case boost::json::kind::string:
        string(v.get_string());
        return;
      case boost::json::kind::array:
      case boost::json::kind::object:
        return;
    }
  }

  // The members of an object, one line each at `depth`.
  void fields(const json::object& object, std::size_t depth) {
    for (const auto& member : object) {
      new_line(depth);
      field(member.key(), member.value(), depth + 1);
    }
  }

  // One member, on a line already started; what it holds goes at `child_depth`.
  void field(std::string_view k, const json::value& v, std::size_t child_depth) {
    key(k);
    if (v.is_array()) {
      if (v.get_array().empty()) {
        out_ += ": []";
      } else {
        array(v.get_array(), child_depth);
      }
    } else if (v.is_object()) {
      const json::object& object = v.get_object();
      if (auto columns = keyed_columns(object)) {
        keyed_table(object, *columns, child_depth);
      } else {
        out_ += ':';
        fields(object, child_depth);
      }
    } else {
      out_ += ": ";
      primitive(v);
    }
  }

  // A non-empty array after its key (if any): inline, as a table, or as list items.
  void array(const json::array& items, std::size_t child_depth) {
    length(items.size());
    if (all_primitive(items)) {
      out_ += ": ";
      inline_items(items);
    } else if (auto columns = table_columns(items)) {
      header(*columns);
      for (const json::value& item : items) {
        new_line(child_depth);
        cells(item.get_object(), *columns);
      }
    } else {
      out_ += ':';
      for (const json::value& item : items) list_item(item, child_depth);
    }
  }

  void keyed_table(const json::object& object, const std::vector<Column>& columns,
                   std::size_t child_depth) {
    out_ += '[';
    integer(object.size());
    out_ += ":]";
    header(columns);
    for (const auto& member : object) {
      new_line(child_depth);
      key(member.key());
      out_ += ": ";
      cells(member.value().get_object(), columns);
    }
  }

  void length(std::size_t n) {
    out_ += '[';
    integer(n);
    out_ += ']';
  }

  void inline_items(const json::array& items) {
    bool first = true;
    for (const json::value& item : items) {
      if (!first) out_ += ',';
      first = false;
      primitive(item);
    }
  }

  // "{a,b{x,y}}:" after the length.
  void header(const std::vector<Column>& columns) {
    column_names(columns);
    out_ += ':';
  }

  void column_names(const std::vector<Column>& columns) {
    out_ += '{';
    bool first = true;
    for (const Column& column : columns) {
      if (!first) out_ += ',';
      first = false;
      key(column.key);
      if (!column.group.empty()) column_names(column.group);
    }
    out_ += '}';
  }

  void cells(const json::object& row, const std::vector<Column>& columns) {
    bool first = true;
    cells(row, columns, first);
  }

  void cells(const json::object& row, const std::vector<Column>& columns, bool& first) {
    for (const Column& column : columns) {
      const json::value& cell = row.find(column.key)->value();
      if (column.group.empty()) {
        if (!first) out_ += ',';
        first = false;
        primitive(cell);
      } else {
        cells(cell.get_object(), column.group, first);
      }
    }
  }

  // One "- " item of a list at `depth`. An object's first member shares the item's line and
  // its other members line up under it; an array inside a list is never a table.
  void list_item(const json::value& v, std::size_t depth) {
    new_line(depth);
    if (v.is_array()) {
      const json::array& items = v.get_array();
      out_ += "- ";
      length(items.size());
      if (items.empty()) {
        out_ += ':';
      } else if (all_primitive(items)) {
        out_ += ": ";
        inline_items(items);
      } else {
        out_ += ':';
        for (const json::value& item : items) list_item(item, depth + 1);
      }
    } else if (v.is_object()) {
      const json::object& object = v.get_object();
      if (object.empty()) {
        out_ += '-';
        return;
      }
      out_ += "- ";
      bool first = true;
      for (const auto& member : object) {
        if (!first) new_line(depth + 1);
        first = false;
        field(member.key(), member.value(), depth + 2);
      }
    } else {
      out_ += "- ";
      primitive(v);
    }
  }

  std::string out_;
  bool any_line_ = false;
};

}  // namespace

Result<std::string, errors::ToolError> encode(const json::value& value) {
  if (!encodable(value, 0)) {
    return err(
        errors::ToolError(errors::ToolError::Message{"Failed to encode the result as TOON"}));
  }
  Writer writer;
  writer.root(value);
  return std::move(writer).take();
}

}  // namespace quillmap::toon
