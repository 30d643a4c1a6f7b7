/*
 * Builds an answer that is no list whole, in the storage given.
 */
#include "json_list.hpp"

#include <utility>

namespace quillmap::json_list {

ListReader::ListReader(ElementSink& sink, json::storage_ptr storage)
    : sink_(sink), storage_(std::move(storage)) {}

std::optional<json::value> ListReader::take() {
  // A list never reaches `outside`, so the builder has nothing to release.
  if (listed_) return std::nullopt;
  return whole_.release();
}

json_events::Reader& ListReader::outside() {
  whole_.reset(storage_);
  return whole_;
}

}  // namespace quillmap::json_list
