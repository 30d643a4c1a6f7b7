#include "json_build.hpp"

#include <cstring>
#include <limits>
#include <utility>

namespace quillmap::json_build {

ValueBuilder::ValueBuilder(const Renaming* renaming) : renaming_(renaming) {
  stack_.reset();
}

void ValueBuilder::reset(json::storage_ptr storage) {
  depth_ = 0;
  skip_ = 0;
  skipped_ = 0;
  seen_.clear();
  seen_texts_.clear();
  stack_.reset(std::move(storage));
}

json::value ValueBuilder::release() {
  json::value built = stack_.release();
  stack_.reset(built.storage());
  return built;
}

void ValueBuilder::begin_object() {
  if (skip_ != 0) {
    ++skip_;
    return;
  }
  if (depth_ == 0) listed_ = false;
  ++depth_;
}

void ValueBuilder::key(std::string_view key) {
  if (skip_ != 0) return;
  if (in_record()) {
    const std::string_view name = renaming_->rename(key, renamed_);
    if (!builds(key, name)) {
      skip_ = 1;
      ++skipped_;
      return;
    }
    key = name;
  }
  stack_.push_key(key);
}

void ValueBuilder::end_object(std::size_t members) {
  if (skip_ != 0) {
    if (--skip_ == 1) skip_ = 0;
    return;
  }
  if (in_record()) members = record_ends(members);
  --depth_;
  stack_.push_object(members);
}

void ValueBuilder::begin_array() {
  if (skip_ != 0) {
    ++skip_;
    return;
  }
  if (depth_ == 0) listed_ = true;
  ++depth_;
}

void ValueBuilder::end_array(std::size_t items) {
  if (skip_ != 0) {
    if (--skip_ == 1) skip_ = 0;
    return;
  }
  --depth_;
  stack_.push_array(items);
}

bool ValueBuilder::builds(std::string_view key, std::string_view name) {
  // A key kept as it is that no other key is renamed to is alone in its place, however often it
  // comes: the value stack keeps its first place and its last value.
  const bool renamed = name.data() != key.data();
  if (!renamed && renaming_->may_be_new_name != nullptr && !renaming_->may_be_new_name(key)) {
    return true;
  }
  const auto text = [this](std::size_t at, std::size_t size) {
    return std::string_view(seen_texts_).substr(at, size);
  };
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    if (text(seen_[i].at, seen_[i].key_size) != key) continue;
    for (std::size_t j = i + 1; j < seen_.size(); ++j) {
      if (text(seen_[j].at + seen_[j].key_size, seen_[j].name_size) == name) return false;
    }
    return true;
  }
  seen_.push_back({seen_texts_.size(), key.size(), name.size()});
  seen_texts_.append(key);
  seen_texts_.append(name);
  return true;
}

std::size_t ValueBuilder::record_ends(std::size_t members) {
  for (const std::string_view name : renaming_->added) {
    if (!builds(name, name)) continue;
    stack_.push_key(name);
    stack_.push_null();
    ++members;
  }
  seen_.clear();
  seen_texts_.clear();
  return members - std::exchange(skipped_, 0);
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
  const Key written{out_.size(), 0};
  json::append_escaped(out_, key);
  const std::size_t size = out_.size() - written.at;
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
