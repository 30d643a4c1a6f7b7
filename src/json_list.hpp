// Reading an answer that should be a list element by element as the parser completes them, so
// that the list is never held whole; an answer that is no list is built whole, for its reader to
// tell what it means. The routing of a list's items to readers of their own is shared by every
// reader that reads a list within an answer this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"

namespace quillmap::json_list {

/// Reads one JSON value whose events go, item by item, to a reader per item of one list within
/// it (the routed list), and every other event to the reader of the value around the items.
/// `Derived` says which list that is and who reads what, with these members (which it may keep
/// private, the router its friend):
///
/// - `json_events::Reader& outside()`: the value begins and is not the routed list itself: the
///   reader of all its events but the items'.
/// - `bool opens_list()`: an array begins while the routed list is not read: whether it is that
///   list. The list's own open and close go to no reader, but to `list_begun()` and
///   `list_ended(items)` (nothing by default).
/// - `json_events::Reader* item(std::size_t index)`: item `index` of the list (counted from 0)
///   begins: the reader given its events and nothing else, or null to skip the item.
/// - `void item_ended(std::size_t index)`: item `index`, read whole; not called for one skipped.
/// - `void key_read(std::string_view key)`: a key, before its reader reads it, for a list that a
///   key names (nothing by default).
///
/// `Base` is the interface the reader gives: json_events::Reader or one derived from it.
template <class Derived, class Base = json_events::Reader>
class ItemRouter : public Base {
 public:
  void begin_object() final;
  void key(std::string_view key) final;
  void end_object(std::size_t members) final;
  void begin_array() final;
  void end_array(std::size_t items) final;
  void string_part(std::string_view part) final;
  void string(std::string_view last) final;
  void int64(std::int64_t i) final {
    scalar([&](json_events::Reader& r) { r.int64(i); });
  }
  void uint64(std::uint64_t u) final {
    scalar([&](json_events::Reader& r) { r.uint64(u); });
  }
  void number(double d) final {
    scalar([&](json_events::Reader& r) { r.number(d); });
  }
  void boolean(bool b) final {
    scalar([&](json_events::Reader& r) { r.boolean(b); });
  }
  void null() final {
    scalar([](json_events::Reader& r) { r.null(); });
  }

 protected:
  ItemRouter() = default;

  /// The arrays and objects open, the routed list among them.
  std::size_t depth() const { return depth_; }
  /// The items of the routed list read whole so far, those skipped among them.
  std::size_t items_read() const { return index_; }
  /// Forgets the value read, so that the next value may be read.
  void restart();

  void list_begun() {}
  void list_ended(std::size_t) {}
  void key_read(std::string_view) {}

 private:
  Derived& derived() { return static_cast<Derived&>(*this); }
  // Before a value: the value itself, or an item of the routed list, may begin.
  void begin_value();
  // After a value: an item of the routed list may end.
  void end_value();
  template <class Give>
  void scalar(Give give) {
    begin_value();
    give(*reader_);
    end_value();
  }

  json_events::Skipper skipper_;
  json_events::Reader* outside_ = nullptr;
  json_events::Reader* reader_ = nullptr;  // of the event read
  std::size_t depth_ = 0;
  std::size_t item_depth_ = 0;  // of the routed list's items
  std::size_t index_ = 0;       // of the item read
  bool listing_ = false;        // the routed list is read
  bool in_string_ = false;
};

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
class ListReader final : public ItemRouter<ListReader> {
 public:
  /// `sink` must outlive the reader.
  explicit ListReader(ElementSink& sink, json::storage_ptr storage = {});

  /// Once the text was read: the answer when it was no list, nothing when it was one.
  std::optional<json::value> take();

 private:
  friend ItemRouter<ListReader>;
  json_events::Reader& outside();
  bool opens_list() const { return depth() == 0; }
  void list_begun() { listed_ = true; }
  json_events::Reader* item(std::size_t index) { return wanted_ ? &sink_.begin(index) : nullptr; }
  void item_ended(std::size_t index) { wanted_ = sink_.end(index); }

  ElementSink& sink_;
  json::storage_ptr storage_;
  json_build::ValueBuilder whole_;  // of an answer that is no list
  bool listed_ = false;
  bool wanted_ = true;  // whether later elements are wanted
};

// The router's members are defined here, as a template's are, so that each reader's calls of
// its members are inlined.

template <class Derived, class Base>
void ItemRouter<Derived, Base>::restart() {
  outside_ = nullptr;
  reader_ = nullptr;
  depth_ = 0;
  index_ = 0;
  listing_ = false;
  in_string_ = false;
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::begin_value() {
  if (depth_ == 0) {
    outside_ = &derived().outside();
    reader_ = outside_;
  } else if (listing_ && depth_ == item_depth_) {
    json_events::Reader* item = derived().item(index_);
    reader_ = item != nullptr ? item : &skipper_;
  }
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::end_value() {
  if (!listing_ || depth_ != item_depth_) return;
  if (reader_ != &skipper_) derived().item_ended(index_);
  ++index_;
  reader_ = outside_;
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::begin_object() {
  begin_value();
  reader_->begin_object();
  ++depth_;
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::key(std::string_view key) {
  derived().key_read(key);
  reader_->key(key);
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::end_object(std::size_t members) {
  reader_->end_object(members);
  --depth_;
  end_value();
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::begin_array() {
  if (!listing_ && derived().opens_list()) {
    derived().list_begun();
    listing_ = true;
    item_depth_ = ++depth_;
    index_ = 0;
    return;
  }
  begin_value();
  reader_->begin_array();
  ++depth_;
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::end_array(std::size_t items) {
  if (listing_ && depth_ == item_depth_) {
    listing_ = false;
    --depth_;
    derived().list_ended(items);
    return;
  }
  reader_->end_array(items);
  --depth_;
  end_value();
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::string_part(std::string_view part) {
  // Only a string's first part begins its value.
  if (!in_string_) begin_value();
  in_string_ = true;
  reader_->string_part(part);
}

template <class Derived, class Base>
void ItemRouter<Derived, Base>::string(std::string_view last) {
  if (!in_string_) begin_value();
  in_string_ = false;
  reader_->string(last);
  end_value();
}

}  // namespace quillmap::json_list
