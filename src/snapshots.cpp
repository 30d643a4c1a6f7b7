/*
 * Keeps listings in memory and hands them back until they expire or are dropped to make room.
 * store_erased puts one in; fetch_erased finds it by key, last_like_erased by type and arguments
 * alone. They work under one lock on the same Inner, where total has to stay the sum of the
 * weights held. The data travels as a void pointer, so comparing type_index is what makes the cast
 * back in the header's templates sound.
 */
#include "snapshots.hpp"

#include <algorithm>
#include <limits>

namespace quillmap::snapshots {
namespace {

constexpr std::uint64_t kWeightPerByte = 13;
constexpr std::uint64_t kMostWeight = std::numeric_limits<std::uint64_t>::max();

// With a ttl of zero even an entry made at `now` is expired.
bool is_expired(const Entry& entry, Instant now, MonotonicClock::duration ttl) {
  const MonotonicClock::duration age =
      now < entry.created ? MonotonicClock::duration::zero() : now - entry.created;
  return age >= ttl;
}

}  // namespace

std::uint64_t weight_of(std::uint64_t json_length) {
  // Compared by division because the product could wrap to a small weight and pass the limits.
  return json_length > kMostWeight / kWeightPerByte ? kMostWeight : json_length * kWeightPerByte;
}

std::uint64_t Snapshots::most_taken_length() const {
  if (settings_.max_entries == 0) return 0;
  // With the default settings 8388608 / 13 gives 645277, which weighs 8388601; one byte more would
  // weigh 8388614, over the limit.
  const std::uint64_t most = std::min(settings_.max_entry_bytes, settings_.max_bytes);
  // weight_of saturates at the largest weight, which every length then weighs at most.
  return most == kMostWeight ? most : most / kWeightPerByte;
}

void Inner::expire(Instant now, MonotonicClock::duration ttl) {
  std::size_t i = 0;
  while (i < entries.size()) {
    if (is_expired(entries[i], now, ttl)) {
      remove(i);  // the last entry moved into place i: look at i again
    } else {
      ++i;
    }
  }
}

void Inner::remove(std::size_t index) {
  // Taken off first: the next line may overwrite this entry's weight.
  total -= entries[index].weight;
  if (index + 1 != entries.size()) entries[index] = std::move(entries.back());
  entries.pop_back();
}

Snapshots::Snapshots(std::uint64_t started, Settings settings)
    : started_(started), settings_(settings) {}

Snapshots::Guard Snapshots::lock() {
  return Guard(mutex_, inner_);
}

SnapshotKey Snapshots::reserve() {
  const Guard inner = lock();
  return SnapshotKey{started_, ++inner->sequence};
}

void Snapshots::store_erased(std::shared_ptr<const void> data, std::type_index type,
                             SnapshotKey key, const json::object& args, std::uint64_t weight,
                             Instant now) {
  if (key.started != started_ || !takes(weight)) return;
  // Copied before the lock: the copy allocates, and the section under the lock stays short.
  json::object kept_args = args;
  const Guard inner = lock();
  // Expired entries go first, so that a live one is dropped only if room is still lacking.
  inner->expire(now, settings_.ttl);
  // Ends at the latest with an empty store, since takes has checked that the weight alone fits.
  while (!inner->entries.empty() && (inner->entries.size() >= settings_.max_entries ||
                                     inner->total + weight > settings_.max_bytes)) {
    std::size_t least = 0;
    for (std::size_t i = 1; i < inner->entries.size(); ++i) {
      if (inner->entries[i].used < inner->entries[least].used) least = i;
    }
    inner->remove(least);
  }
  ++inner->uses;
  inner->total += weight;
  inner->entries.push_back(
      Entry{std::move(kept_args), now, std::move(data), type, key.n, weight, inner->uses});
}

std::shared_ptr<const void> Snapshots::fetch_erased(SnapshotKey key, std::type_index type,
                                                    const json::object& args, Instant now) {
  if (key.started != started_) return nullptr;
  const Guard inner = lock();
  for (std::size_t i = 0; i < inner->entries.size(); ++i) {
    Entry& entry = inner->entries[i];
    if (entry.n != key.n) continue;
    if (is_expired(entry, now, settings_.ttl)) {
      // `entry` may refer to another listing or none after this, so it must not be read again.
      inner->remove(i);
      return nullptr;
    }
    // Boost.JSON compares objects regardless of member order and numbers by kind, so 1 and
    // 1.0 differ while the same integer read as signed or unsigned matches.
    if (entry.args != args || entry.type != type) return nullptr;
    entry.used = ++inner->uses;
    return entry.data;
  }
  return nullptr;
}

std::shared_ptr<const void> Snapshots::last_like_erased(std::type_index type,
                                                        const json::object& args, Instant now) {
  const Guard inner = lock();
  const Entry* last = nullptr;
  for (const Entry& entry : inner->entries) {
    // Expired entries are passed over, not removed, as a removal would shift entries under the
    // loop and `last`.
    if (entry.type != type || is_expired(entry, now, settings_.ttl) || entry.args != args) continue;
    if (last == nullptr || entry.used > last->used) last = &entry;
  }
  return last != nullptr ? last->data : nullptr;
}

}  // namespace quillmap::snapshots
