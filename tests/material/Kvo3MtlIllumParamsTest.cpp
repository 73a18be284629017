// The per-sample records: which capacity a count of items or zones gets, that the chosen record holds that many
// entries (every entry below the count is written, which the address sanitizer would catch past the end), and the
// heap twins' start values.

#include <gtest/gtest.h>

#include "material/Kvo3MtlIllumParams.h"
#include "material/Kvo3MtlShadeUser.h"
#include "material/Kvo3ZoneIllumParams.h"

namespace {

// N of the record's inline capacity, 0 for the heap twin.
template <template <int> class Fixed, class Heap, class Base, int... N>
int CapacityOf(Base& record) {
  int found = dynamic_cast<Heap*>(&record) ? 0 : -1;
  ((dynamic_cast<Fixed<N>*>(&record) ? (found = N) : 0), ...);
  return found;
}

TEST(Kvo3MtlIllumParams, ItemCountPicksTheSmallestRecordThatHoldsIt) {
  struct Case {
    int count;
    int capacity;  // 0: heap
  };
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 8}, {9, 16}, {33, 64}, {64, 64}, {65, 0}, {200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items");
    EXPECT_EQ(Kvo3MtlIllumParamsCapacity(c.count), c.capacity);
    int capacity = -1;
    const bool ran = WithMtlIllumParams(c.count, [&](Kvo3MtlIllumParamsBase& record) {
      capacity = CapacityOf<Kvo3MtlIllumParams, Kvo3MtlIllumParams_Variable, Kvo3MtlIllumParamsBase, 1, 2, 3, 4, 8, 16,
                            32, 64>(record);
      EXPECT_EQ(record.count, c.count);
      for (int i = 0; i < record.count; ++i) {
        EXPECT_TRUE(record.GetColors()[i] == Color(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(record.GetCoverages()[i], 0.0f);
        EXPECT_EQ(record.GetUsers()[i], nullptr);
        record.GetColors()[i] = Color(1.0f, 1.0f, 1.0f);
        record.GetCoverages()[i] = 1.0f;
        record.GetAlphas()[i] = 1.0f;
        record.GetUsers()[i] = &theKvo3MtlShadeUserForXuqStroke;
      }
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(capacity, c.capacity);
  }
  // No items, no record.
  bool called = false;
  EXPECT_FALSE(WithMtlIllumParams(0, [&](Kvo3MtlIllumParamsBase&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(Kvo3ZoneIllumParams, ZoneCountPicksTheSmallestRecordThatHoldsIt) {
  struct Case {
    int count;
    int capacity;  // 0: heap
  };
  const Case cases[] = {{1, 1}, {3, 3}, {5, 8}, {100, 128}, {129, 200}, {200, 200}, {201, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " zones");
    EXPECT_EQ(Kvo3ZoneIllumParamsCapacity(c.count), c.capacity);
    int capacity = -1;
    EXPECT_TRUE(WithZoneIllumParams(c.count, [&](Kvo3ZoneIllumParamsBase& record) {
      capacity = CapacityOf<Kvo3ZoneIllumParams, Kvo3ZoneIllumParams_Variable, Kvo3ZoneIllumParamsBase, 1, 2, 3, 4, 8,
                            16, 32, 64, 128, 200>(record);
      for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(record.GetWeights()[i], 0.0f);
        EXPECT_EQ(record.GetZoneIds()[i], 0);
        record.GetWeights()[i] = 1.0f;
        record.GetZoneIds()[i] = i % 8;
      }
    }));
    EXPECT_EQ(capacity, c.capacity);
  }
  EXPECT_FALSE(WithZoneIllumParams(-1, [](Kvo3ZoneIllumParamsBase&) {}));
}

}  // namespace
