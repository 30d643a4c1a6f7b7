// The answer reader: reads a borrowed JSON value against the shape the program expects and
// reports the first problem as an Issue with its path into the answer. The record shapes of
// entity.hpp and the row readers of every answer are built on its value readers and field walk.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json.hpp"
#include "key_set.hpp"
#include "result.hpp"

namespace quillmap::entity::shape {
struct EntityRef;
struct Block;
}  // namespace quillmap::entity::shape

namespace quillmap::wire::deserializer {

/// The largest magnitude of a whole number in an answer: 2^53, up to which a double holds every
/// integer exactly.
inline constexpr std::uint64_t kWholeNumberBound = json::kExactIntegerBound;

/// A scalar of an answer as a reader takes it straight from its token: a text, or any other
/// scalar as a value of its own.
struct Cell {
  boost::json::kind kind = boost::json::kind::null;  // string for a text
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double number = 0;
  bool boolean = false;
  std::string_view text;  // valid only while the cell is given

  /// The cell as a value; a text's is built in memory of its own.
  json::value value() const;
};

/// One step into an answer: a member name, or a position in a list counted from 0.
using Segment = std::variant<std::string, std::size_t>;

/// What a refused value was, as Issue::invalid_value describes it.
struct Refused {
  enum class Kind { Bool, Integer, Float, Char, Text, Nothing, Sequence, Map, Other };
  Kind kind;
  double number = 0;  // a Float's value: whether it has a fraction decides its wording
};

/// One shape problem of an answer: what is wrong, and where.
struct Issue {
  /// The value is of the wrong JSON kind; `got` is its kind word ("null", "a list", ...).
  struct InvalidType {
    std::string got;
    std::string expected;
  };
  /// The value's kind is right but this value is refused.
  struct InvalidValue {
    std::string got;
    std::string expected;
  };
  /// A member the record requires is absent.
  struct Missing {};
  /// A Datalog row has fewer cells than the reader reads.
  struct TooFewCells {};
  /// A Datalog row has more cells than the reader reads.
  struct TooManyCells {};
  struct Custom {
    std::string text;
  };
  std::variant<InvalidType, InvalidValue, Missing, TooFewCells, TooManyCells, Custom> kind;
  std::vector<Segment> path;  // outermost first

  /// `InvalidType` naming the kind of `found`.
  static Issue invalid_type(const json::value& found, std::string_view expected);
  /// `InvalidValue` with the fixed wording of the refused value.
  static Issue invalid_value(Refused refused, std::string_view expected);
  /// A text that names none of an enumeration's words; the text itself is not shown.
  static Issue unknown_variant(std::string_view received,
                               std::span<const std::string_view> accepted);
  /// "given twice" at the field.
  static Issue duplicate_field(std::string_view field);
  /// `Missing` at the field.
  static Issue missing(std::string_view field);

  /// The issue with a member name or a list position put in front of its path, as it climbs out
  /// of a nested read.
  Issue within_key(std::string_view key) &&;
  Issue within_index(std::size_t index) &&;
};

/// A reader's expectation as written in an Issue: "a sequence" reads "a list" and "a map" reads
/// "an object"; every other text is kept.
std::string expected_text(std::string_view expectation);

Result<bool, Issue> read_bool(const json::value& v);
/// A copy of the text.
Result<std::string, Issue> read_string(const json::value& v);
/// `read_string`'s check, without the copy.
Result<void, Issue> check_string(const json::value& v);
/// Any number, integers converted to double.
Result<double, Issue> read_number(const json::value& v);
/// An integer, or a float without fraction, of magnitude at most 2^53; floats convert (12.0 is
/// 12).
Result<std::int64_t, Issue> read_whole_number(const json::value& v);

/// Reads a list element by element; a failing element's Issue gets its position in front.
template <class ReadElement>
auto read_list(const json::value& v, ReadElement read_element) -> Result<
    std::vector<typename std::invoke_result_t<ReadElement, const json::value&>::value_type>, Issue>;

/// Checks a list element by element as `read_list` reads it, keeping nothing: the same Issue.
template <class CheckElement>
Result<void, Issue> check_list(const json::value& v, CheckElement check_element);

/// A list of blocks, each read in the `entity::shape::Block` shape.
Result<std::vector<entity::shape::Block>, Issue> read_block_list(const json::value& v);
/// `read_block_list`'s check, without copying the blocks' texts.
Result<void, Issue> check_block_list(const json::value& v);

/// The reading of one JSON object as a record: the record takes the keys in turn and reads the
/// value of each member it knows with one of the `next_...` readers. Records declare their
/// members once in a `RecordShape`, which walks for them. A problem in a member's value
/// gets the member's name in front of its path when the name is one of the record's fields.
///
/// A Boost.JSON object holds each key once (a repeated key in a parsed text keeps its last
/// value), so no member can be met twice here.
class FieldWalk {
 public:
  /// A walk over `v`, which must be an object (else `InvalidType`, expected "an object").
  /// `field_names` must outlive the walk.
  static Result<FieldWalk, Issue> over(const json::value& v,
                                       std::span<const std::string_view> field_names);
  /// A walk over one member, `key` with `v`, already taken as pending: for a member of an object
  /// that is read one member at a time. `key`, `v` and `field_names` must outlive the walk.
  static FieldWalk at_member(std::string_view key, const json::value& v,
                             std::span<const std::string_view> field_names);

