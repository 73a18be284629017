/*
 * Keeps a table of Block slots got from the pool's ChunkAllocator: Init sizes the table and fills
 * its first initialBlocks slots, Alloc moves used_ and current_ through the filled blocks, and
 * AppendBlock adds growSize_ blocks, widening the table when it is full. capacity_ is the sum of
 * the filled blocks' sizes and bounds used_, and kMaxPosition keeps both within 32 bits. FreeAll
 * releases block memory but keeps the table, which is replaced only when it must grow and is freed
 * by the destructor.
 */
#include "core/util/ChunkPool.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::uint32_t>::max();

class HeapChunkAllocator final : public ChunkAllocator {
 public:
  ~HeapChunkAllocator() override;
  void* Allocate(std::size_t bytes) override { return std::malloc(bytes); }
  void Free(void* memory) override { std::free(memory); }
};

HeapChunkAllocator::~HeapChunkAllocator() = default;

}  // namespace

ChunkAllocator::~ChunkAllocator() = default;

ChunkAllocator& ChunkAllocator::Heap() {
  // Never destroyed: pools of the library's statics give their blocks back during its teardown, which may run after
  // the language has destroyed its own objects.
  static HeapChunkAllocator* heap = new HeapChunkAllocator;
  return *heap;
}

ChunkPool::~ChunkPool() {
  FreeAll();
  // FreeAll keeps the table, so the table itself is given back here, after its blocks.
  allocator_->Free(blocks_);
}

ChunkPool::Block* ChunkPool::NewTable(std::uint32_t slots) {
  void* memory = allocator_->Allocate(sizeof(Block) * slots);
  if (!memory) return nullptr;
  auto* table = static_cast<Block*>(memory);
  // Every slot starts empty, so FreeBlock and FreeAll may run over all slots, filled or not.
  for (std::uint32_t i = 0; i < slots; ++i) new (&table[i]) Block{};
  return table;
}

void ChunkPool::FreeBlock(Block& block) {
  if (block.memory) allocator_->Free(block.memory);
  // Resetting the slot after freeing it means a later FreeAll or FillBlock never frees the same
  // memory twice.
  block = Block{};
}

bool ChunkPool::FillBlock(Block& block, std::uint32_t size) {
  // Whatever the slot held is released first, so refilling a slot with a grown or old-sized block
  // loses no memory.
  FreeBlock(block);
  block.memory = static_cast<unsigned char*>(allocator_->Allocate(size));
  if (!block.memory) return false;
  block.size = size;
  return true;
}

int ChunkPool::Init(std::uint32_t blockSize, std::uint32_t initialBlocks, std::uint32_t growSize,
                    std::uint32_t reservedSlots) {
  // Blocks of no size would make every offset a division by zero, and positions are 32-bit.
  if ((initialBlocks > 0 && blockSize == 0) || static_cast<std::uint64_t>(blockSize) * initialBlocks > kMaxPosition) {
    FreeAll();
    return 0;
  }

  const std::uint32_t slots = std::max(initialBlocks, reservedSlots);
  // The old table's blocks are freed before the table is replaced, as the new table starts empty;
  // if the new table cannot be had, the old one stays, holding no blocks.
  if (slotCount_ < slots) {
    FreeAll();
    Block* table = NewTable(slots);
    if (!table) return 0;
    allocator_->Free(blocks_);
    blocks_ = table;
    slotCount_ = slots;
  }

  if (blockSize == blockSize_ && initialBlocks == initialBlocks_ && growSize == growSize_) {
    used_ = 0;
    current_ = 0;
    return 1;
  }

  // With an unchanged block size, the first min(old, new) initial blocks already fit and are kept:
  // 4 before and 6 now refill only slots 4 and 5, replacing any grown blocks there.
  const std::uint32_t kept = blockSize == blockSize_ ? std::min(initialBlocks, initialBlocks_) : 0;
  for (std::uint32_t i = kept; i < initialBlocks; ++i) {
    if (!FillBlock(blocks_[i], blockSize)) {
      FreeAll();
      return 0;
    }
  }
  // Grown blocks and initial blocks beyond the new count are released, so blockCount_ matches the
  // filled slots.
  for (std::uint32_t i = initialBlocks; i < slotCount_; ++i) FreeBlock(blocks_[i]);

  capacity_ = blockSize * initialBlocks;
  blockCount_ = initialBlocks;
  used_ = 0;
  current_ = 0;
  blockSize_ = blockSize;
  initialBlocks_ = initialBlocks;
  growSize_ = growSize;
  return 1;
}

void* ChunkPool::Alloc(std::uint32_t n) {
  const std::uint32_t usedBefore = used_;
  const std::uint32_t currentBefore = current_;
  while (current_ < blockCount_) {
    const Block& block = blocks_[current_];
    if (!block.memory) break;
    if (n > capacity_ - used_) break;  // no block from here on can hold it

    std::uint32_t size, off;
    // The offset follows from used_ alone: with blockSize_ 100, two initial blocks and growSize_
    // 40, used_ 250 lies in the second grown block at (250 - 200) % 40 = 10.
    if (current_ < initialBlocks_) {
      size = blockSize_;
      off = used_ % blockSize_;
    } else {
      size = growSize_;
      off = (used_ - blockSize_ * initialBlocks_) % growSize_;
    }
    if (n > size - off) {
      // The rest of this block is skipped, so that no record straddles two blocks.
      used_ += size - off;
      ++current_;
      continue;
    }
    used_ += n;
    // A request that fills its block exactly moves on to the next one, since the next offset would
    // otherwise compute as 0 within the same full block.
    if (off + n == size) ++current_;
    return block.memory + off;
  }

  // A successful append sets used_ and current_ itself; only on failure are the skips taken above
  // undone.
  void* memory = AppendBlock(n);
  if (!memory) {
    used_ = usedBefore;
    current_ = currentBefore;
  }
  return memory;
}

void* ChunkPool::AppendBlock(std::uint32_t n) {
  // A request larger than one grow block can never be placed.
  if (growSize_ == 0 || n > growSize_) return nullptr;
  if (capacity_ > kMaxPosition - growSize_) return nullptr;

  if (blockCount_ == slotCount_) {
    // The table grows by half its count plus one: 4 slots become 7, 0 become 1.
    const std::uint64_t slots = static_cast<std::uint64_t>(blockCount_) + blockCount_ / 2 + 1;
    if (slots > kMaxPosition) return nullptr;
    Block* table = NewTable(static_cast<std::uint32_t>(slots));
    if (!table) return nullptr;
    std::copy(blocks_, blocks_ + slotCount_, table);
    allocator_->Free(blocks_);
    blocks_ = table;
    slotCount_ = static_cast<std::uint32_t>(slots);
  }

  Block& block = blocks_[blockCount_];
  if (!FillBlock(block, growSize_)) return nullptr;
  // The new block goes after every existing one, so the position jumps past all of them, whichever block the
  // search stopped at.
  current_ = blockCount_;
  ++blockCount_;
  // capacity_ is read before it grows, as it is where the new block begins.
  used_ = capacity_ + n;
  capacity_ += growSize_;
  if (n == growSize_) ++current_;
  return block.memory;
}

void ChunkPool::FreeAll() {
  for (std::uint32_t i = 0; i < slotCount_; ++i) FreeBlock(blocks_[i]);
  blockSize_ = 0;
  initialBlocks_ = 0;
  growSize_ = 0;
  used_ = 0;
  current_ = 0;
  capacity_ = 0;
  blockCount_ = 0;
}
