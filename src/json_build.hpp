// The two readers every answer reader keeps part of an answer with: a JSON value built as its
// tokens come, and json::write's text of it written as they come, without a value.
#pragma once

#include <boost/json/value_stack.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_events.hpp"

namespace quillmap::json_build {

/// The new name of a key of a record: the very view given, or a text written into `scratch`.
using Rename = std::string_view (*)(std::string_view key, std::string& scratch);

/// How a builder renames the keys of the records it builds: the outermost object, or each object
/// that is an item of the outermost list (a row's cells). Each of a record's own keys is replaced
/// by what `rename` makes of it; the keys of the objects within it are not. What is built is the
/// record as read whole (a key given twice keeps its first place and its last value), its keys
/// then renamed in their order, a key renamed like an earlier one giving that one its value. The
/// keys in `added` follow each record's as if read last, with null: room for members set once the
/// record is read, which then needs no larger object.
struct Renaming {
  Rename rename = nullptr;
  std::span<const std::string_view> added;
  /// Whether a key that `rename` keeps as it is may be the new name of another; null: any may. A
  /// key that may not is never looked for among the record's other keys: most keys of most
  /// records are such keys.
  bool (*may_be_new_name)(std::string_view key) = nullptr;
};

/// Builds the value read, as json::parse builds it: a key given twice keeps its first place and
/// its last value.
class ValueBuilder final : public json_events::Reader {
 public:
  /// Records renamed as `renaming` says when it is given; it must outlive the builder.
  explicit ValueBuilder(const Renaming* renaming = nullptr);

  /// Starts a new value, built in `storage`.
  void reset(json::storage_ptr storage = {});
  /// The value read since `reset`; the builder then starts anew in the same storage.
  json::value release();

  void begin_object() override;
  void key(std::string_view key) override;
  void end_object(std::size_t members) override;
  void begin_array() override;
  void end_array(std::size_t items) override;
  void string_part(std::string_view part) override {
    if (skip_ == 0) stack_.push_chars(part);
  }
  void string(std::string_view last) override {
    if (!skips_scalar()) stack_.push_string(last);
  }
  void int64(std::int64_t i) override {
    if (!skips_scalar()) stack_.push_int64(i);
  }
  void uint64(std::uint64_t u) override {
    if (!skips_scalar()) stack_.push_uint64(u);
  }
  void number(double d) override {
    if (!skips_scalar()) stack_.push_double(d);
  }
  void boolean(bool b) override {
    if (!skips_scalar()) stack_.push_bool(b);
  }
  void null() override {
    if (!skips_scalar()) stack_.push_null();
  }

 private:
  // A key of the record read that may share its new name with another, in the order first
  // read, with its new name: their texts in `seen_texts_`.
  struct Seen {
    std::size_t at = 0;
    std::size_t key_size = 0;
    std::size_t name_size = 0;
  };
  // Whether the object whose keys come (at `depth_`) is a record.
  bool in_record() const {
    return renaming_ != nullptr && (depth_ == 1 || (depth_ == 2 && listed_));
  }
  // Whether the record's member of `key`, renamed `name`, is built; false when a key renamed
  // alike, first read after the key's first reading, holds the member's place and value.
  bool builds(std::string_view key, std::string_view name);
  // The members of the record ending, `members` read: the added ones built, those left out not.
  std::size_t record_ends(std::size_t members);
  // Whether a scalar is within a member left out, which it then may end.
  bool skips_scalar() {
    if (skip_ == 0) [[likely]]
      return false;
    if (skip_ == 1) skip_ = 0;
    return true;
  }

  boost::json::value_stack stack_;
  const Renaming* renaming_;
  std::string renamed_;
  std::size_t depth_ = 0;
  bool listed_ = false;      // the value is a list, whose object items are records
  std::size_t skip_ = 0;     // a member left out: 1 before its value, then 1 + its open levels
  std::size_t skipped_ = 0;  // members of the record left out
  std::vector<Seen> seen_;
  std::string seen_texts_;
};

/// Writes json::write's text of the value read as its tokens come. A value that gives a key twice
/// in an object is written as json::write writes the value read (first place, last value), read
/// back from what was written.
class TextWriter final : public json_events::Reader {
 public:
  /// Starts a new text.
  void reset();
  /// The text of the value read since `reset`; valid until the next `reset`.
  std::string_view text();

  void begin_object() override;
  void key(std::string_view key) override;
  void end_object(std::size_t members) override;
  void begin_array() override;
  void end_array(std::size_t items) override;
  void string_part(std::string_view part) override;
  void string(std::string_view last) override;
  void int64(std::int64_t i) override;
  void uint64(std::uint64_t u) override;
  void number(double d) override;
  void boolean(bool b) override;
  void null() override;

 private:
  struct Key {
    std::size_t at = 0;  // in `out_`, its escaped text
    std::size_t size = 0;
  };
  // Writes the comma before a value or a key that follows another in its list or object.
  void next_item();

  std::string out_;
  std::vector<bool> has_items_;      // per open list or object
  std::vector<Key> keys_;            // of the open objects, the innermost last
  std::vector<std::size_t> opened_;  // per open object: its first key in `keys_`
  bool after_key_ = false;
  bool in_string_ = false;
  bool repeated_ = false;  // an object gave a key twice
};

}  // namespace quillmap::json_build
