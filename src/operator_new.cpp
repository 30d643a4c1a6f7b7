// The program's operator new and delete go through the small-block cache (small_blocks.hpp).
// Built into the binary only: the sanitizer builds keep their own operators, which find the
// misuse of freed memory that a cache would hide.
#include <cstddef>
#include <new>

#include "small_blocks.hpp"

namespace {

void* allocate_or_throw(std::size_t size) {
  for (;;) {
    if (void* block = quillmap::small_blocks::allocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return quillmap::small_blocks::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return quillmap::small_blocks::allocate(size);
}
void operator delete(void* block) noexcept {
  quillmap::small_blocks::release(block);
}
void operator delete[](void* block) noexcept {
  quillmap::small_blocks::release(block);
}
void operator delete(void* block, std::size_t size) noexcept {
  quillmap::small_blocks::release(block, size);
}
void operator delete[](void* block, std::size_t size) noexcept {
  quillmap::small_blocks::release(block, size);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  quillmap::small_blocks::release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  quillmap::small_blocks::release(block);
}