  /// Takes the next member as pending and yields its key; nothing when every member was taken.
  std::optional<std::string_view> next_key();

  // The readers of the pending member's value. Each takes the member, so a second read without
  // a new key fails with "a value with no key". A present null is read like any other value and
  // refused by every typed reader; only an absent member leaves an optional field empty.
  Result<std::string, Issue> next_string();
  Result<std::optional<std::string>, Issue> next_optional_string();
  Result<std::int64_t, Issue> next_whole_number();
  Result<std::optional<std::int64_t>, Issue> next_id();
  Result<std::optional<bool>, Issue> next_optional_bool();
  Result<std::optional<double>, Issue> next_optional_number();
  /// True when the value is an object; its content is not read.
  Result<bool, Issue> next_optional_object();
  Result<std::optional<entity::shape::EntityRef>, Issue> next_entity_ref();
  Result<std::optional<std::vector<entity::shape::EntityRef>>, Issue> next_entity_ref_list();

  /// The pending value read with any reader `Result<T, Issue>(const json::value&)`.
  template <class Read>
  auto next_value(Read read) -> std::invoke_result_t<Read, const json::value&>;

 private:
  FieldWalk(json::object::const_iterator next, json::object::const_iterator end,
            std::span<const std::string_view> field_names)
      : next_(next), end_(end), field_names_(field_names) {}
  bool is_field_name(std::string_view key) const;

  json::object::const_iterator next_;
  json::object::const_iterator end_;
  std::string_view pending_key_;
  const json::value* pending_ = nullptr;
  std::span<const std::string_view> field_names_;
};

template <class ReadElement>
auto read_list(const json::value& v, ReadElement read_element) -> Result<
    std::vector<typename std::invoke_result_t<ReadElement, const json::value&>::value_type>,
    Issue> {
  using Element = typename std::invoke_result_t<ReadElement, const json::value&>::value_type;
  const json::array* list = v.if_array();
  if (list == nullptr) return err(Issue::invalid_type(v, "a list"));
  std::vector<Element> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto element = read_element((*list)[i]);
    if (!element.ok()) return err(std::move(element).error().within_index(i));
    out.push_back(std::move(element).value());
  }
  return out;
}

template <class CheckElement>
Result<void, Issue> check_list(const json::value& v, CheckElement check_element) {
  const json::array* list = v.if_array();
  if (list == nullptr) return err(Issue::invalid_type(v, "a list"));
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto element = check_element((*list)[i]);
    if (!element.ok()) return err(std::move(element).error().within_index(i));
  }
  return {};
}

template <class Read>
auto FieldWalk::next_value(Read read) -> std::invoke_result_t<Read, const json::value&> {
  if (pending_ == nullptr) return err(Issue{Issue::Custom{"a value with no key"}, {}});
  auto result = read(*std::exchange(pending_, nullptr));
  if (!result.ok() && is_field_name(pending_key_)) {
    return err(std::move(result).error().within_key(pending_key_));
  }
  return result;
}

/// One member of a record read from an answer, declared once: its key, the reader that fills
/// the record's member from the pending value, the taking of a scalar straight into the record's
/// member when that read surely passes it, and whether the record requires it.
template <class Record>
struct Member {
  std::string_view key;
  Result<void, Issue> (*read)(FieldWalk&, Record&);
  bool (*take_cell)(const Cell&, Record&);
  bool required = false;
  /// Whether `read` looks at nothing but the kind of a list or an object it is given.
  bool kind_only = false;
};

