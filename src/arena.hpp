// Memory for a JSON tree that is kept for a while and then dropped whole, such as a page's block
// tree kept for its later pages. Its pieces are cut one after the other from large chunks and
// never freed one by one: building the tree costs a chunk now and then instead of an allocation
// per key, string and container, and dropping it hands back a handful of chunks instead of
// walking the tree to free each piece. The chunks of a dropped tree wait in a bounded pool for the
// next tree, which so fills memory already mapped and warm instead of faulting in fresh pages.
// Fresh chunks are mapped a run at a time with their pages filled in at once, the run's spare
// chunks waiting in the pool: a page fault per 4 KiB of fresh memory was most of what building a
// kept tree cost.
#pragma once

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>
#include <cstddef>
#include <type_traits>

namespace quillmap::arena {

/// The size of a chunk, header included. Small enough that a tree of a few hundred kilobytes
/// wastes little at the end of its last chunk, large enough that chunks are handed out rarely.
inline constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
/// A piece larger than this gets an allocation of its own, freed with the arena and never
/// pooled, so that one long text does not leave most of a chunk unused.
inline constexpr std::size_t kLargePiece = kChunkBytes / 4;
/// The most the pool keeps: a call's memory for the rows it reads and the tree it keeps, and the
/// tree the store drops for it, with room to spare. Unmapping chunks while calls run costs more
/// than their pages: each unmap stops every processor the server's threads ran on to flush its
/// address cache. A dropped tree's chunks beyond the bound are unmapped, and arena::release_pool
/// unmaps the rest once calls stop.
inline constexpr std::size_t kPoolBytes = std::size_t{16} << 20;

/// One tree's memory. Values built in it must not outlive it, and a value copied from one of
/// them without naming other memory is built in it too (Boost.JSON copies into the source's
/// memory): copies that leave the tree name theirs. Used from one thread at a time.
class Arena final : public boost::json::memory_resource {
 public:
  Arena() = default;
  ~Arena() override;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  /// This arena as the memory of JSON values, not owning it: the values' destructors then skip
  /// the walk that frees their pieces, which the arena drops whole.
  boost::json::storage_ptr storage() { return boost::json::storage_ptr(this); }

  /// The bytes handed out so far, padding included.
  std::size_t used() const { return used_; }

  /// The header of each chunk and each piece of its own, linking them.
  struct Chunk;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  // A piece of its own, or the first of a fresh chunk.
  [[gnu::noinline]] void* allocate_elsewhere(std::size_t bytes, std::size_t alignment);
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override {
    return this == &other;
  }

  Chunk* chunks_ = nullptr;  // pooled chunks, the one being cut first
  Chunk* large_ = nullptr;   // pieces of their own
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t used_ = 0;
  std::size_t chunks_held_ = 0;
};

/// Frees the chunks the pool keeps: for when calls have stopped, as the heap is given back then.
void release_pool();

/// The bytes of the chunks the pool keeps.
std::size_t pooled_bytes();

}  // namespace quillmap::arena

template <>
struct boost::json::is_deallocate_trivial<quillmap::arena::Arena> : std::true_type {};
