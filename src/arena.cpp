#include "arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace quillmap::arena {

// The header in front of each chunk and each piece of its own; the memory handed out follows it.
struct Arena::Chunk {
  Chunk* next = nullptr;
};

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(sizeof(Arena::Chunk*) <= kHeader);

// The chunks of dropped trees. A mutex although the program builds and drops its trees on one
// thread: it is never contended there, and keeps a tree dropped elsewhere (a test, a benchmark)
// sound.
struct Pool {
  std::mutex mutex;
  Arena::Chunk* free = nullptr;
  std::size_t bytes = 0;
};

Pool& pool() {
  static Pool* const kPool = new Pool();  // never destroyed: trees may be dropped at exit
  return *kPool;
}

void free_pieces(Arena::Chunk* piece) {
  while (piece != nullptr) {
    Arena::Chunk* next = piece->next;
    ::operator delete(piece);
    piece = next;
  }
}

void unmap_chunks(Arena::Chunk* chunk) {
  while (chunk != nullptr) {
    Arena::Chunk* next = chunk->next;
    ::munmap(chunk, kChunkBytes);
    chunk = next;
  }
}

// Fresh chunks are mapped several at a time with their pages filled in by the one call: touching
// fresh memory page by page costs a fault per 4 KiB, which on a virtual machine is several times
// the cost of populating the same pages in bulk. The run grows with the arena, so a small tree
// maps little and a large one few times; the chunks it does not use yet wait in the pool.
constexpr std::size_t kMostChunksMapped = 16;

void* map_chunks(std::size_t count) {
  void* run = ::mmap(nullptr, count * kChunkBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (run == MAP_FAILED) throw std::bad_alloc();
  auto* first = static_cast<unsigned char*>(run);
  if (count > 1) {
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    for (std::size_t i = 1; i < count; ++i) {
      auto* spare = ::new (first + i * kChunkBytes) Arena::Chunk{p.free};
      p.free = spare;
      p.bytes += kChunkBytes;
    }
  }
  return first;
}

void* take_chunk(std::size_t chunks_held) {
  {
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (Arena::Chunk* chunk = p.free) {
      p.free = chunk->next;
      p.bytes -= kChunkBytes;
      return chunk;
    }
  }
  return map_chunks(std::clamp<std::size_t>(chunks_held, 1, kMostChunksMapped));
}

}  // namespace

Arena::~Arena() {
  free_pieces(large_);
  Pool& p = pool();
  Chunk* surplus = nullptr;
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      if (p.bytes + kChunkBytes <= kPoolBytes) {
        chunks_->next = p.free;
        p.free = chunks_;
        p.bytes += kChunkBytes;
      } else {
        chunks_->next = surplus;
        surplus = chunks_;
      }
      chunks_ = next;
    }
  }
  unmap_chunks(surplus);
}

void* Arena::do_allocate(std::size_t bytes, std::size_t alignment) {
  // Most pieces fit the chunk being cut: that path saves no registers for the others.
  const auto at = reinterpret_cast<std::uintptr_t>(next_);
  const std::uintptr_t aligned = (at + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  if (bytes > kLargePiece || alignment > kHeader || next_ == nullptr ||
      aligned + bytes > reinterpret_cast<std::uintptr_t>(end_)) [[unlikely]] {
    return allocate_elsewhere(bytes, alignment);
  }
  used_ += (aligned - at) + bytes;
  next_ = reinterpret_cast<unsigned char*>(aligned) + bytes;
  return reinterpret_cast<unsigned char*>(aligned);
}

void* Arena::allocate_elsewhere(std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargePiece || alignment > kHeader) {
    // The header keeps the piece aligned as any allocation is; a stricter alignment is never
    // asked by Boost.JSON and gets room to move forward.
    const std::size_t extra = alignment > kHeader ? alignment : 0;
    void* raw = ::operator new(kHeader + bytes + extra);
    auto* chunk = ::new (raw) Chunk{large_};
    large_ = chunk;
    used_ += bytes + extra;
    void* piece = static_cast<unsigned char*>(raw) + kHeader;
    std::size_t room = bytes + extra;
    return std::align(alignment, bytes, piece, room);
  }
  void* raw = take_chunk(chunks_held_);
  chunks_ = ::new (raw) Chunk{chunks_};
  ++chunks_held_;
  next_ = static_cast<unsigned char*>(raw) + kHeader;
  end_ = static_cast<unsigned char*>(raw) + kChunkBytes;
  return do_allocate(bytes, alignment);
}

void release_pool() {
  Pool& p = pool();
  Arena::Chunk* free = nullptr;
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    free = std::exchange(p.free, nullptr);
    p.bytes = 0;
  }
  unmap_chunks(free);
}

std::size_t pooled_bytes() {
  Pool& p = pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  return p.bytes;
}

}  // namespace quillmap::arena
