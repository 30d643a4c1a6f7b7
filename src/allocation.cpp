#include "allocation.hpp"

#include <malloc.h>

namespace quillmap::allocation {

void tune() {
  mallopt(M_MXFAST, 0);
}

bool should_release(std::size_t free_bytes, Instant now, std::optional<Instant> last) {
  if (free_bytes < kReleaseFrom) return false;
  return !last || now - *last >= kReleaseGap;
}

bool Releaser::after_call(Instant now) {
  // mallinfo2 sums the arenas' bins: microseconds, so it can be asked after every call.
  const struct mallinfo2 info = mallinfo2();
  if (!should_release(info.fordblks, now, last_)) return false;
  last_ = now;
  malloc_trim(0);
  return true;
}

}  // namespace quillmap::allocation
