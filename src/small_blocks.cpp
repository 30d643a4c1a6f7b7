#include "small_blocks.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quillmap::small_blocks {
namespace {

// glibc's chunks grow in steps of 16 bytes, of which 8 hold its header, and are 32 at least.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kSmallestClass = 2;
constexpr std::size_t kLargestClass = (kLargest + kHeader + kGranule - 1) / kGranule;

struct Link {
  Link* next;
};

// Trivially destructible, so that reaching it costs no guard on each use.
struct Cache {
  bool serving = false;
  std::size_t held = 0;
  std::array<Link*, kLargestClass + 1> heads{};
};

constinit thread_local Cache cache;

// Class c holds the blocks of glibc's chunk of c * 16 bytes, which serve requests of up to
// c * 16 - 8 bytes: a request costs the chunk malloc would give it anyway, and a block's class
// can be told from the usable size malloc reports for it.
std::size_t class_of(std::size_t size) {
  return std::max(kSmallestClass, (size + kHeader + kGranule - 1) / kGranule);
}

std::size_t usable_of(std::size_t size_class) {
  return size_class * kGranule - kHeader;
}

void keep(void* block, std::size_t size_class) {
  Cache& k = cache;
  if (!k.serving || k.held >= kMostHeld) {
    std::free(block);
    return;
  }
  auto* link = static_cast<Link*>(block);
  link->next = k.heads[size_class];
  k.heads[size_class] = link;
  k.held += usable_of(size_class);
}

}  // namespace

void* allocate(std::size_t size) noexcept {
  if (size > kLargest) return std::malloc(size);
  const std::size_t size_class = class_of(size);
  Cache& k = cache;
  if (Link* head = k.heads[size_class]) {
    k.heads[size_class] = head->next;
    k.held -= usable_of(size_class);
    return head;
  }
  return std::malloc(usable_of(size_class));
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  const std::size_t size_class = (malloc_usable_size(block) + kHeader) / kGranule;
  if (size_class < kSmallestClass || size_class > kLargestClass) {
    std::free(block);
    return;
  }
  keep(block, size_class);
}

void release(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kLargest) {
    std::free(block);
    return;
  }
  keep(block, class_of(size));
}

void serve_this_thread() noexcept {
  cache.serving = true;
}

void give_back() noexcept {
  Cache& k = cache;
  for (Link*& head : k.heads) {
    while (head != nullptr) {
      Link* next = head->next;
      std::free(head);
      head = next;
    }
  }
  k.held = 0;
}

std::size_t held() noexcept {
  return cache.held;
}

}  // namespace quillmap::small_blocks
