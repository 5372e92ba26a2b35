// Buffers that a read fills, or a writer appends to, before anything looks
// at their bytes: made without zeroing them first, which for a megabyte
// buffer made per file would be a second pass over all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace dos {

// An allocator whose value-initialising construct leaves the bytes as
// they come (default-initialised), as a plain new[] would.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {                        // NOLINT(readability-identifier-naming): the names allocators use
    using other = UnzeroedAllocator<U>;  // NOLINT(readability-identifier-naming)
  };
  UnzeroedAllocator() = default;
  template <typename U>
  UnzeroedAllocator(const UnzeroedAllocator<U>& /*other*/) noexcept {}  // NOLINT(google-explicit-constructor)
  template <typename U>
  void construct(U* at) noexcept {  // NOLINT(readability-identifier-naming)
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {  // NOLINT(readability-identifier-naming)
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

}  // namespace dos
