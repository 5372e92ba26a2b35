#include "dos/host/memory_pool.h"

#include <new>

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

}  // namespace dos
