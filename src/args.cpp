/*
 * Reads a call's JSON arguments field by field, checks each value against the limits in its
 * schema, and turns a refusal into an ArgError that names the field and shows what was received.
 * Fields::next_field moves to the next declared name that has a value, and one of the next_
 * readers then takes that value, once. The plain readers know nothing of the field, so their
 * errors pass through placed(), which adds its name and value. Kind and Limits both read a
 * property's schema: Limits bounds the values, while Kind supplies wording and an example for
 * messages.
 */
#include "args.hpp"

#include <cassert>
#include <cmath>
#include <limits>

#include "text.hpp"

namespace quillmap::args {
namespace {

// 2^53 − 1. Arguments are read as 64-bit floats, and 2^53 + 1 reads as the same float as 2^53,
// so 2^53 is the first value that may not be the number the call wrote.
constexpr std::uint64_t kMostWhole = json::kExactIntegerBound - 1;
constexpr const char* kDayExpected = "Date in YYYYMMDD format (8 digits, valid year/month/day)";
constexpr const char* kListExample = "[\"...\"]";

// The fields left empty here are the place of the error, which ArgError::at fills in later; the
// Problem holds only what was expected.
ArgError refused(std::string expected, std::optional<std::string> example = std::nullopt,
                 std::optional<std::string> shown = std::nullopt) {
  return ArgError{
      {},
      {},
      {},
      Problem{Problem::Refused{std::move(expected), std::move(example), std::move(shown)}}};
}

ArgError mismatch() {
  return ArgError{{}, {}, {}, Problem{Problem::Mismatch{}}};
}

// Integers beyond 2^53 may round here. whole_number still refuses them: 9007199254740993 becomes
// 9007199254740992, which is above kMostWhole.
double as_double(const json::value& number) {
  switch (number.kind()) {
    case boost::json::kind::int64:
      return static_cast<double>(number.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(number.get_uint64());
    case boost::json::kind::double_:
      return number.get_double();
    default:
      return 0;  // callers pass numbers only
  }
}

// A bound of the schema as an unsigned integer: floats and negatives truncated toward zero and
// clamped, so a hand-written schema can never make a reader misbehave.
std::uint64_t as_bound(const json::value& number) {
  switch (number.kind()) {
    case boost::json::kind::uint64:
      return number.get_uint64();
    case boost::json::kind::int64:
      return number.get_int64() < 0 ? 0 : static_cast<std::uint64_t>(number.get_int64());
    default: {
      const double d = number.get_double();
      if (!(d > 0)) return 0;  // negative, zero or NaN
      // The literal is 2^64, the first double too large for the result type. Casting it or
      // anything larger would be undefined, so it is clamped before the cast; 3.9 passes through
      // and becomes 3.
      if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(d);
    }
  }
}

std::string count_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " item" : " items");
}

std::string join_quoted(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    json::append_quoted(out, words[i]);
  }
  return out;
}

// An absent text prints as none without quotes, which keeps it apart from the text "none".
std::string optional_debug(const std::optional<std::string>& text) {
  return text ? json::quote(*text) : std::string("none");
}

Result<bool, ArgError> read_bool(const json::value& value) {
  if (!value.is_bool()) return err(mismatch());
  return value.get_bool();
}

// Gives the index of the first word equal to the text, so the caller's span must be in the order
// of whatever the index is used for. A value that is no string and an unknown word give the same
// mismatch.
Result<std::size_t, ArgError> read_word(const json::value& value,
                                        std::span<const std::string_view> words) {
  if (value.is_string()) {
    const std::string_view given = value.get_string();
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == given) return i;
    }
  }
  return err(mismatch());
}

Result<Scalar, ArgError> read_scalar(const json::value& value) {
  if (value.is_string()) return Scalar{Scalar::Text{std::string(value.get_string())}};
  if (value.is_number()) return Scalar{Scalar::Number{as_double(value)}};
  if (value.is_bool()) return Scalar{Scalar::Flag{value.get_bool()}};
  return err(mismatch());
}

// A value of another type is a mismatch, while a number that json::whole_number does not accept is
// refused with the expected format and an example.
Result<std::int64_t, ArgError> read_day(const json::value& value) {
  if (!value.is_number()) return err(mismatch());
  const std::optional<std::int64_t> day = json::whole_number(value, kMostWhole);
  if (!day) return err(refused(kDayExpected, "20251115"));
  return *day;
}

