// Reading a tool call's JSON arguments into the tool's own record, guided by the tool's input
// schema: the walk over the fields the call gives, one reader per kind of field, and the error
// of one bad argument with the schema's wording of what the parameter accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "dates.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::args {

/// What is wrong with one argument.
struct Problem {
  /// The value is of the wrong JSON kind; the wording comes from the parameter's kind.
  struct Mismatch {
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
  };
  /// The value is of the right kind but not acceptable.
  struct Refused {
    std::string expected;
    std::optional<std::string> example;
    std::optional<std::string> shown;  // what to show instead of the value received
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  /// A required parameter is absent.
  struct Missing {
    std::string name;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Other {
    std::string text;
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<Mismatch, Refused, Missing, Other> kind;

  /// `Mismatch`, `Refused { expected: "...", example: "...", shown: none }`, `Missing("name")`,
  /// `Other("text")`.
  std::string debug() const;

  friend bool operator==(const Problem&, const Problem&) = default;
};

/// One bad argument. A value reader makes it with only `problem`; `at` places it.
struct ArgError {
  std::optional<std::string> shown;  // the received value as compact JSON; none when no value
  std::string param;
  std::string got;  // the kind word of the received value
  Problem problem;

  /// The error placed at a parameter: `shown` and `got` from the received value.
  ArgError at(std::string_view param, const json::value& received) &&;

  /// A required field the walk never offered.
  static ArgError missing_field(std::string_view name);
  /// "duplicate field `name`"; the walk offers each field once, so its records never meet it.
  static ArgError duplicate_field(std::string_view name);

  friend bool operator==(const ArgError&, const ArgError&) = default;
};

/// "a null", "a boolean", "a number", "a string", "an array" or "an object".
std::string_view kind_word(const json::value& value);

/// The kind of value a parameter accepts, read from its property schema.
struct Kind {
  enum Tag { Text, Number, Boolean, Scalar, OneOf, TextList };
  Tag tag = Text;
  std::vector<std::string> words;  // the accepted words of OneOf, in schema order

  /// "enum" first, then the non-null "type" names (or those of "anyOf"); Text by default.
  static Kind of(const json::value* property);

  /// What the kind accepts ("a string"), followed by ", not " and `got` when given.
  std::string expected(std::optional<std::string_view> got = std::nullopt) const;
  /// A sample value as it would be passed ("...", 5, true, the last word, ["..."]).
  std::string example() const;

  friend bool operator==(const Kind&, const Kind&) = default;
};

/// The bounds of a parameter from its property schema.
struct Limits {
  std::optional<std::uint64_t> max_length;  // "maxLength", in characters
  std::optional<std::uint64_t> max_items;   // "maxItems"
  std::uint64_t minimum = 0;                // "minimum"
  std::uint64_t min_items = 0;              // "minItems"

  /// Each bound that the schema gives as a number, truncated toward zero and clamped to the
  /// unsigned 64-bit range.
  static Limits of(const json::value* property);

  friend bool operator==(const Limits&, const Limits&) = default;
};

/// The value of a parameter that takes a string, a number or a boolean.
struct Scalar {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Number {
    double number;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Flag {
    bool flag;
    friend bool operator==(const Flag&, const Flag&) = default;
  };
  std::variant<Text, Number, Flag> kind;
  friend bool operator==(const Scalar&, const Scalar&) = default;
};

/// {"anyOf":[{"type":"string"},{"type":"number","format":"double"},{"type":"boolean"}]}
json::object scalar_schema();

/// The "properties" object of an input schema, or null when it has none.
const json::object* schema_properties(const json::object& schema);

/// A JSON string of at most `max_length` characters, copied. The error is not yet placed.
Result<std::string, ArgError> bounded_text(const json::value& value, const Limits& limits);

/// A whole number from `minimum` to 2^53 − 1 (a float without fraction counts). The error is not
/// yet placed.
Result<std::uint64_t, ArgError> whole_number(const json::value& value, std::uint64_t minimum);

/// The walk over one argument object: offers the record's fields that the call gives with a
/// value other than null, in the record's order, each once; each reader takes the pending
/// field's value and places its problem at the field's name and value. Records do not walk by
/// hand: `read_record` walks their declared fields (see `tool::ArgFields`).
///
/// The names, the arguments and the properties must outlive the walk.
class Fields {
 public:
  Fields(std::span<const std::string_view> names, const json::object* arguments,
         const json::object* properties);

