// Property filters: the "property" and "value" arguments of the block and page searches read
// into a checked filter, and the test of a page's properties against it. Keys are compared in
// one normal form (lower case, words joined by "-"), so createdAt, created_at and created-at
// name the same property; values are compared as exact texts, numbers as JavaScript writes
// them, since that is how Logseq shows them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "args.hpp"
#include "entity.hpp"
#include "errors.hpp"
#include "result.hpp"

namespace quillmap::property {

/// A property name made of ASCII letters, digits, "-" and "_", starting with a letter or
/// digit, held in its normal form.
class PropertyKey {
 public:
  /// The key, or the invalid-parameter error of `parameter` that shows the text unchanged.
  static Result<PropertyKey, errors::ToolError> parse(std::string_view text,
                                                      std::string_view parameter);

  /// The normal form, such as "created-at".
  const std::string& normalized() const { return normalized_; }

 private:
  explicit PropertyKey(std::string normalized) : normalized_(std::move(normalized)) {}
  std::string normalized_;
};

/// A "-" between a lower-case ASCII letter or digit and an upper-case ASCII letter right after
/// it, every "_" as "-", ASCII upper case lowered; other characters kept. "createdAt",
/// "created_at" and "Created-At" all give "created-at"; "myXMLParser" gives "my-xmlparser".
std::string normalize_key(std::string_view key);

/// The property filter of a call: the key and the wanted value as text.
struct PropertyFilter {
  PropertyKey key;
  std::string value;
};

/// The filter of the "property" and "value" arguments: nothing when neither is given; an
/// invalid-parameter error when only one is, or when the property is no valid key (that error
/// first). A number value is written as JavaScript writes it (1e21 as "1e+21"), a boolean as
/// "true" or "false".
Result<std::optional<PropertyFilter>, errors::ToolError> property_filter(
    const std::optional<std::string>& property, const std::optional<args::Scalar>& value);

/// Whether a property has the key (stored as its lower camel case form or as anything with the
/// same normal form) and the wanted value: a text equal to it, a number or boolean whose text is
/// equal to it, or a list holding it. Exact and case-sensitive on values.
bool has_property(std::span<const std::pair<std::string, entity::shape::PropertyValue>> properties,
                  const PropertyKey& key, std::string_view wanted);

}  // namespace quillmap::property