Result<std::vector<std::string>, ArgError> read_text_list(const json::value& value,
                                                          const Limits& limits) {
  if (!value.is_array()) return err(mismatch());
  const json::array& items = value.get_array();
  // The size is checked before any element is read, so a list of the wrong length is refused for
  // its length even if its elements are also wrong.
  if (items.size() < limits.min_items) {
    return err(refused("at least " + count_text(limits.min_items), kListExample));
  }
  // An absent maximum means no limit, whereas 0 admits only an empty list. With a maximum of 3,
  // five items give "at most 3 items" as expected and "5 items" as shown.
  if (limits.max_items && items.size() > *limits.max_items) {
    return err(refused("at most " + count_text(*limits.max_items), kListExample,
                       count_text(items.size())));
  }
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const json::value& item : items) {
    if (!item.is_string()) {
      return err(refused("a list of strings, and every element is a string", kListExample));
    }
    texts.emplace_back(item.get_string());
  }
  return texts;
}

// Collects the type names a property allows. A "type" that is a string or an array wins; "anyOf"
// is looked at only without one, and only the string types of its direct options count.
std::vector<std::string> type_names(const json::object& property) {
  std::vector<std::string> names;
  const auto add = [&](const json::value& type) {
    if (type.is_string()) names.emplace_back(type.get_string());
  };
  const json::value* type = property.if_contains("type");
  if (type != nullptr && type->is_array()) {
    for (const json::value& name : type->get_array()) add(name);
  } else if (type != nullptr && type->is_string()) {
    add(*type);
  } else if (const json::value* any_of = property.if_contains("anyOf");
             any_of != nullptr && any_of->is_array()) {
    for (const json::value& option : any_of->get_array()) {
      if (const json::object* schema = option.if_object()) {
        if (const json::value* option_type = schema->if_contains("type")) add(*option_type);
      }
    }
  }
  // Null only marks the property as optional: ["integer", "null"] leaves one name, so Kind::of
  // gives Number and not Scalar.
  std::erase(names, "null");
  return names;
}

}  // namespace

std::string Problem::debug() const {
  struct Visitor {
    std::string operator()(const Mismatch&) const { return "Mismatch"; }
    std::string operator()(const Refused& r) const {
      return "Refused { expected: " + json::quote(r.expected) +
             ", example: " + optional_debug(r.example) + ", shown: " + optional_debug(r.shown) +
             " }";
    }
    std::string operator()(const Missing& m) const {
      return "Missing(" + json::quote(m.name) + ")";
    }
    std::string operator()(const Other& o) const { return "Other(" + json::quote(o.text) + ")"; }
  };
  return std::visit(Visitor{}, kind);
}

// Adds the place to an error and keeps its Problem as it is. The error is moved out into the
// result, so the object it was called on must not be used afterwards.
ArgError ArgError::at(std::string_view name, const json::value& received) && {
  shown = json::write(received);
  param = std::string(name);
  got = std::string(kind_word(received));
  return std::move(*this);
}

// Nothing was received, so there is no shown value or kind. The name is stored twice: as the
// parameter and inside the Problem, where debug() prints it.
ArgError ArgError::missing_field(std::string_view name) {
  return ArgError{
      std::nullopt, std::string(name), {}, Problem{Problem::Missing{std::string(name)}}};
}

ArgError ArgError::duplicate_field(std::string_view name) {
  return ArgError{std::nullopt,
                  std::string(name),
                  {},
                  Problem{Problem::Other{"duplicate field `" + std::string(name) + "`"}}};
}

std::string_view kind_word(const json::value& value) {
  static constexpr json::KindWords kWords{"a null",   "a boolean", "a number",
                                          "a string", "an array",  "an object"};
  return json::kind_word(value, kWords);
}

