// A cache of small freed blocks in front of malloc, for the thread that does the server's work.
// Each call builds JSON values of many small pieces and drops them whole, and the next call
// builds as many again: glibc's free and malloc of each piece, which coalesce neighbours and
// sort the unsorted bin, measured as a fifth to a third of a call. Kept on per-size free lists,
// the pieces are handed out again for the price of a pointer swap.
//
// Only the thread that called `serve_this_thread` keeps blocks; on any other thread the
// functions are malloc and free. A block may be freed on another thread than the one that
// allocated it. The cache holds at most kMostHeld bytes; `give_back` empties it.
#pragma once

#include <cstddef>

namespace quillmap::small_blocks {

/// Blocks up to this size are cached; larger ones go straight to malloc and free. It is what
/// glibc's chunk of 528 bytes holds.
inline constexpr std::size_t kLargest = 520;
/// The most bytes the cache keeps: beyond it a freed block goes back to malloc.
inline constexpr std::size_t kMostHeld = std::size_t{8} << 20;

/// A block of at least `size` bytes aligned for any scalar, or null when memory is exhausted.
void* allocate(std::size_t size) noexcept;
/// Frees a block of `allocate`; null is ignored.
void release(void* block) noexcept;
/// The same for a block whose requested size is known, which spares asking malloc for it.
void release(void* block, std::size_t size) noexcept;

/// From now on the calling thread keeps the small blocks it frees.
void serve_this_thread() noexcept;
/// Frees every block the calling thread keeps.
void give_back() noexcept;
/// The bytes the calling thread keeps.
std::size_t held() noexcept;

}  // namespace quillmap::small_blocks
