// How the process's allocator is set up. The server's work is mostly building JSON values of
// many small pieces and dropping them whole; glibc's fast bins keep those pieces apart until a
// later large allocation has to sweep them together, which measured as about a third of the
// time spent reading an answer. Without them, reading answers runs 40 to 70 % faster.
#pragma once

namespace quillmap::allocation {

/// Turns glibc's fast bins off; call once, at the start of the process.
void tune();

}  // namespace quillmap::allocation
