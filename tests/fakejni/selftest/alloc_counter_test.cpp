#include "fakejni/alloc_counter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

extern "C" int fakejni_dummy_allocate_each_form(void** kept);
extern "C" int fakejni_dummy_release(void** kept);
extern "C" int fakejni_dummy_free_array(int* block);

namespace {

constexpr char kDummy[] = "libfakejni_alloc_dummy.so";

int allocateAndRelease() {
  void* kept[7];
  const int made = fakejni_dummy_allocate_each_form(kept);
  fakejni_dummy_release(kept);
  return made;
}

TEST(AllocCounter, CountsOnlyAllocationsMadeInsideTheNamedLibrary) {
  fakejni::setCountedLibraryName(kDummy);
  fakejni::resetBridgeAllocationCount();
  ASSERT_TRUE(fakejni::countedLibraryLoaded());

  auto mine = std::make_unique<std::vector<int>>(100);  // the test's own: not counted
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 0u);
  void* kept[7];
  const int made = fakejni_dummy_allocate_each_form(kept);
  EXPECT_EQ(made, 7);
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 7u);
  EXPECT_GE(fakejni::bridgeAllocatedBytes(), 4u * 64u);
  fakejni_dummy_release(kept);
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 7u) << "frees are not allocations";
}

TEST(AllocCounter, KeepsTheLibrarysBlocksLiveUntilFreedAndCountsItsFrees) {
  fakejni::setCountedLibraryName(kDummy);
  fakejni::resetBridgeAllocationCount();
  void* first[7];
  fakejni_dummy_allocate_each_form(first);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 7u);
  const fakejni::AllocationMark mark = fakejni::bridgeAllocationMark();
  void* second[7];
  fakejni_dummy_allocate_each_form(second);
  EXPECT_EQ(fakejni::bridgeLiveAllocationsSince(mark), 7u);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 14u);

  fakejni_dummy_release(first);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 7u);
  EXPECT_EQ(fakejni::bridgeLiveAllocationsSince(mark), 7u);
  EXPECT_EQ(fakejni::bridgeFreeCount(), 7u);
  // Freed by the test, not by the library: no longer live, not the library's free.
  delete static_cast<int*>(second[0]);
  EXPECT_EQ(fakejni::bridgeLiveAllocationsSince(mark), 6u);
  EXPECT_EQ(fakejni::bridgeFreeCount(), 7u);
  second[0] = new int(0);  // the test's own, so that the release below frees a valid block
  fakejni_dummy_release(second);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
  EXPECT_EQ(fakejni::bridgeFreeCount(), 14u);

  // The library freeing a block it did not make (the engine's table): a free, nothing live.
  fakejni_dummy_free_array(new int[4]);
  EXPECT_EQ(fakejni::bridgeFreeCount(), 15u);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
}

TEST(AllocCounter, ALibraryThatIsNotLoadedCountsNothing) {
  fakejni::setCountedLibraryName("libnot_loaded_here.so");
  fakejni::resetBridgeAllocationCount();
  EXPECT_FALSE(fakejni::countedLibraryLoaded());
  allocateAndRelease();
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 0u);
}

TEST(AllocCounter, CountsFromManyThreads) {
  fakejni::setCountedLibraryName(kDummy);
  fakejni::resetBridgeAllocationCount();
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int r = 0; r < kRounds; ++r) {
        allocateAndRelease();
        delete new int(r);  // the test's own: not counted
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(fakejni::bridgeAllocationCount(), 7u * kThreads * kRounds);
  EXPECT_EQ(fakejni::bridgeFreeCount(), 7u * kThreads * kRounds);
  EXPECT_EQ(fakejni::bridgeLiveAllocationCount(), 0u);
}

}  // namespace
