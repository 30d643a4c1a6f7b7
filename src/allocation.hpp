// How the process's allocator is set up. The server's work is mostly building JSON values of
// many small pieces and dropping them whole; glibc's fast bins keep those pieces apart until a
// later large allocation has to sweep them together, which measured as about a third of the
// time spent reading an answer. Without them, reading answers runs 40 to 70 % faster.
//
// glibc also keeps the heap that a large answer grew: its freed pieces lie between live ones, so
// the heap's top rarely shrinks, and a server that read a 30 MB page list once would stay at some
// 150 MiB for the rest of its life. The releaser hands such free memory back after a call.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace quillmap::allocation {

/// Turns glibc's fast bins off; call once, at the start of the process.
void tune();

using Instant = std::chrono::steady_clock::time_point;

/// Free heap below this is kept: the next calls reuse it, and giving it back costs page faults.
inline constexpr std::size_t kReleaseFrom = std::size_t{4} << 20;
/// The least time between two releases, so that a run of large calls pays for one per second.
inline constexpr std::chrono::milliseconds kReleaseGap{1000};

/// Whether `free_bytes` of free heap are given back at `now` when the last release was at `last`.
bool should_release(std::size_t free_bytes, Instant now, std::optional<Instant> last);

/// Gives free heap back to the system after a call, at most once a kReleaseGap.
class Releaser {
 public:
  /// Called when a call has ended; answers whether memory was given back.
  bool after_call(Instant now);

 private:
  std::optional<Instant> last_;
};

}  // namespace quillmap::allocation
