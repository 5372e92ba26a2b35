// The record streams the shell's executor rewrites record files
// through: record files pass through one large buffer in batches instead of
// a system call per record, and each batch's new form is written with one
// vectored write of its pieces (no copy of them is put together first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string_view>
#include <vector>

#include "dos/byte_buffer.h"
#include "dos/dos.h"
#include "dos/run/pre_image.h"

namespace board {

constexpr std::size_t kStreamBytes = 1024 * 1024;

// Hands every whole record from position start on to shape, batch by
// batch. shape gives the record's new form as pieces (RecordPieces, below)
// of exactly its length, changing the record in place where it likes, and
// answers whether the new form differs from the old; the changed records
// of a batch are written back over the places they were read from. Nothing
// is copied to put a record together. Returns the length of a trailing
// part-record, which is left as it is.
// With a copy, nothing is written to file: every byte of it, changed or
// not, goes to copy in order instead (the part before start included).
// With a pre-image, the run starts where the pre-image says and each
// batch's old bytes are on disk in it before the batch is overwritten.
struct RecordPieces;
std::size_t ShapeRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                const std::function<bool(uint8_t* record, RecordPieces& pieces)>& shape,
                                dos::File* copy = nullptr, dos::PreImage* preImage = nullptr);

// Copies the bytes of from, from position to its end, to the end of to.
void CopyRest(dos::File& from, uint64_t position, dos::File& to);
// The new form of each record of a batch, as pieces: parts of the record as
// read (which may have been changed in place) and runs of zeros. Pieces
// that follow each other in memory are joined.
struct RecordPieces {
  std::vector<dos::Piece> Pieces;
  std::size_t Sealed = 0;  // pieces before this index are joined to nothing more
  void Add(const uint8_t* data, std::size_t size);
  void AddZeros(std::size_t size);
  // The next piece starts a piece of its own (a record's first).
  void Seal() { Sealed = Pieces.size(); }
  void Clear() {
    Pieces.clear();
    Sealed = 0;
  }
};

// Hands every whole record from position start on to shape, which may
// change it in place and adds the pieces of its new form; the pieces of a
// batch are written to out, one after the other, before the next batch is
// read. Returns the length of a trailing part-record, which is not copied.
std::size_t RewriteRecordsInto(dos::File& in, uint64_t start, std::size_t recordSize, dos::File& out,
                               const std::function<void(uint8_t* record, RecordPieces& pieces)>& shape);

// Appends records to a file through a buffer.
struct RecordWriter {
  dos::File* File = nullptr;
  dos::ByteBuffer Buffer;
  std::size_t Used = 0;
};

RecordWriter MakeRecordWriter(dos::File& file);

// Reads records by their place in a file through a window of it, so that
// records read in order or near each other cost a system call a window,
// not one each.
struct RecordReader {
  dos::File* File = nullptr;
  dos::ByteBuffer Window;
  uint64_t Start = 0;      // the file offset of window[0]
  std::size_t Filled = 0;  // the bytes of the window read
};

RecordReader MakeRecordReader(dos::File& file, std::size_t windowBytes = kStreamBytes);
// The size bytes at offset, into out; too few of them there is the failed
// read, raised as at where.
void ReadRecordAt(RecordReader& reader, uint64_t offset, uint8_t* out, std::size_t size,
                  std::source_location where = std::source_location::current());
// Room for the next record of size bytes, zero-filled; written by a later
// FlushRecords.
uint8_t* AppendRecord(RecordWriter& writer, std::size_t size);
void FlushRecords(RecordWriter& writer);

}  // namespace board
