#include "arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "json.hpp"

namespace quillmap::arena {
namespace {

// A page-like tree of `blocks` blocks, each with a text of `text` bytes.
json::value tree_of(std::size_t blocks, std::size_t text) {
  json::array children;
  for (std::size_t i = 0; i < blocks; ++i) {
    children.push_back(json::object{{"uuid", "u" + std::to_string(i)},
                                    {"content", std::string(text, 'a' + char(i % 26))},
                                    {"children", json::array{}}});
  }
  return json::object{{"name", "p"}, {"children", std::move(children)}};
}

bool aligned(const void* p, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

TEST(Arena, HoldsValuesOfEverySizeThatCopyOutWhole) {
  release_pool();
  // Small texts fill chunks; a text beyond kLargePiece takes a piece of its own.
  for (const std::size_t text : {std::size_t{3}, std::size_t{100}, kLargePiece + 1}) {
    SCOPED_TRACE("text of " + std::to_string(text));
    const json::value source = tree_of(300, text);
    Arena arena;
    const json::value kept(source, arena.storage());
    EXPECT_EQ(kept.storage().get(), &arena);
    EXPECT_GE(arena.used(), 300 * text);
    EXPECT_EQ(json::write(kept), json::write(source));
    // Copied out into the program's memory, a value outlives the arena.
    json::value out(kept, boost::json::storage_ptr());
    EXPECT_EQ(out, source);
  }
}

TEST(Arena, AlignsEachPieceAsAsked) {
  Arena arena;
  boost::json::memory_resource& memory = arena;
  for (const std::size_t alignment : {1, 2, 8, 16, 64}) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{24}, kLargePiece + 8}) {
      void* piece = memory.allocate(bytes, alignment);
      EXPECT_TRUE(aligned(piece, alignment)) << bytes << " bytes at " << alignment;
      std::fill_n(static_cast<unsigned char*>(piece), bytes, 0xab);
    }
  }
}

TEST(Arena, HandsItsChunksToTheNextTreeUpToThePoolsBound) {
  release_pool();
  std::size_t spare = 0;
  {
    Arena arena;
    const json::value kept(tree_of(2000, 40), arena.storage());
    // Chunks are mapped one at a time: none waits spare.
    spare = pooled_bytes();
    EXPECT_EQ(spare, 0u);
  }
  // The dropped tree's chunks wait in the pool, and the next tree of its size takes them back
  // without mapping more: once it is dropped too, the pool holds what it held before.
  const std::size_t pooled = pooled_bytes();
  EXPECT_GE(pooled, spare + 2000 * 40);
  {
    Arena arena;
    const json::value kept(tree_of(2000, 40), arena.storage());
    EXPECT_EQ(pooled_bytes(), spare);
  }
  EXPECT_EQ(pooled_bytes(), pooled);

  // Many trees dropped at once keep no more than the bound.
  {
    std::vector<std::unique_ptr<Arena>> arenas;
    std::vector<json::value> trees;
    std::size_t used = 0;
    while (used < 2 * kPoolBytes) {
      arenas.push_back(std::make_unique<Arena>());
      trees.emplace_back(tree_of(2000, 40), arenas.back()->storage());
      used += arenas.back()->used();
    }
    trees.clear();
  }
  EXPECT_EQ(pooled_bytes(), kPoolBytes);
  release_pool();
  EXPECT_EQ(pooled_bytes(), 0u);
}

// Fills the piece with `fill` and says whether it still holds it.
bool holds(const void* piece, std::size_t bytes, unsigned char fill) {
  const auto* at = static_cast<const unsigned char*>(piece);
  return std::all_of(at, at + bytes, [fill](unsigned char c) { return c == fill; });
}

TEST(Pieces, KeepEachPieceThroughMovesAndTakeovers) {
  release_pool();
  struct Cut {
    void* at;
    std::size_t bytes;
    unsigned char fill;
  };
  std::vector<Cut> cuts;
  // Pieces that fill several chunks, their steps of filled-in pages and pieces of their own;
  // the first owner is moved and takes over the second, whose pieces then stay where they are.
  Pieces first;
  Pieces second;
  const std::size_t sizes[] = {1, 7, 300, 4000, kLargePiece, kLargePiece + 1, 3 * kChunkBytes};
  for (std::size_t i = 0; i < 200; ++i) {
    Pieces& owner = i % 3 == 0 ? second : first;
    const std::size_t bytes = sizes[i % std::size(sizes)];
    const auto fill = static_cast<unsigned char>(i);
    void* at = owner.cut(bytes, i % 2 == 0 ? 1 : 8);
    std::fill_n(static_cast<unsigned char*>(at), bytes, fill);
    cuts.push_back({at, bytes, fill});
  }
  const std::size_t used = first.used() + second.used();
  Pieces moved(std::move(first));
  EXPECT_EQ(first.used(), 0u);
  moved.absorb(std::move(second));
  EXPECT_EQ(second.used(), 0u);
  EXPECT_EQ(moved.used(), used);
  // Both go on taking pieces: the moved one in the chunk it cut, the emptied one afresh.
  for (Pieces* owner : {&moved, &second, &first}) {
    void* at = owner->cut(100, 1);
    std::fill_n(static_cast<unsigned char*>(at), 100, 0xee);
    cuts.push_back({at, 100, 0xee});
  }
  for (const Cut& cut : cuts) EXPECT_TRUE(holds(cut.at, cut.bytes, cut.fill)) << cut.bytes;

  // Assigned over, an owner drops what it had: its chunks wait in the pool.
  first = std::move(moved);
  second = Pieces();
  EXPECT_GT(pooled_bytes(), 0u);
  const std::size_t pooled = pooled_bytes();
  first = Pieces();
  EXPECT_GT(pooled_bytes(), pooled);
  release_pool();
  EXPECT_EQ(pooled_bytes(), 0u);
}

TEST(Pieces, TakeTheChunksOfDroppedOwnersBackWithoutMappingMore) {
  release_pool();
  const auto fill = [](Pieces& owner, std::size_t bytes) {
    for (std::size_t cut = 0; cut < bytes; cut += 1000) {
      std::fill_n(static_cast<unsigned char*>(owner.cut(1000, 1)), 1000, 0x5a);
    }
  };
  {
    Pieces texts;
    fill(texts, 10 * kChunkBytes);
  }
  const std::size_t pooled = pooled_bytes();
  EXPECT_GE(pooled, 10 * kChunkBytes);
  {
    // An owner that absorbs another and is moved still hands every chunk back once.
    Pieces a;
    Pieces b;
    fill(a, 4 * kChunkBytes);
    fill(b, 4 * kChunkBytes);
    a.absorb(std::move(b));
    Pieces kept(std::move(a));
    EXPECT_LT(pooled_bytes(), pooled);
  }
  EXPECT_EQ(pooled_bytes(), pooled);
  release_pool();
}

}  // namespace
}  // namespace quillmap::arena
