#include "allocation.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "arena.hpp"

namespace quillmap::allocation {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr int kDefaultTopPad = 128 << 10;

// Where the heap's room grown ahead begins, and where its large pages begin; 0 while none were
// asked for.
std::uintptr_t near_from = 0;
std::uintptr_t large_from = 0;

// The heap's end; 0 when it cannot be told.
std::uintptr_t heap_end() {
  void* end = sbrk(0);
  return end == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(end);
}

// The first large page's start at or above `at`.
std::uintptr_t large_page_from(std::uintptr_t at) {
  return (at + kLargePage - 1) & ~(kLargePage - 1);
}

// Gives the kernel `advice` on the pages of [from, to).
bool advise(std::uintptr_t from, std::uintptr_t to, int advice) {
  return madvise(reinterpret_cast<void*>(from), to - from, advice) == 0;
}

// Grows the heap's free top by kHeapAhead, leaving it untouched, and asks for large pages beyond
// its near part. The top grows only when a request exceeds it, so one is made and freed at once;
// with the heap kept (kTrimFrom), the freed top stays. Under another allocator, or a heap glibc
// could not grow in place, nothing is asked for.
void grow_ahead() {
  const std::size_t top = mallinfo2().keepcost;
  const std::size_t request = top + (std::size_t{64} << 10);
  if (request >= kMapFrom) return;
  mallopt(M_TOP_PAD, static_cast<int>(kHeapAhead));
  void* grown = std::malloc(request);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (grown == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(grown);
  // Freed, the block joins the top, which stays (kTrimFrom): the heap ends where it ends now.
  const std::uintptr_t end = heap_end();
  std::free(grown);
  if (start >= end) return;
  const std::uintptr_t from = large_page_from(start + kSmallPagesAhead);
  const std::uintptr_t to = end & ~(kLargePage - 1);
  if (from >= to) return;
  // Without large pages in the kernel this fails and the heap keeps small ones.
  if (advise(from, to, MADV_HUGEPAGE)) {
    near_from = start;
    large_from = from;
  }
}

// The free heap that holds pages: the free pieces below the top, and the pages of the top that
// calls touched. The top's untouched part is what grow_ahead left, and costs nothing.
std::size_t touched_free() {
  const struct mallinfo2 heap = mallinfo2();
  std::size_t touched = heap.fordblks - heap.keepcost;
  const std::uintptr_t top_end = heap_end();
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (top_end == 0 || heap.keepcost < page) return touched + heap.keepcost;
  const std::uintptr_t top = (top_end - heap.keepcost + page - 1) & ~(page - 1);
  std::vector<unsigned char> resident((top_end - top) / page);
  if (mincore(reinterpret_cast<void*>(top), top_end - top, resident.data()) != 0) {
    return touched + heap.keepcost;
  }
  for (const unsigned char r : resident) touched += (r & 1) * page;
  return touched;
}

}  // namespace

void tune() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapFrom));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimFrom));
  grow_ahead();
}

void expect_answer(std::size_t bytes) {
  if (bytes < kLargeAnswer || large_from == 0) return;
  const std::uintptr_t from = large_page_from(near_from);
  if (from >= large_from) return;
  if (advise(from, large_from, MADV_HUGEPAGE)) large_from = from;
}

void give_back() {
  arena::release_pool();
  // mallinfo2 walks every free chunk of the heap, a millisecond after a call that freed many
  // small pieces: it is asked once the calls have stopped, not after each of them.
  if (touched_free() < kReleaseFrom) return;
  malloc_trim(0);
  // What the heap keeps is live now and may lie sparse over large pages; left asking for them,
  // the kernel's background merging could fill each such stretch to a whole large page.
  const std::uintptr_t end = heap_end();
  if (large_from != 0 && end > large_from) advise(large_from, end, MADV_NOHUGEPAGE);
  near_from = 0;
  large_from = 0;
  grow_ahead();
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
