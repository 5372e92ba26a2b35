#include "dos/host/memory_pool.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "dos/run_time_error.h"

namespace dos {

void* MemoryPool::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (Fault && Fault(bytes)) RaiseRunTimeError(kHeapOverflow);
  if (bytes > budget_ - used_) RaiseRunTimeError(kHeapOverflow);
  void* p = nullptr;
  try {
    p = ::operator new(bytes, std::align_val_t(alignment));
  } catch (const std::bad_alloc&) {
    RaiseRunTimeError(kHeapOverflow);
  }
  used_ += bytes;
  return p;
}

void MemoryPool::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  ::operator delete(p, bytes, std::align_val_t(alignment));
  used_ -= bytes;
}

void* TryAllocate(MemoryPool& pool, std::size_t bytes) {
  try {
    return pool.allocate(bytes);
  } catch (const RunTimeError&) {
    return nullptr;
  }
}

void Deallocate(MemoryPool& pool, void* p, std::size_t bytes) {
  if (p != nullptr) pool.deallocate(p, bytes);
}

void ReserveWorkingMemory(std::size_t bytes) {
#if defined(__GLIBC__)
  // Buffers of a megabyte come from the heap rather than from mappings of
  // their own, and what is freed stays in it.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * bytes));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(8 * bytes));
  auto* block = static_cast<volatile char*>(std::malloc(bytes));
  if (block == nullptr) return;  // the run asks again as it goes
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
  for (std::size_t at = 0; at < bytes; at += step) block[at] = 0;
  std::free(const_cast<char*>(block));
#else
  (void)bytes;
#endif
}

}  // namespace dos