Kind Kind::of(const json::value* property) {
  const json::object* schema = property ? property->if_object() : nullptr;
  if (schema == nullptr) return Kind{};
  // An "enum" array is tested before the types, so a string property with fixed words becomes
  // OneOf and not plain text. Words that are not strings are dropped, which can leave the list
  // empty.
  if (const json::value* words = schema->if_contains("enum"); words && words->is_array()) {
    Kind kind{OneOf, {}};
    for (const json::value& word : words->get_array()) {
      if (word.is_string()) kind.words.emplace_back(word.get_string());
    }
    return kind;
  }
  const std::vector<std::string> names = type_names(*schema);
  // More than one name left means Scalar, whichever names they are. The schema from
  // scalar_schema() gives string, number and boolean, and so ends here.
  if (names.size() > 1) return Kind{Scalar, {}};
  if (names.empty()) return Kind{};
  const std::string& name = names.front();
  if (name == "array") return Kind{TextList, {}};
  if (name == "integer" || name == "number") return Kind{Number, {}};
  if (name == "boolean") return Kind{Boolean, {}};
  // A "string" type falls through to the default kind, as does any type name not tested above.
  return Kind{};
}

// For the words day and week and a `got` of "a number", the result is: one of "day", "week", not a
// number. Without `got` the last part is left out.
std::string Kind::expected(std::optional<std::string_view> got) const {
  std::string wording;
  switch (tag) {
    case Text:
      wording = "a string";
      break;
    case Number:
      wording = "a number";
      break;
    case Boolean:
      wording = "true or false";
      break;
    case Scalar:
      wording = "a string, a number or a boolean";
      break;
    case OneOf:
      wording = "one of " + join_quoted(words);
      break;
    case TextList:
      wording = "a list of strings";
      break;
  }
  if (got) wording += ", not " + std::string(*got);
  return wording;
}

std::string Kind::example() const {
  switch (tag) {
    case Text:
    case Scalar:
      return "\"...\"";
    case Number:
      return "5";
    case Boolean:
      return "true";
    case OneOf:
      // The last word serves as the example; back() on an empty list would be undefined, so that
      // case gives an empty text.
      return words.empty() ? std::string() : json::quote(words.back());
    case TextList:
      return kListExample;
  }
  return "\"...\"";  // unreachable: the switch covers every kind
}

// Missing or non-numeric bounds leave the maximums unset and the minimums at 0, so a property
// without a schema restricts nothing. A negative "minimum" such as -3 also ends up as 0, through
// as_bound.
Limits Limits::of(const json::value* property) {
  Limits limits;
  const json::object* schema = property ? property->if_object() : nullptr;
  if (schema == nullptr) return limits;
  const auto bound = [&](const char* key) -> std::optional<std::uint64_t> {
    const json::value* number = schema->if_contains(key);
    if (number == nullptr || !number->is_number()) return std::nullopt;
    return as_bound(*number);
  };
  limits.max_length = bound("maxLength");
  limits.max_items = bound("maxItems");
  limits.minimum = bound("minimum").value_or(0);
  limits.min_items = bound("minItems").value_or(0);
  return limits;
}

json::object scalar_schema() {
  return json::object{{"anyOf", json::array{json::object{{"type", "string"}},
                                            json::object{{"type", "number"}, {"format", "double"}},
                                            json::object{{"type", "boolean"}}}}};
}

const json::object* schema_properties(const json::object& schema) {
  const json::value* properties = schema.if_contains("properties");
  return properties ? properties->if_object() : nullptr;
}

Result<std::string, ArgError> bounded_text(const json::value& value, const Limits& limits) {
  if (!value.is_string()) return err(mismatch());
  const std::string_view text = value.get_string();
  // The limit counts characters as text::count_chars does, not bytes, so text outside ASCII is not
  // refused for its longer encoding.
  if (limits.max_length && text::count_chars(text) > *limits.max_length) {
    return err(refused("at most " + std::to_string(*limits.max_length) + " characters"));
  }
  return std::string(text);
}

Result<std::uint64_t, ArgError> whole_number(const json::value& value, std::uint64_t minimum) {
  if (!value.is_number()) return err(mismatch());
  const double number = as_double(value);
  // Wholeness is judged by value and not by how the number was written: 5.0 is accepted as 5, and
  // 2.5 is refused.
  if (std::trunc(number) != number) return err(refused("an integer, not a fraction", "5"));
  if (number > static_cast<double>(kMostWhole)) {
    return err(refused("at most " + std::to_string(kMostWhole)));
  }
  // The order matters: a double that is negative or too large must not reach the cast, where it
  // would be undefined. The check above removes large values, and the first half of this condition
  // removes negative ones.
  if (number < 0 || static_cast<std::uint64_t>(number) < minimum) {
    return err(refused("at least " + std::to_string(minimum), std::to_string(minimum)));
  }
  return static_cast<std::uint64_t>(number);
}

