#include "arena.hpp"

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

void free_all(Arena::Chunk* chunk) {
  while (chunk != nullptr) {
    Arena::Chunk* next = chunk->next;
    ::operator delete(chunk);
    chunk = next;
  }
}

void* take_chunk() {
  Pool& p = pool();
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (Arena::Chunk* chunk = p.free) {
      p.free = chunk->next;
      p.bytes -= kChunkBytes;
      return chunk;
    }
  }
  return ::operator new(kChunkBytes);
}

}  // namespace

Arena::~Arena() {
  free_all(large_);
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
  free_all(surplus);
}

void* Arena::do_allocate(std::size_t bytes, std::size_t alignment) {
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
  auto at = reinterpret_cast<std::uintptr_t>(next_);
  std::uintptr_t aligned = (at + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  if (next_ == nullptr || aligned + bytes > reinterpret_cast<std::uintptr_t>(end_)) {
    void* raw = take_chunk();
    chunks_ = ::new (raw) Chunk{chunks_};
    next_ = static_cast<unsigned char*>(raw) + kHeader;
    end_ = static_cast<unsigned char*>(raw) + kChunkBytes;
    at = reinterpret_cast<std::uintptr_t>(next_);
    aligned = (at + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  }
  auto* piece = reinterpret_cast<unsigned char*>(aligned);
  used_ += (aligned - at) + bytes;
  next_ = piece + bytes;
  return piece;
}

void release_pool() {
  Pool& p = pool();
  Arena::Chunk* free = nullptr;
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    free = std::exchange(p.free, nullptr);
    p.bytes = 0;
  }
  free_all(free);
}

std::size_t pooled_bytes() {
  Pool& p = pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  return p.bytes;
}

}  // namespace quillmap::arena
