/*
 * Checks BitArray, a sized bit set, at the indices where storage words meet (63/64, 127/128). The
 * rules under test: indices outside the size are ignored, a negative size becomes 0, bits past the
 * size stay clear through complement and resizing, combining arrays of different sizes keeps the
 * left operand's size, and equality needs equal size and equal bits.
 */
#include "host/sdk/BitArray.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Builds an array of the given size with the listed indices set; as the second test shows, an
// index outside the size is dropped.
BitArray Bits(int size, std::initializer_list<int> set) {
  BitArray b(size);
  for (int i : set) b.Set(i);
  return b;
}

TEST(BitArrayTest, SetClearAndReadAcrossWordBoundaries) {
  BitArray b(130);
  EXPECT_EQ(b.GetSize(), 130);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.AnyBitSet());

  // Bits 0, 63, 64, 127 and 129 sit on both sides of each word edge, so a wrong shift or word
  // index shows up in the loop that follows.
  for (int i : {0, 63, 64, 127, 129}) b.Set(i);
  EXPECT_EQ(b.NumberSet(), 5);
  EXPECT_TRUE(b.AnyBitSet());
  EXPECT_FALSE(b.IsEmpty());
  for (int i = 0; i < 130; ++i) {
    const bool expected = i == 0 || i == 63 || i == 64 || i == 127 || i == 129;
    EXPECT_EQ(b[i], expected) << i;
  }

  b.Clear(64);
  // Set with false clears just as Clear does.
  b.Set(63, false);
  b.Set(1, true);
  EXPECT_FALSE(b[64]);
  EXPECT_FALSE(b[63]);
  EXPECT_TRUE(b[1]);
  EXPECT_EQ(b.NumberSet(), 4);

  b.ClearAll();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetSize(), 130);
  b.SetAll();
  EXPECT_EQ(b.NumberSet(), 130);
}

TEST(BitArrayTest, IndicesOutsideTheSizeAreIgnored) {
  // Sizes 0, 1, 64 and 70 cover no bits, a single bit, exactly one full word and a partial second
  // word; size and size + 1 are the first indices past the end.
  for (int size : {0, 1, 64, 70}) {
    SCOPED_TRACE(size);
    BitArray b(size);
    for (int i : {-1, -64, size, size + 1, 1000}) {
      b.Set(i);
      b.Set(i, true);
      EXPECT_FALSE(b[i]) << i;
    }
    EXPECT_EQ(b.NumberSet(), 0);

    b.SetAll();
    // Clearing outside the size must not touch the bits inside, so all size bits stay set.
    for (int i : {-1, size, 1000}) b.Clear(i);
    EXPECT_EQ(b.NumberSet(), size);
  }
  EXPECT_EQ(BitArray(-5).GetSize(), 0);
}

TEST(BitArrayTest, SetSizeKeepsOrClearsBits) {
  BitArray b(10);
  b.SetAll();
  b.SetSize(70, 1);
  EXPECT_EQ(b.GetSize(), 70);
  EXPECT_EQ(b.NumberSet(), 10);
  EXPECT_TRUE(b[9]);
  EXPECT_FALSE(b[10]);
  EXPECT_FALSE(b[69]);

  // Bits dropped by shrinking must not come back on growing again.
  b.SetAll();
  // Shrinking to 5 has to clear bits 5..9 in storage too, or growing to 200 afterwards would bring
  // them back.
  b.SetSize(5, 1);
  EXPECT_EQ(b.NumberSet(), 5);
  b.SetSize(200, 1);
  EXPECT_EQ(b.NumberSet(), 5);
  EXPECT_FALSE(b[5]);
  EXPECT_FALSE(b[69]);

  b.SetSize(200);
  EXPECT_EQ(b.GetSize(), 200);
  EXPECT_TRUE(b.IsEmpty());

  b.Set(3);
  // A negative size is clamped to 0 even when keeping bits, so nothing stays set.
  b.SetSize(-1, 1);
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.NumberSet(), 0);
}

TEST(BitArrayTest, ComplementStaysWithinSize) {
  for (int size : {0, 1, 63, 64, 65, 130}) {
    SCOPED_TRACE(size);
    BitArray b(size);
    if (size > 0) b.Set(0);
    const BitArray c = ~b;
    EXPECT_EQ(c.GetSize(), size);
    // For example, size 65 with bit 0 set: the complement sets bits 1..64, which is 64 bits, and
    // nothing beyond 64.
    EXPECT_EQ(c.NumberSet(), size > 0 ? size - 1 : 0);
    EXPECT_EQ(~c, b);

    // The complement's tail must be clear, or growing it would reveal set bits.
    BitArray grown = c;
    // Growing by 70 always reaches past the rest of the last partial word, so any stray tail bit
    // would be counted.
    grown.SetSize(size + 70, 1);
    EXPECT_EQ(grown.NumberSet(), c.NumberSet());
  }
}

TEST(BitArrayTest, CombiningOperators) {
  const BitArray a = Bits(70, {1, 2, 65});
  const BitArray b = Bits(70, {2, 3, 65, 69});

  BitArray r = a;
  r |= b;
  EXPECT_EQ(r, Bits(70, {1, 2, 3, 65, 69}));
  r = a;
  r &= b;
  EXPECT_EQ(r, Bits(70, {2, 65}));
  r = a;
  r ^= b;
  EXPECT_EQ(r, Bits(70, {1, 3, 69}));
}

TEST(BitArrayTest, CombiningWithADifferentSizeKeepsThisSize) {
  const BitArray longer = Bits(140, {1, 5, 10, 69, 100, 139});
  const BitArray shorter = Bits(6, {0, 5});

  // The result stays at size 6: longer contributes only bits 1 and 5, giving {0, 1, 5}; for xor, 5
  // cancels and 1 is added, giving {0, 1}.
  BitArray r = shorter;
  r |= longer;
  EXPECT_EQ(r, Bits(6, {0, 1, 5}));  // longer's bits beyond 6 are ignored, also those in the same word
  r = shorter;
  r ^= longer;
  EXPECT_EQ(r, Bits(6, {0, 1}));

  r = longer;
  r &= shorter;
  // With a 6-bit right operand, only bit 5 is common, and every bit from 6 to 139 is cleared.
  EXPECT_EQ(r, Bits(140, {5}));  // missing bits of the shorter operand count as clear
  r = longer;
  r |= shorter;
  EXPECT_EQ(r, Bits(140, {0, 1, 5, 10, 69, 100, 139}));
  r = longer;
  r ^= shorter;
  EXPECT_EQ(r, Bits(140, {0, 1, 10, 69, 100, 139}));
}

TEST(BitArrayTest, EqualityNeedsSameSizeAndBits) {
  EXPECT_EQ(Bits(70, {3, 66}), Bits(70, {3, 66}));
  EXPECT_NE(Bits(70, {3, 66}), Bits(70, {3}));
  // Equal bits at different sizes compare unequal.
  EXPECT_NE(Bits(70, {3}), Bits(71, {3}));
  EXPECT_NE(BitArray(0), BitArray(1));
}

}  // namespace