// Nothing is read yet. The arguments must outlive this object, since a pending field points at its
// value inside them.
Fields::Fields(std::span<const std::string_view> names, const json::object* arguments,
               const json::object* properties)
    : names_(names), arguments_(arguments), properties_(properties) {}

// Walks the declared names in their own order, not that of the arguments, so an argument with an
// undeclared name is not visited. A null counts as absent. A value that was not taken before the
// next call is skipped.
std::optional<std::string_view> Fields::next_field() {
  pending_.reset();
  if (arguments_ == nullptr) {
    next_ = names_.size();
    return std::nullopt;
  }
  while (next_ < names_.size()) {
    const std::string_view name = names_[next_++];
    const json::value* value = arguments_->if_contains(name);
    if (value == nullptr || value->is_null()) continue;
    const json::value* property = properties_ ? properties_->if_contains(name) : nullptr;
    // Without a schema for the field, Limits::of gets a null pointer and gives the default limits.
    pending_ = Pending{name, value, Limits::of(property)};
    return name;
  }
  return std::nullopt;
}

// Hands out the pending field and clears it, so a second read without next_field in between fails:
// by the assert where asserts are on, else with an error that has no parameter name.
Result<Fields::Pending, ArgError> Fields::take() {
  if (!pending_) {
    assert(false && "a value follows its key");
    return err(ArgError{std::nullopt, {}, {}, Problem{Problem::Other{"a value follows its key"}}});
  }
  // Copied first, because the reset destroys what pending_ holds.
  const Pending field = *pending_;
  pending_.reset();
  return field;
}

namespace {

// Passes a success through unchanged and gives an error its name and value. The readers of Fields
// that take a value end here, which lets the plain readers work without knowing the field.
template <class T>
Result<T, ArgError> placed(Result<T, ArgError> read, std::string_view name,
                           const json::value& value) {
  if (read.ok()) return read;
  return err(std::move(read.error()).at(name, value));
}

}  // namespace

Result<bool, ArgError> Fields::next_bool() {
  QM_TRY(const Pending field, take());
  return placed(read_bool(*field.value), field.name, *field.value);
}

Result<std::string, ArgError> Fields::next_text() {
  QM_TRY(const Pending field, take());
  return placed(bounded_text(*field.value, field.limits), field.name, *field.value);
}

// Only the minimum comes from the schema here; the upper bound is kMostWhole, whatever the
// property says.
Result<std::uint64_t, ArgError> Fields::next_whole_number() {
  QM_TRY(const Pending field, take());
  return placed(whole_number(*field.value, field.limits.minimum), field.name, *field.value);
}

Result<std::size_t, ArgError> Fields::next_word(std::span<const std::string_view> words) {
  QM_TRY(const Pending field, take());
  return placed(read_word(*field.value, words), field.name, *field.value);
}

// The words are built in the order of kDatePresets, so the index from next_word also picks the
// preset. Its error already carries the field's name and is not placed again.
Result<dates::DatePreset, ArgError> Fields::next_preset() {
  std::string_view words[std::size(dates::kDatePresets)];
  for (std::size_t i = 0; i < std::size(words); ++i) {
    words[i] = dates::preset_word(dates::kDatePresets[i]);
  }
  QM_TRY(const std::size_t index, next_word(words));
  return dates::kDatePresets[index];
}

Result<Scalar, ArgError> Fields::next_scalar() {
  QM_TRY(const Pending field, take());
  return placed(read_scalar(*field.value), field.name, *field.value);
}

Result<std::int64_t, ArgError> Fields::next_day() {
  QM_TRY(const Pending field, take());
  return placed(read_day(*field.value), field.name, *field.value);
}

// The item limits were read from the schema in next_field and travel with the pending field; an
// error shows the whole list, not the element that failed.
Result<std::vector<std::string>, ArgError> Fields::next_text_list() {
  QM_TRY(const Pending field, take());
  return placed(read_text_list(*field.value, field.limits), field.name, *field.value);
}

}  // namespace quillmap::args
