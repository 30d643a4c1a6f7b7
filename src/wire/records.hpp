// Reading records from an answer as its tokens come: each object's members read into the record
// by the readers its `RecordShape` declares, a scalar straight from its token and a list or an
// object from the value built of it alone. What is read, and the first problem with its path,
// are what `RecordShape::read` gives for the object built whole.
#pragma once

#include <boost/json/monotonic_resource.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::wire {

/// Reads one value as a record of `shape`, as `RecordShape::read` reads the value built whole.
template <class Record>
class RecordReader final : public json_events::Reader {
 public:
  using Shape = deserializer::RecordShape<Record>;
  using Issue = deserializer::Issue;

  /// `shape` must outlive the reader. Each event of the values read is also given to `also`,
  /// when there is one, once the record's reading took it: a reader that keeps the value in
  /// another form beside the record, such as its text. `also` must outlive the reader.
  explicit RecordReader(const Shape& shape, json_events::Reader* also = nullptr)
      : shape_(shape),
        members_(shape),
        scratch_(scratch_bytes_, sizeof scratch_bytes_),
        also_(also) {}
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  /// Before `end`: the value read when it is no object, as it was given; null for an object.
  const json::value* not_object() const { return other_ ? &*other_ : nullptr; }
  /// Before `end`, of an object: the problem of member `i` (a position among the shape's keys)
  /// alone, as `MemberReader::problem_of` tells it.
  std::optional<Issue> problem_of(std::size_t i) const { return members_.problem_of(i); }

  /// Gives the record of the value read since the last `end` to `take` (a record it may move
  /// from), or answers its problem; the reader is then ready for the next value.
  template <class Take>
  std::optional<Issue> end(Take take) {
    std::optional<Issue> problem;
    if (other_) {
      auto read = shape_.read(*other_);
      if (read.ok()) {
        take(*read);
      } else {
        problem = std::move(read).error();
      }
    } else {
      problem = members_.end(take);
    }
    forget();
    return problem;
  }

  /// Forgets the value read since the last `end` without reading it as a record: for a value
  /// whose record is not wanted. The reader is then ready for the next value.
  void forget() {
    other_.reset();
    members_.forget();
    depth_ = 0;
    member_ = kNone;
    into_ = Into::kRecord;
    text_.clear();
    in_text_ = false;
    scratch_.release();
  }

  void begin_object() override {
    opens(false);
    if (also_ != nullptr) also_->begin_object();
  }
  void key(std::string_view key) override {
    if (into_ != Into::kRecord) {
      built_->key(key);
    } else if (depth_ == 1) {
      member_ = shape_.index_of(key);
    }
    if (also_ != nullptr) also_->key(key);
  }
  void end_object(std::size_t members) override {
    closes(false, members);
    if (also_ != nullptr) also_->end_object(members);
  }
  void begin_array() override {
    opens(true);
    if (also_ != nullptr) also_->begin_array();
  }
  void end_array(std::size_t items) override {
    closes(true, items);
    if (also_ != nullptr) also_->end_array(items);
  }
  void string_part(std::string_view part) override {
    if (depth_ == 0 && !in_text_) built_->reset(json::storage_ptr(&scratch_));
    if (depth_ == 0 || into_ != Into::kRecord) {
      built_->string_part(part);
    } else if (depth_ == 1 && member_ != kNone) {
      text_.append(part);
    }
    in_text_ = true;
    if (also_ != nullptr) also_->string_part(part);
  }
  void string(std::string_view last) override {
    if (depth_ == 0) {
      if (!in_text_) built_->reset(json::storage_ptr(&scratch_));
      built_->string(last);
      other_ = built_->release();
    } else if (into_ != Into::kRecord) {
      built_->string(last);
    } else if (depth_ == 1 && member_ != kNone) {
      deserializer::Cell cell;
      cell.kind = boost::json::kind::string;
      if (in_text_) {
        text_.append(last);
        cell.text = text_;
      } else {
        cell.text = last;
      }
      members_.take(member_, cell);
      text_.clear();
    }
    in_text_ = false;
    if (also_ != nullptr) also_->string(last);
  }
  void int64(std::int64_t i) override {
    deserializer::Cell cell;
    cell.kind = boost::json::kind::int64;
    cell.int64 = i;
    scalar(cell, [i](json_events::Reader& r) { r.int64(i); });
  }
  void uint64(std::uint64_t u) override {
    deserializer::Cell cell;
    cell.kind = boost::json::kind::uint64;
    cell.uint64 = u;
    scalar(cell, [u](json_events::Reader& r) { r.uint64(u); });
  }
  void number(double d) override {
    deserializer::Cell cell;
    cell.kind = boost::json::kind::double_;
    cell.number = d;
    scalar(cell, [d](json_events::Reader& r) { r.number(d); });
  }
  void boolean(bool b) override {
    deserializer::Cell cell;
    cell.kind = boost::json::kind::bool_;
    cell.boolean = b;
    scalar(cell, [b](json_events::Reader& r) { r.boolean(b); });
  }
  void null() override {
    scalar(deserializer::Cell{}, [](json_events::Reader& r) { r.null(); });
  }

