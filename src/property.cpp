/*
 * Turns the raw "property" and "value" arguments into a checked filter and tests a page's
 * properties against it. Both sides of a comparison are reduced to text: keys through
 * `normalize_key`, numbers through the same JavaScript formatting whether they come from the call
 * or from the page. `property_filter` builds the filter, and `has_property` takes its key and
 * value separately and scans the list. A `PropertyKey` can only be made by `parse`, so the scan
 * relies on its key being valid and normalised.
 */
#include "property.hpp"

#include <variant>

#include "js.hpp"

namespace quillmap::property {
namespace {

// Plain range tests do not depend on the locale, and they reject every byte of a multi-byte UTF-8
// character.
bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
  return is_ascii_lower(c) || is_ascii_upper(c) || is_ascii_digit(c);
}

errors::ToolError invalid(std::string parameter, std::string problem, std::string expected,
                          std::string example) {
  return errors::ToolError::InvalidParameter{std::move(parameter), std::move(problem),
                                             std::move(expected), std::move(example)};
}

// "created-at" as Logseq's editor API spells the key: "createdAt".
std::string lower_camel_case(std::string_view normalized) {
  std::string out;
  out.reserve(normalized.size());
  bool first_piece = true;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    std::size_t end = normalized.find('-', start);
    if (end == std::string_view::npos) end = normalized.size();
    std::string_view piece = normalized.substr(start, end - start);
    // Only a lower-case letter changes at the start of a later piece; a digit stays, so "x-2nd"
    // gives "x2nd". Empty pieces vanish, so "a--b" gives "aB".
    if (!first_piece && !piece.empty() && is_ascii_lower(piece.front())) {
      out += static_cast<char>(piece.front() - 'a' + 'A');
      piece.remove_prefix(1);
    }
    out += piece;
    first_piece = false;
    start = end + 1;
  }
  return out;
}

std::string scalar_text(const args::Scalar& value) {
  struct Visitor {
    std::string operator()(const args::Scalar::Text& v) const { return v.text; }
    std::string operator()(const args::Scalar::Number& v) const {
      return js::number_to_string(v.number);
    }
    std::string operator()(const args::Scalar::Flag& v) const { return v.flag ? "true" : "false"; }
  };
  return std::visit(Visitor{}, value.kind);
}

// Compares by text, so a stored number 1 matches "1" but not "1.0". A list matches when one whole
// item is equal, and `Other` values never match.
bool value_matches(const entity::shape::PropertyValue& value, std::string_view wanted) {
  using V = entity::shape::PropertyValue;
  struct Visitor {
    std::string_view wanted;
    bool operator()(const V::Text& v) const { return v.text == wanted; }
    bool operator()(const V::Number& v) const { return js::number_to_string(v.number) == wanted; }
    bool operator()(const V::Bool& v) const { return (v.value ? "true" : "false") == wanted; }
    bool operator()(const V::Texts& v) const {
      for (const std::string& item : v.texts) {
        if (item == wanted) return true;
      }
      return false;
    }
    bool operator()(const V::Other&) const { return false; }
  };
  return std::visit(Visitor{wanted}, value.kind);
}

}  // namespace

Result<PropertyKey, errors::ToolError> PropertyKey::parse(std::string_view text,
                                                          std::string_view parameter) {
  // The emptiness test comes first because `front()` on an empty view is undefined.
  bool valid = !text.empty() && is_ascii_alnum(text.front());
  for (const char c : text) valid = valid && (is_ascii_alnum(c) || c == '-' || c == '_');
  if (!valid) {
    return err(invalid(std::string(parameter), std::string(text),
                       "a property name made of letters, digits, \"-\" and \"_\", starting with "
                       "a letter or digit",
                       "status"));
  }
  return PropertyKey(normalize_key(text));
}

std::string normalize_key(std::string_view key) {
  std::string out;
  // Two dashes are never inserted before neighbouring characters, so at most half the length is
  // added: "aBaB" (4) becomes "a-ba-b" (6).
  out.reserve(key.size() + key.size() / 2);
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    // Looks at the input rather than the output, so in "Created_At" the "A" follows "_" and gets
    // no second dash.
    if (i > 0 && is_ascii_upper(c) && (is_ascii_lower(key[i - 1]) || is_ascii_digit(key[i - 1]))) {
      out += '-';
    }
    if (c == '_') {
      out += '-';
    } else if (is_ascii_upper(c)) {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::optional<PropertyFilter>, errors::ToolError> property_filter(
    const std::optional<std::string>& property, const std::optional<args::Scalar>& value) {
  // An empty string still counts as given: it goes on to `parse` and is refused there as a bad
  // name.
  if (!property) {
    if (!value) return std::optional<PropertyFilter>();
    return err(invalid("property", "missing",
                       "the property to match value against (property and value go together)",
                       "property: \"status\""));
  }
  QM_TRY(PropertyKey key, PropertyKey::parse(*property, "property"));
  if (!value) {
    return err(invalid("value", "missing", "the value to match (property and value go together)",
                       "value: \"active\""));
  }
  return std::optional(PropertyFilter{std::move(key), scalar_text(*value)});
}

bool has_property(std::span<const std::pair<std::string, entity::shape::PropertyValue>> properties,
                  const PropertyKey& key, std::string_view wanted) {
  const std::string camel = lower_camel_case(key.normalized());
  for (const auto& [name, value] : properties) {
    // Both tests are needed because camel case loses word breaks: the key "a-b-c" is stored as
    // "aBC", which normalises to "a-bc" and is found only through the camel form.
    const bool key_matches = name == camel || normalize_key(name) == key.normalized();
    // A matching key with another value does not end the scan, since a second spelling of the same
    // key may hold the wanted one.
    if (key_matches && value_matches(value, wanted)) return true;
  }
  return false;
}

}  // namespace quillmap::property
