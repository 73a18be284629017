#pragma once
// A resizable array of bits, as the host uses for selections.
//
// Every call that takes an index checks it: outside 0..GetSize()-1, Set and Clear do nothing and operator[]
// returns false. A negative size is taken as 0.
//
// The combining operators keep this array's size. Where the other array is shorter, its missing bits count as
// clear (so &= clears them here, |= and ^= leave them); its bits beyond this size are ignored.

#include <cstdint>
#include <vector>

class BitArray {
 public:
  explicit BitArray(int n = 0) { SetSize(n); }

  // Resizes to n bits. With save != 0 the bits below min(old, new) size are kept, the rest clear; with save == 0
  // every bit is cleared.
  void SetSize(int n, int save = 0);
  int GetSize() const { return size_; }

  void Set(int i);
  void Set(int i, bool value) { value ? Set(i) : Clear(i); }
  void Clear(int i);
  void ClearAll();
  void SetAll();

  bool operator[](int i) const;

  int NumberSet() const;
  bool IsEmpty() const { return !AnyBitSet(); }  // no bit set (a sized array can be empty)
  bool AnyBitSet() const;

  BitArray& operator|=(const BitArray& other);
  BitArray& operator&=(const BitArray& other);
  BitArray& operator^=(const BitArray& other);
  BitArray operator~() const;  // complement within the size; bits beyond it stay clear

  // Equal when the sizes and every bit agree.
  bool operator==(const BitArray& other) const = default;

 private:
  void ClearTail();

  int size_ = 0;
  // Bits at and beyond size_ in the last word are always zero, so counts and comparisons can work on whole words.
  std::vector<std::uint64_t> words_;
};
