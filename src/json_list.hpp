// Reading an answer that should be a list element by element as the parser completes them, so
// that the list is never held whole; an answer that is no list is built whole, for its reader to
// tell what it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"

namespace quillmap::json_list {

/// Takes the elements of a list one by one.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  /// The reader of element `index` (counted from 0), which begins: it is given the element's
  /// events, and nothing else, until `end`.
  virtual json_events::Reader& begin(std::size_t index) = 0;
  /// Element `index`, read whole. False when no later element is wanted: the rest of the text is
  /// then only checked.
  virtual bool end(std::size_t index) = 0;
};

/// Gives the elements of a list answer to a sink. Any other answer is built whole, in `storage`.
class ListReader final : public json_events::Reader {
 public:
  /// `sink` must outlive the reader.
  explicit ListReader(ElementSink& sink, json::storage_ptr storage = {});

  /// Once the text was read: the answer when it was no list, nothing when it was one.
  std::optional<json::value> take();

  void begin_object() override;
  void key(std::string_view key) override { element_->key(key); }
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
  // Before a value: at the list's own level, the element it begins.
  void begin_value();
  // After a value: at the list's own level, the element it ended.
  void end_value();

  ElementSink& sink_;
  json::storage_ptr storage_;
  json_build::ValueBuilder whole_;  // of an answer that is no list
  json_events::Skipper skipper_;
  json_events::Reader* element_ = nullptr;
  std::size_t depth_ = 0;  // within the answer: 1 within the list
  std::size_t index_ = 0;  // of the element read
  bool listed_ = false;
  bool in_string_ = false;
  bool wanted_ = true;  // whether later elements are wanted
};

}  // namespace quillmap::json_list
