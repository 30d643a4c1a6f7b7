// How the process's allocator is set up: glibc's malloc, the same in the binary as in the tests
// and the sanitizer builds, with only its choices of when memory goes back to the system changed.
//
// glibc keeps the heap that a large answer grew: its freed pieces lie between live ones, so the
// heap's top rarely shrinks, and a server that read a large page list once would keep that memory
// for the rest of its life. The idle releaser hands it back once calls stop.
//
// Between calls the heap is kept, not given back: by default glibc maps every block of 128 KiB
// or more on its own and unmaps it when freed, and hands the heap's free top back at once, so
// each call that read a mid-sized answer faulted its memory in again. The idle releaser gives it
// back instead.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>

namespace quillmap::allocation {

/// Blocks from this size on are mapped on their own, so that a list of a large answer goes back
/// to the system when freed.
inline constexpr std::size_t kMapFrom = std::size_t{4} << 20;
/// Free heap at the top is given back at once only beyond this; the idle releaser takes the rest.
inline constexpr std::size_t kTrimFrom = std::size_t{128} << 20;

/// Keeps the heap between calls; call once, at the start of the process.
void tune();

/// Free heap below this is kept: the next calls reuse it, and giving it back costs page faults.
inline constexpr std::size_t kReleaseFrom = std::size_t{4} << 20;
/// How long after the last call ended the free heap is given back. Given back after every call,
/// each of a run of large calls would fault the whole heap in again.
inline constexpr std::chrono::milliseconds kReleaseAfter{500};

/// Empties the arena pool; if much of the heap is free, gives it back.
void give_back();

/// Gives free heap back to the system once no call has run for a while (kReleaseAfter). The wait
/// is started when the first call of a run ends and is not moved by the calls after it: when it
/// runs out it waits again for what is left since the last call ended. Restarting it after every
/// call cost two timer changes in the kernel per call. The wait's timer belongs to its own
/// handler, so a releaser that outlives its scheduler holds nothing of it; the releaser's end
/// cancels a pending release, so that it never delays the end of the process.
class IdleReleaser {
 public:
  using Release = void (*)();

  explicit IdleReleaser(std::chrono::milliseconds after = kReleaseAfter,
                        Release release = give_back);
  IdleReleaser(const IdleReleaser&) = delete;
  IdleReleaser& operator=(const IdleReleaser&) = delete;
  IdleReleaser(IdleReleaser&&) = default;
  IdleReleaser& operator=(IdleReleaser&&) = default;
  ~IdleReleaser();

  /// Called when a call starts: no release while it runs, since it would give back the heap the
  /// call is about to fill again.
  void call_started();
  /// Called when a call has ended: when no other call runs, the release is due `after` from now
  /// (a run of calls ends in one release), waited for on `executor`.
  void call_ended(const boost::asio::any_io_executor& executor);

  /// What the wait's handler shares with the releaser.
  struct Calls;

 private:
  std::shared_ptr<Calls> calls_;
  std::weak_ptr<boost::asio::steady_timer> pending_;
};

}  // namespace quillmap::allocation
