/*
 * Keeps enough on disk to resume an in-place rewrite of a file that was cut short. For each batch
 * the order is WritePending, the overwrite of the target, then WriteCommitted. OpenPreImage reads
 * that record back, restores at most one half-written batch and returns the offset to go on from.
 */
#include "dos/run/pre_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dos/host_files.h"
#include "dos/required_file.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"

namespace dos {

namespace {

// The pre-image file: a mark, the offset below which the file is done, then
// the batch being written (its offset, length, checksum and old bytes).
constexpr char kPreImageMark[8] = {'D', 'V', 'N', 'P', 'R', 'E', '0', '1'};
// 8 bytes of mark, 8 of committed offset and 24 describing the batch, so the old bytes start at
// 40.
constexpr std::size_t kPreImageHeader = 40;

// Lowest byte first whatever the host's byte order: 0x0102 is stored as 02 01 and six zeros.
void PutU64(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

// Offset and size are mixed in before the data, so a header from one batch over bytes left from
// another does not pass as whole.
uint64_t Checksum(uint64_t offset, const uint8_t* data, std::size_t size) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(offset >> (8 * i)));
  for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
  for (std::size_t i = 0; i < size; ++i) mix(data[i]);
  return hash;
}

}  // namespace

// The batch's old bytes, on disk before the batch is overwritten.
void WritePending(PreImage& pre, uint64_t offset, const uint8_t* data, std::size_t size) {
  uint8_t header[24];
  PutU64(header, offset);
  PutU64(header + 8, size);
  PutU64(header + 16, Checksum(offset, data, size));
  // Skips the mark and committed offset; the 24 header bytes then end at 40, where the data
  // follows without another seek.
  Seek(pre.File, 16);
  Write(pre.File, header, sizeof header);
  Write(pre.File, data, size);
  FlushIfDurable(pre.File);
}

// Call this only once the target's batch is written, and flushed in a durable run: moving the
// offset past the pending batch stops it from being restored.
void WriteCommitted(PreImage& pre, uint64_t offset) {
  uint8_t bytes[8];
  PutU64(bytes, offset);
  Seek(pre.File, 8);
  Write(pre.File, bytes, sizeof bytes);
  FlushIfDurable(pre.File);
  pre.Committed = offset;
}

PreImage OpenPreImage(Dos& dos, File& target, uint64_t start) {
  const std::string path = PreImagePathOf(target.HostPath);
  PreImage pre;
  pre.Committed = start;
  if (IdentityOf(path).Exists) {
    OpenResult file = OpenRecordFile(dos, path);
    if (!file) RaiseOpenFailure(path, file.Failure);
    pre.File = std::move(*file);
    const uint64_t size = Size(pre.File);
    uint8_t header[kPreImageHeader] = {};
    if (size >= kPreImageHeader) ReadExact(pre.File, header, kPreImageHeader);
    // Without its mark the file was cut while it was made: nothing was
    // overwritten yet.
    if (size >= kPreImageHeader && std::memcmp(header, kPreImageMark, sizeof kPreImageMark) == 0) {
      pre.Committed = std::max(start, GetU64(header + 8));
      const uint64_t offset = GetU64(header + 16), length = GetU64(header + 24);
      // Only a batch starting at the committed offset is unfinished. With 4096 committed, a
      // pending batch at 4096 of 512 bytes needs a file of at least 552; one at 3584 is already
      // done and stays as it is.
      if (offset == pre.Committed && length > 0 && size >= kPreImageHeader + length) {
        std::vector<uint8_t> old(static_cast<std::size_t>(length));
        ReadExact(pre.File, old.data(), old.size());
        // A mismatch means the old bytes were cut while being saved, before the target was
        // touched.
        if (Checksum(offset, old.data(), old.size()) == GetU64(header + 32)) {
          Seek(target, offset);
          Write(target, old.data(), old.size());
          FlushIfDurable(target);
        }
      }
      return pre;
    }
    Truncate(pre.File, 0);
  } else {
    MakeDirectory(dos, KeepDirectoryOf(target.HostPath));
    OpenResult file = CreateFile(dos, path);
    if (!file) RaiseOpenFailure(path, file.Failure, kAccessDenied, "create");
    pre.File = std::move(*file);
  }
  // Bytes 16 to 39 stay zero, so a reopening before the first batch finds length 0 and restores
  // nothing.
  uint8_t header[kPreImageHeader] = {};
  std::memcpy(header, kPreImageMark, sizeof kPreImageMark);
  PutU64(header + 8, start);
  Seek(pre.File, 0);
  Write(pre.File, header, sizeof header);
  FlushIfDurable(pre.File);
  // The new file's name lives in the keep directory, and that directory's name in its parent, so
  // both are flushed.
  if (dos.Durable) {
    FlushHostDirectory(dos, KeepDirectoryOf(target.HostPath));
    FlushHostDirectory(dos, host::DirectoryOf(target.HostPath));
  }
  return pre;
}

}  // namespace dos
