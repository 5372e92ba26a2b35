// The stream-and-rewrite frame of the record-file updaters: record files
// pass through one large buffer in batches instead of a system call per
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dos/dos.h"

namespace board {

constexpr std::size_t kStreamBytes = 1024 * 1024;

// Hands every whole record from position start on to change, batch by
// batch. change may alter the record in place and answers whether it did;
// the changed records of a batch are written back over the places they
// were read from. Returns the length of a trailing part-record, which is
// left as it is.
std::size_t RewriteRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                  const std::function<bool(uint8_t* record)>& change);

// Hands every whole record from position start on to take. Returns the
// length of a trailing part-record.
std::size_t ReadRecords(dos::File& file, uint64_t start, std::size_t recordSize,
                        const std::function<void(const uint8_t* record)>& take);

// Closes a file rewritten in place, flushed first when the run is durable:
// a later step's changes never reach the disk without this one's.
void CloseInPlace(const dos::Dos& dos, dos::File& file);

// Appends records to a file through a buffer.
struct RecordWriter {
  dos::File* file = nullptr;
  std::vector<uint8_t> buffer;
  std::size_t used = 0;
};

RecordWriter MakeRecordWriter(dos::File& file);
// Room for the next record of size bytes, zero-filled; written by a later
// FlushRecords.
uint8_t* AppendRecord(RecordWriter& writer, std::size_t size);
// The same room with whatever bytes it holds: the caller writes every one.
uint8_t* AppendRecordUnfilled(RecordWriter& writer, std::size_t size);
void FlushRecords(RecordWriter& writer);

}  // namespace board