/// Reads the pending value as a member of type `M`: with `read` when one is given (any
/// `Result<T, Issue>(const json::value&)`), else with the walk's reader of the type:
/// `std::string` and `std::int64_t` (required), `std::optional` of a text, an id, a boolean, a
/// number, an entity reference or a list of them, and `bool` for an object present. `Walk` is
/// always FieldWalk: as a parameter it keeps the calls of the entity readers dependent, so that
/// `entity::shape::EntityRef` needs to be complete only where a record is read.
template <class M, auto read = nullptr, class Walk = FieldWalk>
auto read_value(Walk& walk) {
  if constexpr (!std::is_same_v<decltype(read), std::nullptr_t>) {
    return walk.next_value(read);
  } else if constexpr (std::is_same_v<M, std::string>) {
    return walk.next_string();
  } else if constexpr (std::is_same_v<M, std::int64_t>) {
    return walk.next_whole_number();
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    return walk.next_optional_string();
  } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
    return walk.next_id();
  } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
    return walk.next_optional_bool();
  } else if constexpr (std::is_same_v<M, std::optional<double>>) {
    return walk.next_optional_number();
  } else if constexpr (std::is_same_v<M, bool>) {
    return walk.next_optional_object();
  } else if constexpr (std::is_same_v<M, std::optional<entity::shape::EntityRef>>) {
    return walk.next_entity_ref();
  } else {
    static_assert(std::is_same_v<M, std::optional<std::vector<entity::shape::EntityRef>>>,
                  "a member of another type names its reader");
    return walk.next_entity_ref_list();
  }
}

/// Reads the pending value into `member` with `read_value`.
template <auto member, auto read = nullptr, class Record, class Walk = FieldWalk>
Result<void, Issue> read_member(Walk& walk, Record& out) {
  using M = std::remove_reference_t<decltype(out.*member)>;
  auto value = read_value<M, read, Walk>(walk);
  if (!value.ok()) return err(std::move(value).error());
  out.*member = std::move(value).value();
  return {};
}

/// Fills `member` from a scalar as `read_member<member, read>` fills it from the scalar's value,
/// when that read surely passes: a text into a text, an integer of magnitude at most 2^53 into a
/// whole number, a boolean into a boolean, any number into a number. False, with the record
/// untouched, for any other scalar, which is then read as a value: a scalar that is refused, or
/// one that only a member's own reader reads.
template <auto member, auto read = nullptr, class Record>
bool take_cell(const Cell& cell, Record& out) {
  using M = std::remove_reference_t<decltype(out.*member)>;
  using boost::json::kind;
  if constexpr (!std::is_same_v<decltype(read), std::nullptr_t>) {
    return false;
  } else if constexpr (std::is_same_v<M, std::string> ||
                       std::is_same_v<M, std::optional<std::string>>) {
    if (cell.kind != kind::string) return false;
    out.*member = cell.text;
    return true;
  } else if constexpr (std::is_same_v<M, std::int64_t> ||
                       std::is_same_v<M, std::optional<std::int64_t>>) {
    constexpr auto kBound = static_cast<std::int64_t>(kWholeNumberBound);
    if (cell.kind != kind::int64 || cell.int64 < -kBound || cell.int64 > kBound) return false;
    out.*member = cell.int64;
    return true;
  } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
    if (cell.kind != kind::bool_) return false;
    out.*member = cell.boolean;
    return true;
  } else if constexpr (std::is_same_v<M, std::optional<double>>) {
    switch (cell.kind) {
      case kind::int64:
        out.*member = static_cast<double>(cell.int64);
        return true;
      case kind::uint64:
        out.*member = static_cast<double>(cell.uint64);
        return true;
      case kind::double_:
        out.*member = cell.number;
        return true;
      default:
        return false;
    }
  } else {
    return false;
  }
}

/// The record type of a member pointer `M Record::*`.
template <class Pointer>
struct RecordOf;
template <class Record, class M>
struct RecordOf<M Record::*> {
  using type = Record;
};

/// The member `key` of a record, filled by `read_member<member, read>`. A `bool` member read
/// without a reader of its own tells whether an object was given, by its kind alone. `Record` is
/// the member's class, or a record that is one and more (a class derived from it), whose
/// description composes that of the record it is.
template <auto member, auto read = nullptr,
          class Record = typename RecordOf<decltype(member)>::type>
auto field(std::string_view key, bool required = false) {
  using M = std::remove_reference_t<decltype(std::declval<Record&>().*member)>;
  constexpr bool kind_only =
      std::is_same_v<M, bool> && std::is_same_v<decltype(read), std::nullptr_t>;
  return Member<Record>{key, &read_member<member, read, Record>, &take_cell<member, read, Record>,
                        required, kind_only};
}