 private:
  static constexpr std::size_t kNone = Shape::kNone;

  // Where the events within the value go: into the record's members as they come, or into the
  // builder, for a value that is no object (built whole, for the shape to name what it is) or
  // for a member's list or object.
  enum class Into : std::uint8_t { kRecord, kWhole, kMember };

  // A list or an object opens: the value read itself, a member's value, or a value within one.
  void opens(bool list) {
    ++depth_;
    if (depth_ == 1) {
      if (!list) return;
      // No object: the value is built whole, for the shape to name what it is.
      into_ = Into::kWhole;
      built_->reset(json::storage_ptr(&scratch_));
    } else if (depth_ == 2 && into_ == Into::kRecord && member_ != kNone &&
               !members_.kind_only(member_)) {
      into_ = Into::kMember;
      built_->reset(json::storage_ptr(&scratch_));
    }
    if (into_ == Into::kRecord) return;
    if (list) {
      built_->begin_array();
    } else {
      built_->begin_object();
    }
  }
  // A list or an object closes. A member read by its kind alone is given one empty.
  void closes(bool list, std::size_t size) {
    if (into_ != Into::kRecord) {
      if (list) {
        built_->end_array(size);
      } else {
        built_->end_object(size);
      }
    }
    --depth_;
    if (into_ == Into::kWhole) {
      if (depth_ == 0) {
        other_ = built_->release();
        into_ = Into::kRecord;
      }
    } else if (depth_ == 1 && member_ != kNone) {
      if (into_ == Into::kMember) {
        const json::value value = built_->release();
        members_.take(member_, value);
      } else {
        members_.take(member_, list ? json::value(json::array()) : json::value(json::object()));
      }
      into_ = Into::kRecord;
      member_ = kNone;
    }
  }
  template <class Build>
  void scalar(const deserializer::Cell& cell, Build build) {
    if (depth_ == 0) {
      built_->reset(json::storage_ptr(&scratch_));
      build(*built_);
      other_ = built_->release();
    } else if (into_ != Into::kRecord) {
      build(*built_);
    } else if (depth_ == 1 && member_ != kNone) {
      members_.take(member_, cell);
    }
    if (also_ != nullptr) build(*also_);
  }

  const Shape& shape_;
  deserializer::MemberReader<Record> members_;
  unsigned char scratch_bytes_[4096];
  boost::json::monotonic_resource scratch_;  // of the values built, let go at each record's end
  std::unique_ptr<json_build::ValueBuilder> built_ = std::make_unique<json_build::ValueBuilder>();
  std::optional<json::value> other_;  // a value read that is no object
  std::size_t depth_ = 0;
  std::size_t member_ = kNone;  // the member whose value is read
  Into into_ = Into::kRecord;
  std::string text_;  // a member's text given in parts
  bool in_text_ = false;
  json_events::Reader* also_;
};

}  // namespace quillmap::wire
