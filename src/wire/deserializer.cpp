/*
 * Turns parsed JSON values into typed results, or into an Issue that says what was found, what was
 * expected and where. The plain readers look at one value and leave the path empty; callers put
 * keys and positions in front of it as the failure travels outwards. FieldWalk steps through an
 * object's members: next_key selects a member, and the typed next_ methods then hand that member's
 * value to one of the plain readers. Failure words come from fixed phrases chosen by kind, so a
 * message describes the offending value without quoting it.
 */
#include "wire/deserializer.hpp"

#include <algorithm>
#include <cmath>

#include "entity.hpp"

namespace quillmap::wire::deserializer {
namespace {

constexpr std::string_view kTooLarge = "a whole number no larger than 2^53";

// An answer's words, not the argument readers' ("a null", "an array"): both sets stand.
std::string_view kind_word(const json::value& v) {
  // The words are matched by place: null, boolean, number, string, list, object.
  static constexpr json::KindWords kWords{"null",     "a boolean", "a number",
                                          "a string", "a list",    "an object"};
  return json::kind_word(v, kWords);
}

std::string_view refused_word(const Refused& refused) {
  switch (refused.kind) {
    case Refused::Kind::Bool:
      return "a boolean";
    case Refused::Kind::Integer:
      return "a number out of range";
    // Infinity equals its own truncation, so it is worded as out of range, as 1e300 is, while 1.5
    // is worded as a fraction.
    case Refused::Kind::Float:
      // NaN fails the comparison and is worded as a fraction, like any non-integral float.
      return std::trunc(refused.number) == refused.number ? "a number out of range"
                                                          : "a number with a fraction";
    case Refused::Kind::Char:
      return "a string";
    case Refused::Kind::Text:
      return "a different string";
    case Refused::Kind::Nothing:
      return "null";
    case Refused::Kind::Sequence:
      return "a list";
    case Refused::Kind::Map:
      return "an object";
    case Refused::Kind::Other:
      return "another kind of value";
  }
  return "another kind of value";
}

// An optional field holds a value once its member was read, whatever the member's value.
template <class T>
Result<std::optional<T>, Issue> present(Result<T, Issue> read) {
  // Null is not absence here: read_string, read_bool and the number readers refuse it, so a null
  // member ends as an Issue and not as an empty optional.
  if (!read.ok()) return err(std::move(read).error());
  return std::optional<T>(std::move(read).value());
}

// Gives true or an Issue, never false; the object's members are not looked at.
Result<bool, Issue> read_object_presence(const json::value& v) {
  if (!v.is_object()) return err(Issue::invalid_type(v, "an object"));
  return true;
}

}  // namespace

Issue Issue::invalid_type(const json::value& found, std::string_view expected) {
  return Issue{InvalidType{std::string(kind_word(found)), expected_text(expected)}, {}};
}

Issue Issue::invalid_value(Refused refused, std::string_view expected) {
  return Issue{InvalidValue{std::string(refused_word(refused)), expected_text(expected)}, {}};
}

// The received text is left out of the message. Accepted names "a" and "b" give the expectation
// "a" or "b", quotes included.
Issue Issue::unknown_variant(std::string_view /*received*/,
                             std::span<const std::string_view> accepted) {
  std::string expected;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) expected += " or ";
    expected += '"';
    expected += accepted[i];
    expected += '"';
  }
  return Issue{InvalidValue{"a different string", std::move(expected)}, {}};
}

// The path already ends in the field's own name, so a caller adds only the steps that enclose the
// object.
Issue Issue::duplicate_field(std::string_view field) {
  return Issue{Custom{"given twice"}, {Segment(std::string(field))}};
}

Issue Issue::missing(std::string_view field) {
  return Issue{Missing{}, {Segment(std::string(field))}};
}

// Steps go in front because a failure is wrapped from the innermost value outwards:
// within_key("name"), then within_index(0), then within_index(3) gives [3][0].name. The Issue is
// consumed, so call this on a moved or temporary one.
Issue Issue::within_key(std::string_view key) && {
  path.insert(path.begin(), Segment(std::string(key)));
  return std::move(*this);
}

Issue Issue::within_index(std::size_t index) && {
  path.insert(path.begin(), Segment(index));
  return std::move(*this);
}

// Only these two exact phrases are reworded; a longer one that merely contains them passes through
// unchanged.
std::string expected_text(std::string_view expectation) {
  if (expectation == "a sequence") return "a list";
  if (expectation == "a map") return "an object";
  return std::string(expectation);
}

Result<bool, Issue> read_bool(const json::value& v) {
  if (const bool* b = v.if_bool()) return *b;
  return err(Issue::invalid_type(v, "a boolean"));
}

Result<std::string, Issue> read_string(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string(*s);
  return err(Issue::invalid_type(v, "a string"));
}

