#include "wire/rows.hpp"

#include <algorithm>
#include <utility>

namespace quillmap::wire {

using deserializer::Issue;

void PickedMembers::reset(json::storage_ptr storage, std::span<const std::string_view> keys) {
  storage_ = std::move(storage);
  keys_ = keys;
  value_ = json::value(storage_);
  text_.clear();
  depth_ = 0;
  picked_ = false;
  building_ = false;
}

bool PickedMembers::builds() {
  if (depth_ == 1 && picked_) {
    picked_ = false;
    building_ = true;
    member_.reset(storage_);
  }
  return building_;
}

void PickedMembers::ended() {
  if (!building_ || depth_ != 1) return;
  building_ = false;
  // As json::parse keeps a key given twice: its first place, its last value.
  value_.get_object()[key_] = member_.release();
}

void PickedMembers::begin_object() {
  if (builds()) {
    member_.begin_object();
  } else if (depth_ == 0) {
    value_ = json::object(storage_);
  }
  ++depth_;
}

void PickedMembers::key(std::string_view key) {
  if (building_) {
    member_.key(key);
  } else if (depth_ == 1) {
    picked_ = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    if (picked_) key_.assign(key);
  }
}

void PickedMembers::end_object(std::size_t members) {
  --depth_;
  if (building_) member_.end_object(members);
  ended();
}

void PickedMembers::begin_array() {
  if (builds()) {
    member_.begin_array();
  } else if (depth_ == 0) {
    value_ = json::array(storage_);
  }
  ++depth_;
}

void PickedMembers::end_array(std::size_t items) {
  --depth_;
  if (building_) member_.end_array(items);
  ended();
}

void PickedMembers::string_part(std::string_view part) {
  if (builds()) {
    member_.string_part(part);
  } else if (depth_ == 0) {
    text_.append(part);
  }
}

void PickedMembers::string(std::string_view last) {
  if (builds()) {
    member_.string(last);
    ended();
  } else if (depth_ == 0) {
    text_.append(last);
    value_ = json::value(json::string(text_, storage_));
  }
}

void PickedMembers::int64(std::int64_t i) {
  if (builds()) {
    member_.int64(i);
    ended();
  } else if (depth_ == 0) {
    value_ = json::value(i, storage_);
  }
}

void PickedMembers::uint64(std::uint64_t u) {
  if (builds()) {
    member_.uint64(u);
    ended();
  } else if (depth_ == 0) {
    value_ = json::value(u, storage_);
  }
}

void PickedMembers::number(double d) {
  if (builds()) {
    member_.number(d);
    ended();
  } else if (depth_ == 0) {
    value_ = json::value(d, storage_);
  }
}

void PickedMembers::boolean(bool b) {
  if (builds()) {
    member_.boolean(b);
    ended();
  } else if (depth_ == 0) {
    value_ = json::value(b, storage_);
  }
}

void PickedMembers::null() {
  if (builds()) {
    member_.null();
    ended();
  } else if (depth_ == 0) {
    value_ = json::value(nullptr, storage_);
  }
}

std::optional<Issue> RowReader::end() {
  const std::size_t read = items_read();
  std::optional<Issue> problem;
  if (no_row_) {
    problem = Issue::invalid_type(other_.value(), expected_);
  } else if (read < min_cells_) {
    problem = Issue{Issue::TooFewCells{}, {}};
  } else if (read > max_cells_ && count_ == CellCount::kFirst) {
    problem = Issue{Issue::TooManyCells{}, {}};
  } else if (failure_) {
    problem = std::move(failure_);
  } else if (read > max_cells_) {
    problem = Issue{Issue::TooManyCells{}, {}};
  }
  restart();
  no_row_ = false;
  failure_.reset();
  return problem;
}

json_events::Reader& RowReader::outside() {
  // A row opens as the routed list: any other value is none.
  no_row_ = true;
  other_.reset();
  return other_;
}

}  // namespace quillmap::wire
