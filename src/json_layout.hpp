// Boost.JSON 1.81's layout of a small object, reached through the member it keeps private, for
// building objects whose members are built in place: Boost's own building of an object compares
// each key with every key before it and grows its table as members come. On any other Boost,
// QUILLMAP_BOOST_LAYOUT is 0 and objects are built by Boost itself, so that a layout changed
// under the same names cannot build values wrongly.
#pragma once

#include <boost/json/object.hpp>
#include <boost/version.hpp>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if BOOST_VERSION == 108100
#define QUILLMAP_BOOST_LAYOUT 1
#else
#define QUILLMAP_BOOST_LAYOUT 0
#endif

#if QUILLMAP_BOOST_LAYOUT
namespace quillmap::json_layout {
// Each file that includes this reaches the table through an explicit instantiation of its own,
// which may name a member that is not public: in an unnamed namespace, the instantiations of two
// files are of two templates, not one instantiated twice, and what uses them is each file's own.
namespace {

auto& table_of(boost::json::object& object);
template <auto Table>
struct TableOf {
  friend auto& table_of(boost::json::object& object) { return object.*Table; }
};
template struct TableOf<&boost::json::object::t_>;

/// Gives `object`, empty and with no table yet, room for `n` members (one to Boost's most of a
/// small object) as Boost allocates a small table, and none of them built: members are then built
/// in place from object.begin() on, and count once `set_size` says so. Allocating it directly
/// spares reserve's check for members to move and a table to free.
inline void make_small_table(boost::json::object& object, std::size_t n) {
  auto*& table = table_of(object);
  using Table = std::remove_pointer_t<std::remove_reference_t<decltype(table)>>;
  table = static_cast<Table*>(
      object.storage()->allocate(sizeof(Table) + n * sizeof(boost::json::key_value_pair)));
  table->capacity = static_cast<std::uint32_t>(n);
  table->size = 0;
  table->salt = reinterpret_cast<std::uintptr_t>(table);
}

/// Tells an object given its table by `make_small_table` that its first `size` members are
/// built.
inline void set_size(boost::json::object& object, std::size_t size) {
  table_of(object)->size = static_cast<std::uint32_t>(size);
}

}  // namespace
}  // namespace quillmap::json_layout
#endif

namespace quillmap::json_layout {
namespace {

/// The object, built in `storage`, of the `n` members that `put(at, i)` builds at `at` (one
/// member each, of keys distinct among them, and no more than Boost's most of a small object).
template <class Put>
boost::json::object distinct_object(const boost::json::storage_ptr& storage, std::size_t n,
                                    Put put) {
  boost::json::object out(storage);
#if QUILLMAP_BOOST_LAYOUT
  // Built in place, without emplace's comparing of each key with every one before it. Its size
  // grows with each member built, so that one that fails to build leaves the object whole.
  if (n == 0) return out;
  make_small_table(out, n);
  for (std::size_t i = 0; i < n; ++i) {
    put(out.begin() + i, i);
    set_size(out, i + 1);
  }
#else
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    alignas(boost::json::key_value_pair) unsigned char room[sizeof(boost::json::key_value_pair)];
    auto* const member = reinterpret_cast<boost::json::key_value_pair*>(room);
    put(member, i);
    out.emplace(member->key(), std::move(member->value()));
    member->~key_value_pair();
  }
#endif
  return out;
}

}  // namespace
}  // namespace quillmap::json_layout