// Accepts what read_string accepts, without copying the text.
Result<void, Issue> check_string(const json::value& v) {
  if (v.is_string()) return {};
  return err(Issue::invalid_type(v, "a string"));
}

// Integers beyond 2^53 in magnitude may be rounded by the conversion; read_whole_number is the
// reader for values that must stay exact.
Result<double, Issue> read_number(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::int64:
      return static_cast<double>(v.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(v.get_uint64());
    case boost::json::kind::double_:
      return v.get_double();
    default:
      return err(Issue::invalid_type(v, "a number"));
  }
}

Result<std::int64_t, Issue> read_whole_number(const json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
      if (auto whole = json::whole_number(v, kWholeNumberBound)) return *whole;
      return err(Issue::invalid_value({Refused::Kind::Integer}, kTooLarge));
    case boost::json::kind::double_: {
      const double d = v.get_double();
      // Tested before the bound so that 3.5 is reported as having a fraction, not as too large.
      // NaN differs from itself and is refused here too, while 3.0 goes on to the bound check.
      if (std::trunc(d) != d) {
        return err(Issue::invalid_value({Refused::Kind::Float, d}, "a whole number"));
      }
      if (auto whole = json::whole_number(v, kWholeNumberBound)) return *whole;
      return err(Issue::invalid_value({Refused::Kind::Float, d}, kTooLarge));
    }
    default:
      return err(Issue::invalid_type(v, "a whole number"));
  }
}

// `kind` decides which member is read. Kinds without a case here, lists and objects among them,
// give null.
json::value Cell::value() const {
  switch (kind) {
    case boost::json::kind::string:
      return json::string(text);
    case boost::json::kind::int64:
      return int64;
    case boost::json::kind::uint64:
      return uint64;
    case boost::json::kind::double_:
      return number;
    case boost::json::kind::bool_:
      return boolean;
    default:
      return nullptr;
  }
}

Result<std::vector<entity::shape::Block>, Issue> read_block_list(const json::value& v) {
  return read_list(v, entity::shape::read_block);
}

Result<void, Issue> check_block_list(const json::value& v) {
  return check_list(v, entity::shape::check_block);
}

// The walk holds positions inside `v`, so `v` must outlive it and stay unmodified meanwhile.
Result<FieldWalk, Issue> FieldWalk::over(const json::value& v,
                                         std::span<const std::string_view> field_names) {
  const json::object* object = v.if_object();
  if (object == nullptr) return err(Issue::invalid_type(v, "an object"));
  return FieldWalk(object->begin(), object->end(), field_names);
}

// Starts with the member already selected and no others to visit, so read the value straight away:
// calling next_key first would find the end and clear it. Both `key` and `v` are referred to, not
// copied.
FieldWalk FieldWalk::at_member(std::string_view key, const json::value& v,
                               std::span<const std::string_view> field_names) {
  FieldWalk walk({}, {}, field_names);
  walk.pending_key_ = key;
  walk.pending_ = &v;
  return walk;
}

// Moves past the member before returning its key, so a caller may ignore a value and simply ask
// for the next key. At the end the pending value is cleared, leaving none to read.
std::optional<std::string_view> FieldWalk::next_key() {
  if (next_ == end_) {
    pending_ = nullptr;
    return std::nullopt;
  }
  const auto& member = *next_++;
  pending_key_ = member.key();
  pending_ = &member.value();
  return pending_key_;
}

bool FieldWalk::is_field_name(std::string_view key) const {
  return std::find(field_names_.begin(), field_names_.end(), key) != field_names_.end();
}

Result<std::string, Issue> FieldWalk::next_string() {
  return next_value(read_string);
}

Result<std::optional<std::string>, Issue> FieldWalk::next_optional_string() {
  return present(next_value(read_string));
}

Result<std::int64_t, Issue> FieldWalk::next_whole_number() {
  return next_value(read_whole_number);
}

// Same range and refusals as next_whole_number; only the result is wrapped in an optional, to fit
// a field that may be absent.
Result<std::optional<std::int64_t>, Issue> FieldWalk::next_id() {
  return present(next_value(read_whole_number));
}

Result<std::optional<bool>, Issue> FieldWalk::next_optional_bool() {
  return present(next_value(read_bool));
}

Result<std::optional<double>, Issue> FieldWalk::next_optional_number() {
  return present(next_value(read_number));
}

Result<bool, Issue> FieldWalk::next_optional_object() {
  return next_value(read_object_presence);
}

Result<std::optional<entity::shape::EntityRef>, Issue> FieldWalk::next_entity_ref() {
  return present(next_value(entity::shape::read_entity_ref));
}

Result<std::optional<std::vector<entity::shape::EntityRef>>, Issue>
FieldWalk::next_entity_ref_list() {
  return present(next_value(
      [](const json::value& v) { return read_list(v, entity::shape::read_entity_ref); }));
}

}  // namespace quillmap::wire::deserializer
