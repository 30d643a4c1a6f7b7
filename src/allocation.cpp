/*
 * Sets malloc's thresholds and gives free heap back after a quiet spell. IdleReleaser counts
 * running calls, and the end of the last one arms a timer unless a wait is already pending. The
 * timer's handler reads the shared Calls state, then stops, waits again or releases.
 */
#include "allocation.hpp"

#include <malloc.h>

#include "arena.hpp"

namespace quillmap::allocation {

void tune() {
  // Setting either threshold also turns off glibc's own adjustment of both as the program runs.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapFrom));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimFrom));
}

void give_back() {
  arena::release_pool();
  // mallinfo2 walks every free chunk of the heap: it is asked once the calls have stopped, not
  // after each of them.
  if (mallinfo2().fordblks < kReleaseFrom) return;
  malloc_trim(0);
}

struct IdleReleaser::Calls {
  std::chrono::milliseconds after;
  Release release;
  std::size_t running = 0;
  boost::asio::steady_timer::time_point last_end{};
  bool waiting = false;
};

namespace {

using Timer = boost::asio::steady_timer;

void wait_for_idle(std::shared_ptr<Timer> timer, std::shared_ptr<IdleReleaser::Calls> calls) {
  // Taken before the lambda's capture moves `timer` away; the handler then owns the timer, so it
  // lives until the wait completes.
  Timer& waited = *timer;
  waited.async_wait([timer = std::move(timer),
                     calls = std::move(calls)](const boost::system::error_code& ec) mutable {
    if (ec) return;
    // A call that runs now re-arms the wait when it ends.
    if (calls->running > 0) {
      calls->waiting = false;
      return;
    }
    const Timer::time_point due = calls->last_end + calls->after;
    // With `after` at 500 ms, a wait armed at 0 and a last call ending at 300 wakes at 500 and
    // waits again until 800.
    if (Timer::clock_type::now() < due) {
      timer->expires_at(due);
      wait_for_idle(std::move(timer), std::move(calls));
      return;
    }
    calls->waiting = false;
    calls->release();
  });
}

}  // namespace

IdleReleaser::IdleReleaser(std::chrono::milliseconds after, Release release)
    : calls_(std::make_shared<Calls>(Calls{after, release})) {}

IdleReleaser::~IdleReleaser() {
  if (const auto timer = pending_.lock()) timer->cancel();
}

void IdleReleaser::call_started() {
  ++calls_->running;
}

void IdleReleaser::call_ended(const boost::asio::any_io_executor& executor) {
  Calls& calls = *calls_;
  if (calls.running > 0) --calls.running;
  if (calls.running > 0) return;
  calls.last_end = Timer::clock_type::now();
  if (calls.waiting) return;
  calls.waiting = true;
  auto timer = std::make_shared<Timer>(executor, calls.after);
  pending_ = timer;
  wait_for_idle(std::move(timer), calls_);
}

}  // namespace quillmap::allocation
