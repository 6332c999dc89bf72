/*
 * Tests LiveRegistry, which tracks which object pointers are currently registered. add registers a
 * pointer. contains and remove report membership, and null is never found. removeIf removes only
 * when its predicate accepts the object.
 */
#include "foundation/live_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Thing {
  int kind;
};

TEST(LiveRegistry, KnowsWhatWasAddedAndNotRemoved) {
  rk::LiveRegistry<Thing> registry;
  Thing a{1}, b{2};
  EXPECT_FALSE(registry.contains(nullptr));
  EXPECT_FALSE(registry.contains(&a));
  registry.add(&a);
  EXPECT_TRUE(registry.contains(&a));
  EXPECT_FALSE(registry.contains(&b));
  EXPECT_FALSE(registry.remove(&b));
  EXPECT_FALSE(registry.remove(nullptr));
  // A test that refuses leaves the object registered.
  EXPECT_FALSE(registry.removeIf(&a, [](const Thing* t) { return t->kind == 2; }));
  EXPECT_TRUE(registry.contains(&a));
  EXPECT_TRUE(registry.removeIf(&a, [](const Thing* t) { return t->kind == 1; }));
  EXPECT_FALSE(registry.contains(&a));
  EXPECT_FALSE(registry.remove(&a));
}

TEST(LiveRegistry, OfRacingRemovalsOneFindsTheObject) {
  rk::LiveRegistry<Thing> registry;
  std::vector<Thing> things(200, Thing{0});
  for (const Thing& t : things) registry.add(&t);
  std::atomic<int> removed{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&] {
      // Across four threads racing over the same 200 pointers, the successes add up to exactly
      // 200, so each entry is removed by only one caller.
      for (const Thing& t : things) removed += registry.remove(&t) ? 1 : 0;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(removed.load(), 200);
}

}  // namespace
