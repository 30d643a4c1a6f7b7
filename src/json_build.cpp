/*
 * Turns the events of one JSON value into either a built value or its compact text. The text
 * writer appends each token to one buffer and keeps a stack entry per open level; only a key
 * repeated within an object makes `text` parse that buffer and write it anew.
 */
#include "json_build.hpp"

#include <cstring>
#include <limits>
#include <utility>

namespace quillmap::json_build {

ValueBuilder::ValueBuilder() {
  stack_.reset();
}

void ValueBuilder::reset(json::storage_ptr storage) {
  stack_.reset(std::move(storage));
}

json::value ValueBuilder::release() {
  json::value built = stack_.release();
  // The stack must be reset before it is used again; the built value still names the storage to go
  // on with.
  stack_.reset(built.storage());
  return built;
}

void TextWriter::reset() {
  out_.clear();
  has_items_.clear();
  keys_.clear();
  opened_.clear();
  after_key_ = false;
  in_string_ = false;
  repeated_ = false;
}

std::string_view TextWriter::text() {
  if (repeated_) {
    // What was written is JSON still: read whole, each key keeps its first place and last value.
    auto read =
        json::parse(out_, std::numeric_limits<std::size_t>::max(), json::LoneSurrogates::kRefuse);
    out_ = json::write(read.value());
    repeated_ = false;
  }
  return out_;
}

// In {"a":1,"b":2}, `a` marks the object as begun, 1 only clears `after_key_`, and `b` then adds
// the comma.
void TextWriter::next_item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
}

void TextWriter::begin_object() {
  next_item();
  out_ += '{';
  has_items_.push_back(false);
  opened_.push_back(keys_.size());
}

void TextWriter::key(std::string_view key) {
  next_item();
  out_ += '"';
  // An offset rather than a view, since appending may move the buffer.
  const Key written{out_.size(), 0};
  json::append_escaped(out_, key);
  const std::size_t size = out_.size() - written.at;
  // Looks only at the innermost open object's keys; equal keys escape to equal bytes, so the
  // escaped texts can be compared.
  for (std::size_t i = opened_.back(); i < keys_.size() && !repeated_; ++i) {
    repeated_ = keys_[i].size == size &&
                std::memcmp(out_.data() + keys_[i].at, out_.data() + written.at, size) == 0;
  }
  keys_.push_back({written.at, size});
  out_ += "\":";
  after_key_ = true;
}

void TextWriter::end_object(std::size_t) {
  out_ += '}';
  has_items_.pop_back();
  // Leaves the enclosing object's keys last again, for its next key to be compared with.
  keys_.resize(opened_.back());
  opened_.pop_back();
}

void TextWriter::begin_array() {
  next_item();
  out_ += '[';
  has_items_.push_back(false);
}

void TextWriter::end_array(std::size_t) {
  out_ += ']';
  has_items_.pop_back();
}

void TextWriter::string_part(std::string_view part) {
  if (!in_string_) {
    next_item();
    out_ += '"';
    in_string_ = true;
  }
  json::append_escaped(out_, part);
}

void TextWriter::string(std::string_view last) {
  // Writes the opening quote too when no part came before, even for an empty string.
  string_part(last);
  out_ += '"';
  in_string_ = false;
}

void TextWriter::int64(std::int64_t i) {
  next_item();
  json::write_to(out_, json::value(i));
}

void TextWriter::uint64(std::uint64_t u) {
  next_item();
  json::write_to(out_, json::value(u));
}

void TextWriter::number(double d) {
  next_item();
  json::write_to(out_, json::value(d));
}

void TextWriter::boolean(bool b) {
  next_item();
  out_ += b ? "true" : "false";
}

void TextWriter::null() {
  next_item();
  out_ += "null";
}

}  // namespace quillmap::json_build
