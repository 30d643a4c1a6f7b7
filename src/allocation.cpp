#include "allocation.hpp"

#include <malloc.h>

#include "arena.hpp"
#include "small_blocks.hpp"

namespace quillmap::allocation {

void tune() {
  mallopt(M_MXFAST, 0);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapFrom));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimFrom));
}

IdleReleaser::~IdleReleaser() {
  cancel();
}

void IdleReleaser::cancel() {
  if (const auto timer = pending_.lock()) timer->cancel();
}

void IdleReleaser::call_started() {
  ++running_;
  cancel();
}

void IdleReleaser::call_ended(const boost::asio::any_io_executor& executor) {
  if (running_ > 0) --running_;
  if (running_ > 0) return;
  cancel();
  auto timer = std::make_shared<boost::asio::steady_timer>(executor, kReleaseAfter);
  pending_ = timer;
  // mallinfo2 walks every free chunk of the heap, a millisecond after a call that freed many
  // small pieces: it is asked once the calls have stopped, not after each of them.
  timer->async_wait([timer](const boost::system::error_code& ec) {
    if (ec) return;
    small_blocks::give_back();
    arena::release_pool();
    if (mallinfo2().fordblks >= kReleaseFrom) malloc_trim(0);
  });
}

}  // namespace quillmap::allocation