/// `field<member, read>(key)` for a member whose `read` looks at nothing but the kind of a list or
/// an object (its other values it may read as it likes): a reader that takes members as they are
/// parsed is then given such a value empty, not built.
template <auto member, auto read, class Record = typename RecordOf<decltype(member)>::type>
auto kind_field(std::string_view key) {
  auto declared = field<member, read, Record>(key);
  declared.kind_only = true;
  return declared;
}

/// The cell of a scalar value as the stream reader gives it; nothing for a list or an object.
inline std::optional<Cell> cell_of(const json::value& v) {
  Cell cell;
  cell.kind = v.kind();
  switch (v.kind()) {
    case boost::json::kind::string:
      cell.text = v.get_string();
      return cell;
    case boost::json::kind::int64:
      cell.int64 = v.get_int64();
      return cell;
    case boost::json::kind::uint64:
      cell.uint64 = v.get_uint64();
      return cell;
    case boost::json::kind::double_:
      cell.number = v.get_double();
      return cell;
    case boost::json::kind::bool_:
      cell.boolean = v.get_bool();
      return cell;
    case boost::json::kind::null:
      return cell;
    case boost::json::kind::array:
    case boost::json::kind::object:
      break;
  }
  return std::nullopt;
}

/// A record's members, declared once: the list of known keys and each member's reader both come
/// from it. The read takes the keys in the object's order, so the first problem
/// reported is the first bad member of the answer; after it, the first required member that the
/// object lacks, in declaration order, is `Missing`.
template <class Record>
class RecordShape {
 public:
  /// Enough for every record of the answers; a record reads the members it was given per
  /// object without allocating.
  static constexpr std::size_t kMaxMembers = key_set::KeySet::kMaxKeys;
  /// What `index_of` answers for a key that is none of the members'.
  static constexpr std::size_t kNone = key_set::KeySet::kNone;

  RecordShape(std::initializer_list<Member<Record>> members)
      : RecordShape(std::vector<Member<Record>>(members)) {}
  explicit RecordShape(std::vector<Member<Record>> members) : members_(std::move(members)) {
    assert(members_.size() <= kMaxMembers);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      keys_.push_back(members_[i].key);
      required_[i] = members_[i].required;
    }
    known_ = key_set::KeySet(keys_);
  }
  /// The members of `whole` named `keys`, declared as `whole` declares them: for an answer of
  /// which only some members of a record are read, every other key skipped unread.
  RecordShape(const RecordShape& whole, std::span<const std::string_view> keys)
      : RecordShape(whole.members_named(keys)) {}
  RecordShape(const RecordShape&) = delete;
  RecordShape& operator=(const RecordShape&) = delete;

  /// The position of `key` among the members' keys, or kNone.
  std::size_t index_of(std::string_view key) const { return known_.find(key); }

  Result<Record, Issue> read(const json::value& v) const {
    const json::object* object = v.if_object();
    if (object == nullptr) return err(Issue::invalid_type(v, "an object"));
    Record out{};
    std::bitset<kMaxMembers> given;
    for (const auto& member : *object) {
      const std::size_t i = known_.find(member.key());
      if (i == kNone) continue;
      QM_CHECK(read_member(i, member.value(), out));
      given[i] = true;
    }
    QM_CHECK(check_required(given));
    return out;
  }

  /// What `read` would report for `v`; the record read is dropped.
  Result<void, Issue> check(const json::value& v) const {
    auto record = read(v);
    if (!record.ok()) return err(std::move(record).error());
    return {};
  }

  /// Reads member `i` (a position among the keys) from its value into `out`, as `read` reads it
  /// in an object: a problem gets the member's key in front of its path.
  Result<void, Issue> read_member(std::size_t i, const json::value& v, Record& out) const {
    if (const std::optional<Cell> cell = cell_of(v); cell && members_[i].take_cell(*cell, out)) {
      return {};
    }
    return walk_member(i, v, out);
  }
  /// The same for a member whose value is a scalar.
  Result<void, Issue> read_member(std::size_t i, const Cell& cell, Record& out) const {
    if (members_[i].take_cell(cell, out)) [[likely]]
      return {};
    return walk_member(i, cell.value(), out);
  }

  /// Whether member `i` is read by the kind of a list or an object alone (see `kind_field`).
  bool kind_only(std::size_t i) const { return members_[i].kind_only; }
  /// The key of member `i`.
  std::string_view key(std::size_t i) const { return keys_[i]; }

  /// `Missing` for the first required member, in declaration order, not among those `given`
  /// (by position among the keys).
  Result<void, Issue> check_required(const std::bitset<kMaxMembers>& given) const {
    if ((required_ & ~given).none()) [[likely]]
      return {};
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (required_[i] && !given[i]) return err(Issue::missing(members_[i].key));
    }
    return {};
  }

 private:
  std::vector<Member<Record>> members_named(std::span<const std::string_view> keys) const {
    std::vector<Member<Record>> named;
    for (const Member<Record>& member : members_) {
      if (std::find(keys.begin(), keys.end(), member.key) != keys.end()) named.push_back(member);
    }
    return named;
  }

  // Reads member `i` from `v` with the member's reader; `v` must outlive the call only.
  Result<void, Issue> walk_member(std::size_t i, const json::value& v, Record& out) const {
    FieldWalk walk = FieldWalk::at_member(keys_[i], v, keys_);
    return members_[i].read(walk, out);
  }

  std::vector<Member<Record>> members_;
  std::vector<std::string_view> keys_;
  key_set::KeySet known_;  // of `keys_`, which it points into
  std::bitset<kMaxMembers> required_;
};

