#include "dos/host/memory_pool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <list>
#include <vector>

#include "dos/run_time_error.h"
#include "support/errors.h"

namespace {

long MinorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// A step's megabyte buffers, made and filled after the working memory is
// set aside, touch no page for the first time: a fresh mapping of its own
// would fault in each of its 256 pages.
TEST(WorkingMemory, BuffersAfterTheReserveFaultInNoPages) {
  if (kOwnAllocator) GTEST_SKIP() << "the address sanitizer's allocator keeps its own heap";
  dos::ReserveWorkingMemory();
  for (int step = 0; step < 3; ++step) {
    const long before = MinorFaults();
    {
      std::vector<uint8_t> in(1024 * 1024), out(1024 * 1024);
      for (std::size_t at = 0; at < in.size(); at += 512) out[at] = static_cast<uint8_t>(in[at] + 1);
      EXPECT_EQ(out[512], 1);
    }
    EXPECT_LT(MinorFaults() - before, 32) << "step " << step;
  }
}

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
