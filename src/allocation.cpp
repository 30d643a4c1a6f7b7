#include "allocation.hpp"

#include <malloc.h>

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
  // mallinfo2 sums the arenas' bins: microseconds, so it can be asked after every call.
  if (running_ > 0 || mallinfo2().fordblks < kReleaseFrom) return;
  cancel();
  auto timer = std::make_shared<boost::asio::steady_timer>(executor, kReleaseAfter);
  pending_ = timer;
  timer->async_wait([timer](const boost::system::error_code& ec) {
    if (!ec) malloc_trim(0);
  });
}

}  // namespace quillmap::allocation
