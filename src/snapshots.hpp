// The in-memory store of listings that cursors point into: a paged tool keeps the whole listing
// here after its first page so that later pages are cut from it instead of asking Logseq again.
// Small and short-lived: a few entries, a bounded weight, a fixed lifetime, least recently used
// dropped first. Losing a listing is never an error; the tool reads it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "json.hpp"

namespace quillmap::snapshots {

/// The key of a kept listing: the store's start stamp and a sequence number within it.
struct SnapshotKey {
  std::uint64_t started = 0;  // milliseconds since the Unix epoch when the server started
  std::uint64_t n = 0;
  friend bool operator==(const SnapshotKey&, const SnapshotKey&) = default;
};

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

/// The weight of a listing whose compact JSON text is `json_length` bytes long: 13 times that,
/// saturating. An estimate of the memory the listing occupies.
std::uint64_t weight_of(std::uint64_t json_length);

/// One kept listing.
struct Entry {
  json::object args;  // the stored arguments of the call that made it
  Instant created;
  std::shared_ptr<const void> data;
  std::type_index type;  // the listing's type, for the fetch's type test
  std::uint64_t n = 0;
  std::uint64_t weight = 0;
  std::uint64_t used = 0;  // `uses` when stored or last fetched; the smallest is least recent
};

/// The part of the store under its mutex.
struct Inner {
  std::vector<Entry> entries;  // in no order: a removal moves the last entry into the hole
  std::uint64_t sequence = 0;  // the last sequence number handed out
  std::uint64_t uses = 0;      // raised by every store and every successful fetch
  std::uint64_t total = 0;     // the sum of the entries' weights

  /// Removes every entry whose age at `now` is at least `ttl` (an instant before an entry's
  /// creation counts as age zero).
  void expire(Instant now, MonotonicClock::duration ttl);
  /// Removes the entry at `index`, which must be below the number of entries.
  void remove(std::size_t index);
};

/// The fixed limits of a store.
struct Settings {
  std::uint64_t max_entries = 16;
  std::uint64_t max_bytes = 32 * 1024 * 1024;
  std::uint64_t max_entry_bytes = 8 * 1024 * 1024;
  MonotonicClock::duration ttl = std::chrono::seconds(60);
};

/// A listing as a tool call holds it.
template <class T>
struct Listing {
  std::shared_ptr<const T> data;
  SnapshotKey key;
  bool from_store = false;  // the call fetched it, so it is kept already
};

/// The store, shared by reference counting with every tool call. Each operation holds the mutex
/// for a short section that waits on nothing. The program uses the store on its one scheduler
/// thread only, where the lock is never contended and costs next to nothing; it is kept because
/// the store, unlike the client's connections, holds no thread-bound I/O object, so the lock
/// alone keeps it sound for a caller on another thread (a benchmark, a test, work moved off the
/// scheduler), and `lock` hands out the inner part only under it.
class Snapshots {
 public:
  /// The mutex held, with access to the inner part.
  class Guard {
   public:
    Inner& operator*() const { return *inner_; }
    Inner* operator->() const { return inner_; }

   private:
    friend class Snapshots;
    Guard(std::mutex& mutex, Inner& inner) : lock_(mutex), inner_(&inner) {}
    std::unique_lock<std::mutex> lock_;
    Inner* inner_;
  };

  explicit Snapshots(std::uint64_t started, Settings settings = {});

  std::uint64_t started() const { return started_; }
  const Settings& settings() const { return settings_; }

  /// A new key, whether or not anything is ever stored under it.
  SnapshotKey reserve();

  /// Whether a listing of this weight is within the limits of what is kept.
  bool takes(std::uint64_t weight) const {
    return weight <= settings_.max_entry_bytes && weight <= settings_.max_bytes &&
           settings_.max_entries > 0;
  }

  /// The longest compact JSON text of a listing that `takes` its weight_of: a listing weighed
  /// past it is not kept, whatever its whole length.
  std::uint64_t most_taken_length() const;

  /// Keeps the listing under its key, making room by dropping expired and then least recently
  /// used entries. Does nothing for a listing that came out of the store, a key of another start
  /// of the server, or a weight over a limit. Whether it was kept is not reported.
  template <class T>
  void store(const Listing<T>& listing, const json::object& args, std::uint64_t weight,
             Instant now) {
    if (listing.from_store) return;
    store_erased(listing.data, typeid(T), listing.key, args, weight, now);
  }

  /// The listing kept under the key with the same stored arguments and of type T, or null. An
  /// expired entry is removed on the way.
  template <class T>
  std::shared_ptr<const T> fetch(SnapshotKey key, const json::object& args, Instant now) {
    return std::static_pointer_cast<const T>(fetch_erased(key, typeid(T), args, now));
  }

  /// The listing of type T kept with the same stored arguments that was stored or fetched last,
  /// unexpired at `now`, or null; looking is no use of it. For a caller about to keep a listing
  /// that may equal it, which may then keep that one again instead.
  template <class T>
  std::shared_ptr<const T> last_like(const json::object& args, Instant now) {
    return std::static_pointer_cast<const T>(last_like_erased(typeid(T), args, now));
  }

  Guard lock();

 private:
  void store_erased(std::shared_ptr<const void> data, std::type_index type, SnapshotKey key,
                    const json::object& args, std::uint64_t weight, Instant now);
  std::shared_ptr<const void> fetch_erased(SnapshotKey key, std::type_index type,
                                           const json::object& args, Instant now);
  std::shared_ptr<const void> last_like_erased(std::type_index type, const json::object& args,
                                               Instant now);

  const std::uint64_t started_;
  const Settings settings_;
  std::mutex mutex_;
  Inner inner_;
};

}  // namespace quillmap::snapshots
