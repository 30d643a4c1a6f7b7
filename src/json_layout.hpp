// Building an object of members that are known to have distinct keys, each built in place by
// its caller and then moved into the object, which holds room for all of them from the start.
#pragma once

#include <boost/json/object.hpp>
#include <cstddef>
#include <utility>

namespace quillmap::json_layout {

/// The object, built in `storage`, of the `n` members that `put(at, i)` builds at `at` (one
/// member each, of keys distinct among them).
template <class Put>
boost::json::object distinct_object(const boost::json::storage_ptr& storage, std::size_t n,
                                    Put put) {
  boost::json::object out(storage);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    alignas(boost::json::key_value_pair) unsigned char room[sizeof(boost::json::key_value_pair)];
    auto* const member = reinterpret_cast<boost::json::key_value_pair*>(room);
    put(member, i);
    out.emplace(member->key(), std::move(member->value()));
    member->~key_value_pair();
  }
  return out;
}

}  // namespace quillmap::json_layout