/// A record read from the members of an object as a parser that builds no object gives them, one
/// at a time in the text's order: it gives what `RecordShape::read` gives for the object built,
/// in which a key given twice keeps its first place and its last value. The problem reported is
/// so that of the first member, in that order, whose last value is refused; then the first
/// required member missing.
template <class Record>
class MemberReader {
 public:
  /// `shape` must outlive the reader.
  explicit MemberReader(const RecordShape<Record>& shape) : shape_(&shape) {}

  /// Member `i` (a position in the shape's keys) with its value: a `json::value` or, for a
  /// scalar, a `Cell`.
  template <class Value>
  void take(std::size_t i, const Value& value) {
    if (!given_[i]) {
      given_[i] = true;
      place_[i] = static_cast<std::uint8_t>(places_++);
    }
    auto read = shape_->read_member(i, value, record_);
    if (read.ok()) [[likely]] {
      if (failed_[i]) [[unlikely]]
        forget_failure(i);
      return;
    }
    forget_failure(i);
    failed_[i] = true;
    failures_.emplace_back(i, std::move(read).error());
  }

  /// Whether member `i` is read by the kind of a list or an object alone.
  bool kind_only(std::size_t i) const { return shape_->kind_only(i); }

  /// The problem of member `i` alone among the members given since the last record ended: the
  /// Issue of its last value when that was refused, `Missing` when it was not given (required or
  /// not), nothing when it read.
  std::optional<Issue> problem_of(std::size_t i) const {
    if (!given_[i]) return Issue::missing(shape_->key(i));
    if (!failed_[i]) return std::nullopt;
    const auto failure = std::find_if(failures_.begin(), failures_.end(),
                                      [i](const auto& failure) { return failure.first == i; });
    return failure->second;
  }

  /// Gives the record of the members given since the last record ended to `take` (a record
  /// `take` may move from), or answers its problem; the next record starts empty. A record of a
  /// long list is handed on where it lies, not moved into a result first.
  template <class Take>
  std::optional<Issue> end(Take take) {
    std::optional<Issue> problem;
    if (auto checked = first_problem(); checked.ok()) [[likely]] {
      take(record_);
    } else {
      problem = std::move(checked).error();
    }
    forget();
    return problem;
  }

  /// Forgets the members given since the last record ended, without reading them as a record.
  void forget() {
    record_ = Record{};
    given_.reset();
    places_ = 0;
    failed_.reset();
    failures_.clear();
  }

 private:
  static constexpr std::size_t kMaxMembers = RecordShape<Record>::kMaxMembers;

  Result<void, Issue> first_problem() const {
    if (failures_.empty()) [[likely]]
      return shape_->check_required(given_);
    const auto first = std::min_element(
        failures_.begin(), failures_.end(),
        [this](const auto& a, const auto& b) { return place_[a.first] < place_[b.first]; });
    return err(first->second);
  }

  void forget_failure(std::size_t i) {
    if (!failed_[i]) return;
    failed_[i] = false;
    std::erase_if(failures_, [i](const auto& failure) { return failure.first == i; });
  }

  const RecordShape<Record>* shape_;
  Record record_{};
  std::bitset<kMaxMembers> given_;
  // Where each member given first came among them.
  std::array<std::uint8_t, kMaxMembers> place_{};
  std::size_t places_ = 0;
  std::bitset<kMaxMembers> failed_;
  std::vector<std::pair<std::size_t, Issue>> failures_;  // of the members whose last value failed
};

}  // namespace quillmap::wire::deserializer
