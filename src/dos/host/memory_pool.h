// The program's memory budget for its dynamic data (conference nodes, sorted
// area lines, window buffers). ShowMemory reports what is left of it, and
// running past it is the run-time error for exhausted memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory_resource>

namespace dos {

constexpr std::size_t kPoolBudget = 2048 * 1024;

class MemoryPool : public std::pmr::memory_resource {
 public:
  explicit MemoryPool(std::size_t budget = kPoolBudget) : budget_(budget) {}
  std::size_t Free() const { return budget_ - used_; }
  // Test seam: called before every allocation; true makes it fail.
  std::function<bool(std::size_t bytes)> Fault;

 private:
  // Throws RunTimeError kHeapOverflow when the budget would be exceeded.
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::size_t budget_;
  std::size_t used_ = 0;
};

// Allocates without throwing: nullptr when the budget (or the seam) says no.
// For callers that have a way out on lack of memory (NewWindow).
void* TryAllocate(MemoryPool& pool, std::size_t bytes);
void Deallocate(MemoryPool& pool, void* p, std::size_t bytes);

// The heap the processing of the largest board works in (its file buffers,
// the message-base plan), taken from the system once, before anything is
// changed: the processing then meets no first touch of a page, each of
// which would otherwise cost it a page fault, and no freed buffer goes back
// to the system to be faulted in again by the next step.
constexpr std::size_t kWorkingMemory = 6 * 1024 * 1024;
void ReserveWorkingMemory(std::size_t bytes = kWorkingMemory);

}  // namespace dos
