#include "arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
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
    // Chunks are mapped in runs; what the tree has not used of the last run waits in the pool.
    spare = pooled_bytes();
    EXPECT_LT(spare, std::size_t{kChunkBytes} * 16);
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

}  // namespace
}  // namespace quillmap::arena
