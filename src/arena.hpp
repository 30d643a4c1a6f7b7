// Memory for what is kept for a while and then dropped whole, such as a page's block tree or
// the texts of a listing kept for its later pages. Its pieces are cut one after the other from
// large chunks and never freed one by one: building a tree costs a chunk now and then instead of
// an allocation per key, string and container, and dropping it hands back a handful of chunks
// instead of walking the tree to free each piece. The chunks of what was dropped wait in a
// bounded pool for the next owner, which so fills memory already mapped and warm instead of
// faulting in fresh pages. A fresh chunk's pages are filled in a step at a time ahead of the
// pieces cut, by one call for the step: a page fault per 4 KiB of fresh memory was most of what
// building a kept tree cost.
#pragma once

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quillmap::arena {

/// The size of a chunk, header included. Small enough that a tree of a few hundred kilobytes
/// wastes little at the end of its last chunk, large enough that chunks are handed out rarely.
inline constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
/// A piece larger than this gets an allocation of its own, freed with its owner and never
/// pooled, so that one long text does not leave most of a chunk unused.
inline constexpr std::size_t kLargePiece = kChunkBytes / 4;
/// The most the pool keeps: a call's memory for the rows it reads and the tree it keeps, and the
/// tree the store drops for it, with room to spare. Unmapping chunks while calls run costs more
/// than their pages: each unmap stops every processor the server's threads ran on to flush its
/// address cache. A dropped tree's chunks beyond the bound are unmapped, and arena::release_pool
/// unmaps the rest once calls stop.
inline constexpr std::size_t kPoolBytes = std::size_t{16} << 20;

/// Memory cut from pooled chunks one piece after another and dropped whole, for an owner that
/// moves or takes over another's memory: the pieces stay where they are. Kept texts live here as
/// well as trees: a call that keeps a listing for its next pages fills fresh memory with it, and
/// chunks populated in bulk, then reused once the store drops the listing, cost a fraction of
/// heap pages touched one by one. Used from one thread at a time.
class Pieces {
 public:
  Pieces() = default;
  Pieces(Pieces&& other) noexcept;
  Pieces& operator=(Pieces&& other) noexcept;
  ~Pieces();

  /// `bytes` bytes aligned to `alignment`, which lie where they are until these pieces (or the
  /// ones that take them over) are dropped. The first piece takes a chunk: none is taken before.
  void* cut(std::size_t bytes, std::size_t alignment) {
    // Most pieces fit the chunk being cut: that path saves no registers for the others.
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    const std::uintptr_t aligned = (at + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    if (bytes > kLargePiece || alignment > kMostAligned || next_ == nullptr ||
        aligned + bytes > reinterpret_cast<std::uintptr_t>(end_)) [[unlikely]] {
      return cut_elsewhere(bytes, alignment);
    }
    used_ += (aligned - at) + bytes;
    next_ = reinterpret_cast<unsigned char*>(aligned) + bytes;
    return reinterpret_cast<unsigned char*>(aligned);
  }

  /// Takes over every piece of `other`, which is left empty. The chunk being cut stays this one's.
  void absorb(Pieces&& other) noexcept;

  /// The bytes handed out so far, padding included.
  std::size_t used() const { return used_; }

  /// The header of each chunk and each piece of its own, linking them.
  struct Chunk;

 private:
  // The alignment of any allocation, and of what follows a chunk's header.
  static constexpr std::size_t kMostAligned = alignof(std::max_align_t);

  // A piece of its own, or one cut once more of the chunk's pages are filled in or from a
  // further chunk.
  [[gnu::noinline]] void* cut_elsewhere(std::size_t bytes, std::size_t alignment);
  // Hands the chunks to the pool and frees the pieces of their own.
  void drop() noexcept;

  Chunk* chunks_ = nullptr;  // pooled chunks, the one being cut first
  Chunk* large_ = nullptr;   // pieces of their own
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t used_ = 0;
};

/// One tree's memory. Values built in it must not outlive it, and a value copied from one of
/// them without naming other memory is built in it too (Boost.JSON copies into the source's
/// memory): copies that leave the tree name theirs. Used from one thread at a time.
class Arena final : public boost::json::memory_resource {
 public:
  Arena() = default;
  ~Arena() override = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  /// This arena as the memory of JSON values, not owning it: the values' destructors then skip
  /// the walk that frees their pieces, which the arena drops whole.
  boost::json::storage_ptr storage() { return boost::json::storage_ptr(this); }

  /// The bytes handed out so far, padding included.
  std::size_t used() const { return pieces_.used(); }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override {
    return this == &other;
  }

  Pieces pieces_;
};

/// Frees the chunks the pool keeps: for when calls have stopped, as the heap is given back then.
void release_pool();

/// The bytes of the chunks the pool keeps.
std::size_t pooled_bytes();

}  // namespace quillmap::arena

template <>
struct boost::json::is_deallocate_trivial<quillmap::arena::Arena> : std::true_type {};
