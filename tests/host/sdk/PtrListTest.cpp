#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "host/sdk/PtrList.h"

namespace {

struct Item {
  long value = 0;
};

// The list against a vector through a long run of pushes, erasures anywhere, pops and hand-overs: lengths go from
// empty through the two places to the heap and back down, and every read agrees with the vector after every step.
TEST(PtrListTest, ReadsLikeAVectorThroughEveryChangeInPlaceAndOnTheHeap) {
  static Item items[64];
  PtrList<Item*> list;
  std::vector<Item*> model;
  std::mt19937 random(7);
  auto agree = [&](int step) {
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(list.empty(), model.empty()) << "step " << step;
    ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end())) << "step " << step;
    ASSERT_TRUE(std::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend())) << "step " << step;
    if (!model.empty()) {
      ASSERT_EQ(list.back(), model.back()) << "step " << step;
      ASSERT_EQ(list[model.size() / 2], model[model.size() / 2]) << "step " << step;
    }
  };
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = random() % 16;
    if (op < 8 && model.size() < 40) {
      Item* item = &items[random() % 64];
      list.push_back(item);
      model.push_back(item);
    } else if (op < 12 && !model.empty()) {
      const std::size_t at = random() % model.size();
      EXPECT_EQ(list.erase(list.begin() + at), list.begin() + at);
      model.erase(model.begin() + static_cast<long>(at));
    } else if (op < 15 && !model.empty()) {
      list.pop_back();
      model.pop_back();
    } else {
      EXPECT_EQ(list.TakeAll(), model);
      model.clear();
    }
    agree(step);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
