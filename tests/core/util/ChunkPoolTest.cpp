#include "core/util/ChunkPool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts what a pool holds, and fails one chosen allocation.
class TestAllocator : public ChunkAllocator {
 public:
  ~TestAllocator() override;
  void* Allocate(std::size_t bytes) override {
    ++calls;
    if (calls == failAt) return nullptr;
    void* memory = std::malloc(bytes);
    if (memory) ++live;
    return memory;
  }
  void Free(void* memory) override {
    if (memory) --live;
    std::free(memory);
  }

  int calls = 0;
  int failAt = 0;  // 1-based number of the allocation that fails; 0: none
  int live = 0;    // the table and every block
};

TestAllocator::~TestAllocator() = default;

// Hands out address space that takes memory only where written, for pools of gigabytes that no test fills.
class ReservingAllocator : public ChunkAllocator {
 public:
  ~ReservingAllocator() override;
  void* Allocate(std::size_t bytes) override {
    ++calls;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    sizes.push_back({memory, bytes});
    return memory;
  }
  void Free(void* memory) override {
    for (auto& [at, size] : sizes) {
      if (at == memory) {
        munmap(at, size);
        at = nullptr;
      }
    }
  }
  int calls = 0;
  std::vector<std::pair<void*, std::size_t>> sizes;
};

ReservingAllocator::~ReservingAllocator() = default;

class ChunkPoolTest : public ::testing::Test {
 protected:
  // Where p lies, as "block+offset", so that a failed check shows the layout.
  std::string Where(const void* p) const {
    if (!p) return "null";
    auto* b = static_cast<const unsigned char*>(p);
    for (std::uint32_t i = 0; i < pool.SlotCount(); ++i) {
      ChunkPool::Block block = pool.GetBlock(i);
      if (block.memory && b >= block.memory && b < block.memory + block.size) {
        return std::to_string(i) + "+" + std::to_string(b - block.memory);
      }
    }
    return "outside every block";
  }
  // Allocates n bytes and writes all of them, so that a wrong block or offset shows up under AddressSanitizer.
  void* Take(std::uint32_t n) {
    void* p = pool.Alloc(n);
    if (p) std::memset(p, 0xAB, n);
    return p;
  }

  TestAllocator memory;
  ChunkPool pool{memory};
};

TEST_F(ChunkPoolTest, BumpsThroughBlocksSkipsTailsGrowsAndReusesAfterInit) {
  ASSERT_EQ(pool.Init(100, 1, 100, 0), 1);
  struct Step {
    std::uint32_t n;
    const char* where;  // expected "block+offset", or "null"
  };
  const Step firstBatch[] = {
      {60, "0+0"},  {60, "1+0"},    // the 40 bytes left in block 0 are skipped
      {40, "1+60"}, {101, "null"},  // larger than the grow size
      {100, "2+0"},
  };
  for (const Step& s : firstBatch) {
    SCOPED_TRACE("Alloc(" + std::to_string(s.n) + ")");
    std::uint32_t usedBefore = pool.Used(), blocksBefore = pool.BlockCount();
    EXPECT_EQ(Where(Take(s.n)), s.where);
    if (std::string(s.where) == "null") {
      EXPECT_EQ(pool.Used(), usedBefore);
      EXPECT_EQ(pool.BlockCount(), blocksBefore);
    }
  }
  EXPECT_EQ(pool.BlockCount(), 3u);
  EXPECT_EQ(pool.Capacity(), 300u);
  EXPECT_EQ(memory.live, 4) << "the table and three blocks";

  // The same sizes again: every block stays, grown ones too, and is used again before anything is appended.
  const ChunkPool::Block kept[] = {pool.GetBlock(0), pool.GetBlock(1), pool.GetBlock(2)};
  const int callsBefore = memory.calls;
  ASSERT_EQ(pool.Init(100, 1, 100, 0), 1);
  EXPECT_EQ(memory.calls, callsBefore) << "a rewind allocates nothing";
  EXPECT_EQ(pool.BlockCount(), 3u);
  EXPECT_EQ(pool.Used(), 0u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pool.GetBlock(i).memory, kept[i].memory);
    EXPECT_EQ(Where(Take(100)), std::to_string(i) + "+0");
  }
  EXPECT_EQ(Where(Take(1)), "3+0");

  // Another block size: the grown blocks go, only the initial ones are left, at the new size.
  ASSERT_EQ(pool.Init(50, 2, 100, 0), 1);
  EXPECT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.Capacity(), 100u);
  EXPECT_EQ(pool.GetBlock(0).size, 50u);
  EXPECT_EQ(pool.GetBlock(2).memory, nullptr);
  EXPECT_EQ(memory.live, 3) << "the table and two blocks";
  EXPECT_EQ(Where(Take(50)), "0+0");
  EXPECT_EQ(Where(Take(50)), "1+0");
}

