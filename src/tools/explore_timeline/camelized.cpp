#include "tools/explore_timeline/camelized.hpp"

#include <algorithm>
#include <utility>

#include "block_tree.hpp"

namespace quillmap::tools::explore_timeline::camelized {
namespace {

// Whether the key holds an ASCII upper-case letter, as every key that camelCasing changes comes
// to: a key without one is the camelCase of no other.
bool may_be_new_name(std::string_view key) {
  return std::ranges::any_of(key, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

void RowBuilder::reset(json::storage_ptr storage) {
  depth_ = 0;
  skip_ = 0;
  skipped_ = 0;
  seen_.clear();
  seen_texts_.clear();
  built_.reset(std::move(storage));
}

void RowBuilder::begin_object() {
  if (skip_ != 0) {
    ++skip_;
    return;
  }
  if (depth_ == 0) listed_ = false;
  ++depth_;
  built_.begin_object();
}

void RowBuilder::key(std::string_view key) {
  if (skip_ != 0) return;
  if (in_record()) {
    const std::string_view name = block_tree::camelize(key, renamed_);
    if (!builds(key, name)) {
      skip_ = 1;
      ++skipped_;
      return;
    }
    key = name;
  }
  built_.key(key);
}

void RowBuilder::end_object(std::size_t members) {
  if (skip_ != 0) {
    if (--skip_ == 1) skip_ = 0;
    return;
  }
  if (in_record()) members = record_ends(members);
  --depth_;
  built_.end_object(members);
}

void RowBuilder::begin_array() {
  if (skip_ != 0) {
    ++skip_;
    return;
  }
  if (depth_ == 0) listed_ = true;
  ++depth_;
  built_.begin_array();
}

void RowBuilder::end_array(std::size_t items) {
  if (skip_ != 0) {
    if (--skip_ == 1) skip_ = 0;
    return;
  }
  --depth_;
  built_.end_array(items);
}

bool RowBuilder::builds(std::string_view key, std::string_view name) {
  // A key kept as it is that no other key is renamed to is alone in its place, however often it
  // comes: the builder keeps its first place and its last value.
  const bool renamed = name.data() != key.data();
  if (!renamed && !may_be_new_name(key)) return true;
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

std::size_t RowBuilder::record_ends(std::size_t members) {
  for (const std::string_view name : block_tree::kNodeMembers) {
    if (!builds(name, name)) continue;
    built_.key(name);
    built_.null();
    ++members;
  }
  seen_.clear();
  seen_texts_.clear();
  return members - std::exchange(skipped_, 0);
}

std::shared_ptr<quillmap::wire::BuiltElementsReader<std::optional<json::value>, RowBuilder>>
block_rows_reader(json::storage_ptr storage) {
  return std::make_shared<
      quillmap::wire::BuiltElementsReader<std::optional<json::value>, RowBuilder>>(
      quillmap::wire::kDatascriptQuery, quillmap::wire::block_row, std::move(storage));
}

}  // namespace quillmap::tools::explore_timeline::camelized
