/*
 * Checks a cache of small freed blocks that serves later requests of the same size class. The
 * tests watch it through held(), allocate(), release() and give_back(), on a thread that has first
 * been declared a serving one. They cover reuse, the upper size, the bound on what is kept, and a
 * thread that was never declared.
 */
#include "small_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace quillmap::small_blocks {
namespace {

// Each test starts and ends with an empty cache on a serving thread.
class SmallBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    serve_this_thread();
    give_back();
  }
  void TearDown() override { give_back(); }
};

TEST_F(SmallBlocks, AFreedBlockServesTheNextRequestOfItsClassHoweverItWasFreed) {
  for (std::size_t size = 0; size <= kLargest; ++size) {
    for (const bool sized : {false, true}) {
      void* block = allocate(size);
      ASSERT_NE(block, nullptr) << size;
      std::memset(block, 0xab, size);
      sized ? release(block, size) : release(block);
      EXPECT_GT(held(), 0u) << size << " sized " << sized;
      // The largest request of its class gets the same block back, and may fill it.
      const std::size_t largest = std::max<std::size_t>(24, (size + 23) / 16 * 16 - 8);
      // Classes are 16 bytes apart, starting at 24: sizes 0 to 24 give 24, and 25 to 40 give 40,
      // since (25 + 23) / 16 * 16 - 8 is 40.
      void* again = allocate(largest);
      EXPECT_EQ(again, block) << size << " sized " << sized;
      std::memset(again, 0xcd, largest);
      EXPECT_EQ(held(), 0u);
      release(again);
      // Empties the cache again, so the exact zero expected above also holds in the next round.
      give_back();
    }
  }
}

TEST_F(SmallBlocks, LargeBlocksGoStraightBack) {
  for (const std::size_t size : {kLargest + 16, 4 * kLargest, std::size_t{1} << 20}) {
    void* block = allocate(size);
    std::memset(block, 0xab, size);
    release(block, size);
    release(allocate(size));
    EXPECT_EQ(held(), 0u) << size;
  }
}

TEST_F(SmallBlocks, KeepsAtMostItsBoundAndGivesEverythingBack) {
  std::vector<void*> blocks(kMostHeld / kLargest + 100);
  // All blocks are taken before the first is released; otherwise one block would be reused over
  // and over and the bound never reached. The extra 100 make sure that their total exceeds it.
  for (void*& block : blocks) block = allocate(kLargest);
  for (void* block : blocks) release(block, kLargest);
  EXPECT_GE(held(), kMostHeld);
  // What is held may pass the bound a little, but by less than two of the largest blocks.
  EXPECT_LT(held(), kMostHeld + 2 * kLargest);
  give_back();
  EXPECT_EQ(held(), 0u);
  void* fresh = allocate(8);  // served by malloc again after the cache was emptied
  EXPECT_NE(fresh, nullptr);
  release(fresh);
}

TEST_F(SmallBlocks, AnotherThreadFreesWithoutKeeping) {
  void* block = allocate(40);
  // Starts at 1, so the 0 expected later must have been written by the thread.
  std::size_t held_there = 1;
  std::thread([&] {
    release(block, 40);
    void* own = allocate(40);
    release(own);
    held_there = held();
  }).join();
  EXPECT_EQ(held_there, 0u);
  EXPECT_EQ(held(), 0u);
}

}  // namespace
}  // namespace quillmap::small_blocks
