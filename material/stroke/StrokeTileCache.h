#pragma once
// StrokeTileCache: for strokes that reach far beyond their cell (long, thin, at random angles), the cells whose
// strokes can touch a square tile of stroke space, kept for the tiles that samples visited lately. A sample then
// looks at its tile's few cells instead of every cell its reach spans.
//
// The cache is a fixed table of slots, each holding one tile's cells (a tile is keyed by its column, row and the
// frame step's low 16 bits); a tile that maps to a taken slot takes it over. It is sized and emptied on the
// user-interface thread (Reset, with no sample running) and read and filled by render threads at once without a lock:
// each slot is a sequence lock over atomic words, so a reader copies a slot's cells and keeps them only when no
// writer touched the slot meanwhile; otherwise it counts as a miss and the sample works its tile out itself.

#include <atomic>
#include <cstdint>
#include <memory>

// No initialisers: samples keep a buffer of these on the stack, and it is filled before it is read.
struct StrokeCellRef {
  std::int32_t j;  // column
  std::int32_t i;  // row
};

class StrokeTileCache {
 public:
  // The most cells one slot keeps; a tile with more is stored as "too many" and its samples visit their cells.
  static constexpr int kSlotCells = 512;
  static constexpr int kSlots = 512;
  // Tile numbers must lie within +-kMaxTile (the key has 24 bits for each).
  static constexpr std::int32_t kMaxTile = (1 << 23) - 1;

  // Find's answers besides a count of cells. A tile is first stored as seen, without its cells: finding them costs
  // about what one sample visiting its own cells costs, so they are worked out only for a tile sampled again.
  static constexpr int kMiss = -1;
  static constexpr int kTooMany = -2;
  static constexpr int kSeen = -3;

  StrokeTileCache();
  ~StrokeTileCache();
  StrokeTileCache(const StrokeTileCache&) = delete;
  StrokeTileCache& operator=(const StrokeTileCache&) = delete;

  // Empties every slot. Only while no thread reads or fills the cache.
  void Reset();

  // The key of tile (tx, ty) under frame step `step` (its low 16 bits count); |tx|, |ty| <= kMaxTile.
  static std::uint64_t Key(std::int32_t tx, std::int32_t ty, int step);

  // Copies the cells of the tile into out (room for kSlotCells) and returns their number, or kTooMany or kSeen, or
  // kMiss when no slot holds the tile (or a writer was changing its slot).
  int Find(std::uint64_t key, StrokeCellRef* out) const;
  // Stores the tile's n cells (0..kSlotCells), or kTooMany or kSeen as n. A slot another thread is writing is left
  // alone.
  void Store(std::uint64_t key, const StrokeCellRef* cells, int n);

 private:
  struct Slot {
    std::atomic<std::uint32_t> version{0};  // odd while a writer fills the slot
    std::atomic<std::int32_t> count{0};
    std::atomic<std::uint64_t> key{0};  // 0: empty (no tile has key 0)
    std::atomic<std::uint64_t> cells[kSlotCells];
  };
  static std::size_t SlotOf(std::uint64_t key);

  std::unique_ptr<Slot[]> slots_;
};
