// The two readers every answer reader keeps part of an answer with: a JSON value built as its
// tokens come, and json::write's text of it written as they come, without a value.
#pragma once

#include <boost/json/value_stack.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_events.hpp"

namespace quillmap::json_build {

/// Builds the value read, as json::parse builds it: a key given twice keeps its first place and
/// its last value.
class ValueBuilder final : public json_events::Reader {
 public:
  ValueBuilder();

  /// Starts a new value, built in `storage`.
  void reset(json::storage_ptr storage = {});
  /// The value read since `reset`; the builder then starts anew in the same storage.
  json::value release();

  void begin_object() override {}
  void key(std::string_view key) override { stack_.push_key(key); }
  void end_object(std::size_t members) override { stack_.push_object(members); }
  void begin_array() override {}
  void end_array(std::size_t items) override { stack_.push_array(items); }
  void string_part(std::string_view part) override { stack_.push_chars(part); }
  void string(std::string_view last) override { stack_.push_string(last); }
  void int64(std::int64_t i) override { stack_.push_int64(i); }
  void uint64(std::uint64_t u) override { stack_.push_uint64(u); }
  void number(double d) override { stack_.push_double(d); }
  void boolean(bool b) override { stack_.push_bool(b); }
  void null() override { stack_.push_null(); }

 private:
  boost::json::value_stack stack_;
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
