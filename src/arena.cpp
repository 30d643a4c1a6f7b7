#include "arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace quillmap::arena {

// The header in front of each chunk and each piece of its own; the memory handed out follows it.
struct Pieces::Chunk {
  Chunk* next = nullptr;
  std::size_t ready = 0;  // of a chunk, the bytes from its start whose pages are filled in
};

namespace {

using Chunk = Pieces::Chunk;

constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(sizeof(Chunk) <= kHeader);

// The chunks of dropped owners. A mutex although the program builds and drops its trees and
// texts on one thread: it is never contended there, and keeps an owner dropped elsewhere (a
// test, a benchmark) sound.
struct Pool {
  std::mutex mutex;
  Chunk* free = nullptr;
  std::size_t bytes = 0;
};

Pool& pool() {
  static Pool* const kPool = new Pool();  // never destroyed: trees may be dropped at exit
  return *kPool;
}

void free_pieces(Chunk* piece) {
  while (piece != nullptr) {
    Chunk* next = piece->next;
    ::operator delete(piece);
    piece = next;
  }
}

// Each unmap stops every processor the server's threads ran on to flush its address cache:
// chunks mapped one after another mostly lie side by side, and a run of them is unmapped at once.
void unmap_chunks(Chunk* chunk) {
  std::vector<std::uintptr_t> starts;
  for (; chunk != nullptr; chunk = chunk->next) {
    starts.push_back(reinterpret_cast<std::uintptr_t>(chunk));
  }
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 0; i < starts.size();) {
    std::size_t end = i + 1;
    while (end < starts.size() && starts[end] == starts[end - 1] + kChunkBytes) ++end;
    ::munmap(reinterpret_cast<void*>(starts[i]), (end - i) * kChunkBytes);
    i = end;
  }
}

// A chunk's pages are filled in a step at a time, ahead of the pieces cut, by one call for the
// step: touching fresh memory page by page costs a fault per 4 KiB, which on a virtual machine is
// several times the cost of filling the same pages in bulk. Filled all at once, the unused end of
// an owner's last chunk would be memory spent for nothing, kept as long as the owner: the step
// grows with the owner, so that a small one fills little more than it uses, and a large one
// fills its chunks whole. A multiple of any page size.
constexpr std::size_t kStep = std::size_t{16} << 10;

std::size_t step_for(std::size_t owned) {
  return std::clamp(owned / 8 / kStep * kStep, kStep, kChunkBytes);
}

// Fills `bytes` bytes of pages in at `at`. Where the kernel cannot, they are filled in as touched.
void fill_in(void* at, std::size_t bytes) {
  ::madvise(at, bytes, MADV_POPULATE_WRITE);
}

// Fills the pages of `chunk` in to hold `need` bytes from its start, and by at least a step more
// than were filled; gives the bytes filled in now.
std::size_t fill_to(Chunk* chunk, std::size_t need, std::size_t owned) {
  const std::size_t want = std::max(need, chunk->ready + step_for(owned));
  const std::size_t to = std::min(kChunkBytes, (want + kStep - 1) / kStep * kStep);
  if (to > chunk->ready) {
    fill_in(reinterpret_cast<unsigned char*>(chunk) + chunk->ready, to - chunk->ready);
    chunk->ready = to;
  }
  return to;
}

// A chunk for an owner of `owned` bytes: a dropped one, else a fresh one with its first step
// filled in.
Chunk* take_chunk(std::size_t owned) {
  {
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (Chunk* chunk = p.free) {
      p.free = chunk->next;
      p.bytes -= kChunkBytes;
      return chunk;
    }
  }
  void* fresh =
      ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) throw std::bad_alloc();
  const std::size_t ready = step_for(owned);
  fill_in(fresh, ready);
  return ::new (fresh) Chunk{nullptr, ready};
}

// The last of a list of chunks or pieces.
Chunk* last_of(Chunk* list) {
  while (list->next != nullptr) list = list->next;
  return list;
}

}  // namespace

Pieces::Pieces(Pieces&& other) noexcept
    : chunks_(std::exchange(other.chunks_, nullptr)),
      large_(std::exchange(other.large_, nullptr)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      used_(std::exchange(other.used_, 0)) {}

Pieces& Pieces::operator=(Pieces&& other) noexcept {
  if (this != &other) {
    drop();
    chunks_ = std::exchange(other.chunks_, nullptr);
    large_ = std::exchange(other.large_, nullptr);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

Pieces::~Pieces() {
  drop();
}

void Pieces::drop() noexcept {
  free_pieces(std::exchange(large_, nullptr));
  next_ = nullptr;
  end_ = nullptr;
  used_ = 0;
  if (chunks_ == nullptr) return;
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

void Pieces::absorb(Pieces&& other) noexcept {
  if (this == &other) return;
  if (other.large_ != nullptr) {
    last_of(other.large_)->next = large_;
    large_ = std::exchange(other.large_, nullptr);
  }
  if (other.chunks_ != nullptr) {
    if (chunks_ == nullptr) {
      chunks_ = other.chunks_;
      next_ = other.next_;
      end_ = other.end_;
    } else {
      // Behind the chunk being cut, which stays first.
      last_of(other.chunks_)->next = chunks_->next;
      chunks_->next = other.chunks_;
    }
  }
  used_ += other.used_;
  other.chunks_ = nullptr;
  other.next_ = nullptr;
  other.end_ = nullptr;
  other.used_ = 0;
}

void* Pieces::cut_elsewhere(std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargePiece || alignment > kHeader) {
    // The header keeps the piece aligned as any allocation is; a stricter alignment is never
    // asked by Boost.JSON and gets room to move forward.
    const std::size_t extra = alignment > kHeader ? alignment : 0;
    void* raw = ::operator new(kHeader + bytes + extra);
    auto* chunk = ::new (raw) Chunk{large_, 0};
    large_ = chunk;
    used_ += bytes + extra;
    void* piece = static_cast<unsigned char*>(raw) + kHeader;
    std::size_t room = bytes + extra;
    return std::align(alignment, bytes, piece, room);
  }
  if (chunks_ != nullptr) {
    // The chunk being cut may hold the piece once more of its pages are filled in.
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    const std::uintptr_t aligned = (at + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    const std::size_t need = aligned + bytes - reinterpret_cast<std::uintptr_t>(chunks_);
    if (need <= kChunkBytes) {
      end_ = reinterpret_cast<unsigned char*>(chunks_) + fill_to(chunks_, need, used_);
      return cut(bytes, alignment);
    }
  }
  Chunk* chunk = take_chunk(used_);
  chunk->next = chunks_;
  chunks_ = chunk;
  next_ = reinterpret_cast<unsigned char*>(chunk) + kHeader;
  end_ = reinterpret_cast<unsigned char*>(chunk) + chunk->ready;
  return cut(bytes, alignment);
}

void* Arena::do_allocate(std::size_t bytes, std::size_t alignment) {
  return pieces_.cut(bytes, alignment);
}

void release_pool() {
  Pool& p = pool();
  Chunk* free = nullptr;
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