  /// The next field the call gives, now pending; nothing at the end.
  std::optional<std::string_view> next_field();

  Result<bool, ArgError> next_bool();
  Result<std::string, ArgError> next_text();
  Result<std::uint64_t, ArgError> next_whole_number();
  /// The index of the word the value equals, character for character.
  Result<std::size_t, ArgError> next_word(std::span<const std::string_view> words);
  Result<dates::DatePreset, ArgError> next_preset();
  Result<Scalar, ArgError> next_scalar();
  /// A day number (YYYYMMDD); whether it is a real day is the period's check.
  Result<std::int64_t, ArgError> next_day();
  Result<std::vector<std::string>, ArgError> next_text_list();

 private:
  struct Pending {
    std::string_view name;
    const json::value* value;
    Limits limits;
  };
  Result<Pending, ArgError> take();

  std::span<const std::string_view> names_;
  const json::object* arguments_;
  const json::object* properties_;
  std::size_t next_ = 0;
  std::optional<Pending> pending_;
};

/// The record and the type of a member pointer `M Record::*`.
template <class Pointer>
struct MemberOf;
template <class Record, class M>
struct MemberOf<M Record::*> {
  using record = Record;
  using type = M;
};

/// The type a member reads: `T` for `std::optional<T>` (absent unless given) and for `T`.
template <class M>
struct ReadType {
  using type = M;
};
template <class T>
struct ReadType<std::optional<T>> {
  using type = T;
};

/// The pending value read with the reader of its type: a boolean, a text, a whole number, a day
/// number (the only signed field), a preset, a scalar, a list of texts, or one word of `words`
/// (an enumeration whose values follow the order of its words).
template <class T, const auto&... words>
Result<T, ArgError> next_value(Fields& fields) {
  if constexpr (std::is_same_v<T, bool>) {
    return fields.next_bool();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return fields.next_text();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return fields.next_whole_number();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return fields.next_day();
  } else if constexpr (std::is_same_v<T, dates::DatePreset>) {
    return fields.next_preset();
  } else if constexpr (std::is_same_v<T, Scalar>) {
    return fields.next_scalar();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return fields.next_text_list();
  } else {
    static_assert(std::is_enum_v<T> && sizeof...(words) == 1,
                  "a field of an enumeration names its words");
    QM_TRY(const std::size_t index, fields.next_word(words...));
    return static_cast<T>(index);
  }
}

/// Reads the pending value into `member` of the record.
template <auto member, const auto&... words>
Result<void, ArgError> read_member(Fields& fields,
                                   typename MemberOf<decltype(member)>::record& out) {
  using T = typename ReadType<typename MemberOf<decltype(member)>::type>::type;
  QM_TRY(T value, (next_value<T, words...>(fields)));
  out.*member = std::move(value);
  return {};
}

/// One field of a record, declared once: its name as the call writes it, the reader that fills
/// its member, and whether a call must give it.
template <class Record>
struct FieldReader {
  std::string_view name;
  Result<void, ArgError> (*read)(Fields&, Record&);
  bool required = false;
};

/// Reads a record over its declared fields (`names` holds their names in the same order): the
/// walk offers the fields the call gives, each read by its own reader, and the first problem
/// ends the reading; then the first required field that the call left out is missing.
template <class Record>
Result<Record, ArgError> read_record(std::span<const FieldReader<Record>> readers,
                                     std::span<const std::string_view> names,
                                     const json::object* arguments,
                                     const json::object* properties) {
  Fields fields(names, arguments, properties);
  Record out{};
  std::vector<bool> given(readers.size(), false);
  while (const auto name = fields.next_field()) {
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (readers[i].name != *name) continue;
      QM_CHECK(readers[i].read(fields, out));
      given[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].required && !given[i]) return err(ArgError::missing_field(readers[i].name));
  }
  return out;
}

}  // namespace quillmap::args
