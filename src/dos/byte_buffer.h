// Buffers that a read fills, or a writer appends to, before anything looks
// at their bytes: made without zeroing them first, which for a megabyte
// buffer made per file would be a second pass over all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos {

// One allocation of bytes as they come (a plain new[]), and its size. Its
// bytes are never kept across Remake: every user fills the buffer again.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t size)
      : bytes_(size > 0 ? std::make_unique_for_overwrite<uint8_t[]>(size) : nullptr), size_(size) {}

  uint8_t* Data() { return bytes_.get(); }
  const uint8_t* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  // A buffer of the new size in place of this one.
  void Remake(std::size_t size) {
    if (size != size_) *this = ByteBuffer(size);
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace dos
