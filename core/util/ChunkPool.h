#pragma once
// ChunkPool: a block allocator for many small records that live and die together (the line data of one frame, the
// records of one brush preview). Alloc bumps a position through a table of blocks; nothing is freed one by one;
// Init rewinds the pool for the next batch and, with unchanged sizes, reuses every block it already has.
//
// Layout: the pool lays its blocks end to end and counts `used` over all of them. A request that does not fit the
// rest of the current block skips that rest and starts at the next block, so a record never straddles two blocks.
// Callers rely on this: when every record has size s and the block and grow sizes are both multiples of s (and
// equal), record i lies in block i / (blockSize / s) at offset (i % (blockSize / s)) * s.
//
// Memory is not initialised. Each block starts aligned for any type; inside a block an allocation is aligned only
// as far as the sizes of the requests before it in that block allow. Pointers stay valid until the next Init,
// FreeAll or the destructor. A pool is used by one thread at a time.

#include <cstddef>
#include <cstdint>

// Where a pool gets its memory. Tests pass one that fails on purpose; everyone else uses Heap().
class ChunkAllocator {
 public:
  virtual ~ChunkAllocator();
  // Memory aligned for any type, or null when there is none.
  virtual void* Allocate(std::size_t bytes) = 0;
  virtual void Free(void* memory) = 0;

  // The process heap (malloc and free).
  static ChunkAllocator& Heap();
};

class ChunkPool {
 public:
  struct Block {
    unsigned char* memory = nullptr;
    std::uint32_t size = 0;
  };

  explicit ChunkPool(ChunkAllocator& allocator = ChunkAllocator::Heap()) : allocator_(&allocator) {}
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Prepares the pool for a new batch: initialBlocks blocks of blockSize bytes, and blocks of growSize bytes
  // appended as needed (growSize 0: the pool never grows). The block table gets at least
  // max(initialBlocks, reservedSlots) slots. With the same three sizes as before, every existing block is kept,
  // grown ones included, and the pool is only rewound. Returns 1, or 0 when the table or a block cannot be had, for
  // blocks of no size, or for initial blocks that together exceed the pool's 32-bit positions; after a 0 the pool
  // is empty and Alloc gives null until an Init succeeds.
  int Init(std::uint32_t blockSize, std::uint32_t initialBlocks, std::uint32_t growSize, std::uint32_t reservedSlots);

  // The next n bytes, or null when n is larger than the grow size and fits no remaining block, or when memory for
  // a new block or a larger table is missing. A failed Alloc leaves the pool as it was.
  void* Alloc(std::uint32_t n);

  // Frees every block and zeroes the counters and sizes; the block table and its slots stay.
  void FreeAll();

  std::uint32_t BlockSize() const { return blockSize_; }
  std::uint32_t InitialBlocks() const { return initialBlocks_; }
  std::uint32_t GrowSize() const { return growSize_; }
  // Position of the next allocation, in bytes over all blocks laid end to end.
  std::uint32_t Used() const { return used_; }
  // Index of the block in which the next allocation is tried.
  std::uint32_t Current() const { return current_; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t BlockCount() const { return blockCount_; }
  std::uint32_t SlotCount() const { return slotCount_; }
  // Slot i of the block table; an empty block outside the table.
  Block GetBlock(std::uint32_t i) const { return i < slotCount_ ? blocks_[i] : Block{}; }

 private:
  Block* NewTable(std::uint32_t slots);
  void FreeBlock(Block& block);
  bool FillBlock(Block& block, std::uint32_t size);
  void* AppendBlock(std::uint32_t n);

  ChunkAllocator* allocator_;
  std::uint32_t blockSize_ = 0;
  std::uint32_t initialBlocks_ = 0;
  std::uint32_t growSize_ = 0;
  std::uint32_t used_ = 0;
  std::uint32_t current_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t blockCount_ = 0;
  std::uint32_t slotCount_ = 0;
  Block* blocks_ = nullptr;
};