TEST_F(ChunkPoolTest, SameBlockSizeKeepsTheFirstBlocksWhenTheCountChanges) {
  ASSERT_EQ(pool.Init(64, 3, 64, 0), 1);
  unsigned char* first = pool.GetBlock(0).memory;
  unsigned char* second = pool.GetBlock(1).memory;
  ASSERT_EQ(pool.Init(64, 2, 128, 0), 1);
  EXPECT_EQ(pool.GetBlock(0).memory, first);
  EXPECT_EQ(pool.GetBlock(1).memory, second);
  EXPECT_EQ(pool.GetBlock(2).memory, nullptr) << "slots past the initial blocks are freed";
  ASSERT_EQ(pool.Init(64, 3, 128, 0), 1);
  EXPECT_EQ(pool.GetBlock(0).memory, first);
  EXPECT_EQ(pool.GetBlock(1).memory, second);
  EXPECT_EQ(pool.BlockCount(), 3u);
  EXPECT_EQ(pool.Capacity(), 192u);
  EXPECT_EQ(memory.live, 4) << "the table and three blocks";
}

TEST_F(ChunkPoolTest, BlockTableGrowsByHalfPlusOneAndKeepsItsBlocks) {
  struct Case {
    std::uint32_t initialBlocks, reservedSlots;
    std::vector<std::uint32_t> slotsAfterEachBlock;  // the table size once 1, 2, 3 ... blocks exist
  };
  const Case cases[] = {
      {1, 0, {1, 2, 4, 4, 7, 7, 7, 11}},
      {2, 0, {2, 2, 4, 4, 7, 7, 7, 11}},
      {1, 5, {5, 5, 5, 5, 5, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("initial blocks " + std::to_string(c.initialBlocks) + ", reserved " + std::to_string(c.reservedSlots));
    TestAllocator alloc;
    ChunkPool p(alloc);
    ASSERT_EQ(p.Init(16, c.initialBlocks, 16, c.reservedSlots), 1);
    std::vector<unsigned char*> records;
    for (std::uint32_t blocks = 1; blocks <= c.slotsAfterEachBlock.size(); ++blocks) {
      if (blocks > c.initialBlocks || records.size() < c.initialBlocks) {
        auto* r = static_cast<unsigned char*>(p.Alloc(16));
        ASSERT_NE(r, nullptr);
        std::memset(r, static_cast<int>(records.size()), 16);
        records.push_back(r);
      }
      EXPECT_EQ(p.SlotCount(), c.slotsAfterEachBlock[blocks - 1]) << "with " << blocks << " blocks";
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(p.GetBlock(static_cast<std::uint32_t>(i)).memory, records[i]);
      EXPECT_EQ(records[i][15], static_cast<unsigned char>(i)) << "record " << i << " moved or was overwritten";
    }
  }
}

// What the line engine's paged arrays rely on: records of one size s, with block and grow sizes a multiple of s,
// lie at block i / perBlock, offset (i % perBlock) * s, batch after batch.
TEST_F(ChunkPoolTest, FixedSizeRecordsNeverStraddleABlock) {
  struct Case {
    std::uint32_t s, perBlock, initialBlocks, records;
  };
  const Case cases[] = {{24, 5, 1, 23}, {8, 1, 1, 5}, {12, 4, 3, 30}, {40, 1024, 1, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("s " + std::to_string(c.s) + ", " + std::to_string(c.perBlock) + " per block");
    TestAllocator alloc;
    ChunkPool p(alloc);
    const std::uint32_t blockSize = c.s * c.perBlock;
    for (int batch = 0; batch < 2; ++batch) {
      ASSERT_EQ(p.Init(blockSize, c.initialBlocks, blockSize, 0), 1);
      for (std::uint32_t i = 0; i < c.records; ++i) {
        auto* r = static_cast<unsigned char*>(p.Alloc(c.s));
        ASSERT_NE(r, nullptr) << "record " << i;
        std::memset(r, 0, c.s);
        ASSERT_EQ(r, p.GetBlock(i / c.perBlock).memory + (i % c.perBlock) * c.s)
            << "record " << i << " of batch " << batch;
      }
    }
  }
}

// A request that fits no remaining initial block goes to a new block after all of them, not into the block the
// search stopped at.
TEST_F(ChunkPoolTest, RequestBeyondTheInitialBlocksGetsTheNewBlock) {
  ASSERT_EQ(pool.Init(10, 3, 100, 0), 1);
  EXPECT_EQ(Where(Take(5)), "0+0");
  EXPECT_EQ(Where(Take(50)), "3+0");
  EXPECT_EQ(pool.Current(), 3u);
  EXPECT_EQ(Where(Take(10)), "3+50");
  EXPECT_EQ(Where(Take(40)), "3+60");
  EXPECT_EQ(Where(Take(1)), "4+0");
}

TEST_F(ChunkPoolTest, SizesThePoolCannotServeAreRefused) {
  struct Case {
    const char* name;
    std::uint32_t blockSize, initialBlocks, growSize;
  };
  const Case cases[] = {
      {"initial blocks of no size", 0, 1, 100},
      {"initial blocks beyond 32-bit positions", 0x10000, 0x10000, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(pool.Init(100, 1, 100, 0), 1);
    ASSERT_NE(pool.Alloc(10), nullptr);
    const int callsBefore = memory.calls;
    EXPECT_EQ(pool.Init(c.blockSize, c.initialBlocks, c.growSize, 0), 0);
    EXPECT_EQ(memory.calls, callsBefore) << "refused before allocating";
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_EQ(pool.Alloc(1), nullptr);
    EXPECT_EQ(memory.live, 1) << "only the table is left";
  }

  // A grow size of 0 is a pool that never grows, also for empty requests.
  ASSERT_EQ(pool.Init(8, 1, 0, 0), 1);
  EXPECT_EQ(Where(Take(8)), "0+0");
  EXPECT_EQ(pool.Alloc(1), nullptr);
  EXPECT_EQ(pool.Alloc(0), nullptr);
  EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(ChunkPool, GrowthBeyond32BitPositionsIsRefused) {
  ReservingAllocator space;
  ChunkPool pool(space);
  ASSERT_EQ(pool.Init(0x80000000u, 1, 0x80000000u, 0), 1);
  ASSERT_NE(pool.Alloc(0x7FFFFFF0u), nullptr);
  const int callsBefore = space.calls;
  EXPECT_EQ(pool.Alloc(0x20u), nullptr) << "a second block would take positions past 4 GiB";
  EXPECT_EQ(space.calls, callsBefore);
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_NE(pool.Alloc(0x10u), nullptr) << "what still fits is served";
}

TEST_F(ChunkPoolTest, FailedInitEmptiesThePoolUntilAGoodInit) {
  struct Case {
    const char* name;
    std::uint32_t reservedSlots;
    int failAt;  // counted from the failing Init's first allocation
  };
  // The pool first holds a grown batch of 64-byte blocks; the failing Init asks for three 32-byte blocks.
  const Case cases[] = {
      {"the larger table", 8, 1},
      {"the first block", 0, 1},
      {"the third block", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    ChunkPool p(alloc);
    ASSERT_EQ(p.Init(64, 1, 64, 0), 1);
    for (int i = 0; i < 3; ++i) ASSERT_NE(p.Alloc(64), nullptr);
    alloc.failAt = alloc.calls + c.failAt;
    EXPECT_EQ(p.Init(32, 3, 32, c.reservedSlots), 0);
    EXPECT_EQ(p.BlockCount(), 0u);
    EXPECT_EQ(p.Capacity(), 0u);
    EXPECT_EQ(alloc.live, 1) << "every block freed, the table kept";
    EXPECT_EQ(p.Alloc(1), nullptr);
    EXPECT_EQ(p.Alloc(0), nullptr);
    ASSERT_EQ(p.Init(32, 3, 32, c.reservedSlots), 1);
    EXPECT_NE(p.Alloc(32), nullptr);
  }
}

TEST_F(ChunkPoolTest, FailedGrowthReturnsNullAndLeavesThePoolUsable) {
  struct Case {
    const char* name;
    std::uint32_t reservedSlots;  // 1: the table is full and must grow first; 4: it has room
  };
  for (const Case& c : {Case{"table", 1}, Case{"block", 4}}) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    ChunkPool p(alloc);
    ASSERT_EQ(p.Init(100, 1, 100, c.reservedSlots), 1);
    void* first = p.Alloc(70);
    ASSERT_NE(first, nullptr);
    alloc.failAt = alloc.calls + 1;
    EXPECT_EQ(p.Alloc(50), nullptr);
    EXPECT_EQ(p.Used(), 70u);
    EXPECT_EQ(p.BlockCount(), 1u);
    EXPECT_EQ(p.Alloc(30), static_cast<unsigned char*>(first) + 70) << "the rest of the block is still served";
    EXPECT_NE(p.Alloc(50), nullptr);
    EXPECT_EQ(p.BlockCount(), 2u);
  }
}

}  // namespace
