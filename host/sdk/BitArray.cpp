/*
 * Packs bit i into word i / 64 at position i % 64. Any operation that could set bits past the size
 * calls ClearTail afterwards, so counting and the defaulted equality can compare whole words.
 */
#include "host/sdk/BitArray.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kWordBits = 64;

std::size_t WordCount(int bits) {
  // Rounds up: 65 bits need 2 words, 0 bits none.
  return (static_cast<std::size_t>(bits) + kWordBits - 1) / kWordBits;
}
std::uint64_t Mask(int i) {
  return std::uint64_t{1} << (i % kWordBits);
}

}  // namespace

void BitArray::SetSize(int n, int save) {
  n = std::max(n, 0);
  // Without save the words are dropped first, so resize refills every one with zero.
  if (!save) words_.clear();
  words_.resize(WordCount(n), 0);
  size_ = n;
  // Shrinking with save would otherwise leave old bits past the new size in the kept last word.
  ClearTail();
}

void BitArray::ClearTail() {
  const int used = size_ % kWordBits;
  // With size 70, used is 6 and the last word keeps its low six bits; a size that is a multiple of
  // 64 fills the word.
  if (used != 0) words_.back() &= (std::uint64_t{1} << used) - 1;
}

void BitArray::Set(int i) {
  if (i >= 0 && i < size_) words_[i / kWordBits] |= Mask(i);
}

void BitArray::Clear(int i) {
  if (i >= 0 && i < size_) words_[i / kWordBits] &= ~Mask(i);
}

void BitArray::ClearAll() {
  std::fill(words_.begin(), words_.end(), 0);
}

void BitArray::SetAll() {
  std::fill(words_.begin(), words_.end(), ~std::uint64_t{0});
  ClearTail();
}

bool BitArray::operator[](int i) const {
  return i >= 0 && i < size_ && (words_[i / kWordBits] & Mask(i)) != 0;
}

int BitArray::NumberSet() const {
  int n = 0;
  for (std::uint64_t w : words_) n += std::popcount(w);
  return n;
}

bool BitArray::AnyBitSet() const {
  return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
}

BitArray& BitArray::operator|=(const BitArray& other) {
  const std::size_t n = std::min(words_.size(), other.words_.size());
  for (std::size_t k = 0; k < n; ++k) words_[k] |= other.words_[k];
  ClearTail();
  return *this;
}

BitArray& BitArray::operator&=(const BitArray& other) {
  // Words past the other array's end are ANDed with 0; AND sets no bit, so ClearTail is not
  // needed.
  for (std::size_t k = 0; k < words_.size(); ++k) words_[k] &= k < other.words_.size() ? other.words_[k] : 0;
  return *this;
}

BitArray& BitArray::operator^=(const BitArray& other) {
  const std::size_t n = std::min(words_.size(), other.words_.size());
  for (std::size_t k = 0; k < n; ++k) words_[k] ^= other.words_[k];
  ClearTail();
  return *this;
}

BitArray BitArray::operator~() const {
  BitArray r(*this);
  for (std::uint64_t& w : r.words_) w = ~w;
  r.ClearTail();
  return r;
}
