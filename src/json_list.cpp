#include "json_list.hpp"

#include <utility>

namespace quillmap::json_list {

ListReader::ListReader(ElementSink& sink, json::storage_ptr storage)
    : sink_(sink), storage_(std::move(storage)) {}

std::optional<json::value> ListReader::take() {
  if (listed_) return std::nullopt;
  return whole_.release();
}

void ListReader::begin_value() {
  if (depth_ == 0) {
    // The answer itself: a list goes to the sink, anything else is built.
    whole_.reset(storage_);
    element_ = &whole_;
  } else if (depth_ == 1 && listed_) {
    element_ = wanted_ ? &sink_.begin(index_) : &skipper_;
  }
}

void ListReader::end_value() {
  if (depth_ != 1 || !listed_) return;
  if (wanted_) wanted_ = sink_.end(index_);
  ++index_;
}

void ListReader::begin_object() {
  begin_value();
  element_->begin_object();
  ++depth_;
}

void ListReader::end_object(std::size_t members) {
  element_->end_object(members);
  --depth_;
  end_value();
}

void ListReader::begin_array() {
  if (depth_ == 0) {
    listed_ = true;
    depth_ = 1;
    return;
  }
  begin_value();
  element_->begin_array();
  ++depth_;
}

void ListReader::end_array(std::size_t items) {
  if (depth_ == 1 && listed_) {
    depth_ = 0;
    return;
  }
  element_->end_array(items);
  --depth_;
  end_value();
}

void ListReader::string_part(std::string_view part) {
  if (!in_string_) begin_value();
  in_string_ = true;
  element_->string_part(part);
}

void ListReader::string(std::string_view last) {
  if (!in_string_) begin_value();
  in_string_ = false;
  element_->string(last);
  end_value();
}

void ListReader::int64(std::int64_t i) {
  begin_value();
  element_->int64(i);
  end_value();
}

void ListReader::uint64(std::uint64_t u) {
  begin_value();
  element_->uint64(u);
  end_value();
}

void ListReader::number(double d) {
  begin_value();
  element_->number(d);
  end_value();
}

void ListReader::boolean(bool b) {
  begin_value();
  element_->boolean(b);
  end_value();
}

void ListReader::null() {
  begin_value();
  element_->null();
  end_value();
}

}  // namespace quillmap::json_list
