#include "dos/host/memory_pool.h"

#include <gtest/gtest.h>

#include <list>

#include "dos/run_time_error.h"
#include "support/errors.h"

namespace {

TEST(MemoryPool, AccountsExactlyAndRefusesPastTheBudget) {
  dos::MemoryPool pool(1000);
  void* a = pool.allocate(600);
  EXPECT_EQ(pool.Free(), 400u);
  EXPECT_EQ(dos::TryAllocate(pool, 401), nullptr);
  EXPECT_EQ(pool.Free(), 400u);
  EXPECT_EQ(support::RunTimeCodeOf([&] { [[maybe_unused]] void* refused = pool.allocate(401); }), dos::kHeapOverflow);
  void* b = dos::TryAllocate(pool, 400);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.Free(), 0u);
  dos::Deallocate(pool, b, 400);
  pool.deallocate(a, 600);
  EXPECT_EQ(pool.Free(), 1000u);
}

TEST(MemoryPool, ContainersGiveEverythingBack) {
  dos::MemoryPool pool(64 * 1024);
  {
    std::pmr::list<std::pmr::string> lines(&pool);
    for (int i = 0; i < 200; ++i) lines.emplace_back(std::string(40 + i % 7, 'x'));
    EXPECT_LT(pool.Free(), 64u * 1024 - 200u * 40);
  }
  EXPECT_EQ(pool.Free(), 64u * 1024);
}

TEST(MemoryPool, SeamFailsTheChosenAllocation) {
  dos::MemoryPool pool(4096);
  int calls = 0;
  pool.Fault = [&](std::size_t) { return ++calls == 2; };
  void* first = dos::TryAllocate(pool, 16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(dos::TryAllocate(pool, 16), nullptr);
  EXPECT_EQ(pool.Free(), 4096u - 16);
  void* third = pool.allocate(16, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 64, 0u);
  pool.deallocate(third, 16, 64);
  dos::Deallocate(pool, first, 16);
  EXPECT_EQ(pool.Free(), 4096u);
}

}  // namespace
