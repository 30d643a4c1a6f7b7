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
  std::optional<Issue> problem;
  if (no_row_) {
    problem = Issue::invalid_type(other_.value(), expected_);
  } else if (read_ < min_cells_) {
    problem = Issue{Issue::TooFewCells{}, {}};
  } else if (read_ > max_cells_ && count_ == CellCount::kFirst) {
    problem = Issue{Issue::TooManyCells{}, {}};
  } else if (failure_) {
    problem = std::move(failure_);
  } else if (read_ > max_cells_) {
    problem = Issue{Issue::TooManyCells{}, {}};
  }
  cell_ = nullptr;
  depth_ = 0;
  read_ = 0;
  no_row_ = false;
  in_string_ = false;
  failure_.reset();
  return problem;
}

void RowReader::begin_value() {
  if (depth_ == 0) {
    // A row opens in `begin_array`: any other value is none.
    no_row_ = true;
    other_.reset();
    cell_ = &other_;
  } else if (depth_ == 1 && !no_row_) {
    // As a whole reader, which reads no cell past the most it reads nor after one refused.
    cell_ = read_ < max_cells_ && !failure_ ? &cells_.begin_cell(read_) : &skipper_;
  }
}

void RowReader::end_value() {
  if (depth_ != 1 || no_row_) return;
  if (cell_ != &skipper_) failure_ = cells_.end_cell(read_);
  ++read_;
}

void RowReader::begin_object() {
  begin_value();
  cell_->begin_object();
  ++depth_;
}

void RowReader::end_object(std::size_t members) {
  cell_->end_object(members);
  --depth_;
  end_value();
}

void RowReader::begin_array() {
  if (depth_ == 0) {
    depth_ = 1;
    return;
  }
  begin_value();
  cell_->begin_array();
  ++depth_;
}

void RowReader::end_array(std::size_t items) {
  if (depth_ == 1 && !no_row_) {
    depth_ = 0;
    return;
  }
  cell_->end_array(items);
  --depth_;
  end_value();
}

void RowReader::string_part(std::string_view part) {
  if (!in_string_) begin_value();
  in_string_ = true;
  cell_->string_part(part);
}

void RowReader::string(std::string_view last) {
  if (!in_string_) begin_value();
  in_string_ = false;
  cell_->string(last);
  end_value();
}

void RowReader::int64(std::int64_t i) {
  begin_value();
  cell_->int64(i);
  end_value();
}

void RowReader::uint64(std::uint64_t u) {
  begin_value();
  cell_->uint64(u);
  end_value();
}

void RowReader::number(double d) {
  begin_value();
  cell_->number(d);
  end_value();
}

void RowReader::boolean(bool b) {
  begin_value();
  cell_->boolean(b);
  end_value();
}

void RowReader::null() {
  begin_value();
  cell_->null();
  end_value();
}

}  // namespace quillmap::wire
