// Finding a list's places by id, for lists built and searched within one call: one table for
// the whole list rather than a piece of memory for each id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmap::id_places {

/// Places in a list, found by an id: a table of one more than each place (0 where none is), at
/// the id's hash or the first free slot after it, with room for twice the ids it is made for. A
/// map cost a piece of memory for each id, and a sorted list a search of a dozen steps.
class IdPlaces {
 public:
  /// Empty, with room for `ids` ids.
  void reset(std::size_t ids) {
    std::size_t size = 16;
    shift_ = 60;
    while (size < 2 * ids) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, 0);
  }

  /// The slot of `id`, which `reset` made room for: one more than its place, or the free slot
  /// (0) to give it one. `id_at(place)` gives the id of a place held.
  template <class IdAt>
  std::size_t& slot(std::int64_t id, IdAt id_at) {
    return slots_[index_of(id, id_at)];
  }

  /// One more than the place of `id`; 0 when it has none, or before the first `reset`.
  template <class IdAt>
  std::size_t place_of(std::int64_t id, IdAt id_at) const {
    return slots_.empty() ? 0 : slots_[index_of(id, id_at)];
  }

 private:
  template <class IdAt>
  std::size_t index_of(std::int64_t id, IdAt id_at) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the id, and the ids of a
    // graph lie close together.
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
    const std::size_t last = slots_.size() - 1;
    std::size_t at = (static_cast<std::uint64_t>(id) * kGolden) >> shift_;
    while (slots_[at] != 0 && id_at(slots_[at] - 1) != id) at = (at + 1) & last;
    return at;
  }

  std::vector<std::size_t> slots_;
  int shift_ = 64;  // the hash's bits past those of a slot
};

}  // namespace quillmap::id_places
