#include "board/record_stream.h"

#include <algorithm>
#include <cstring>

#include "dos/file_copy.h"
#include "dos/host_files.h"
#include "dos/required_file.h"
#include "dos/run/keep.h"
#include "dos/run/pre_image.h"
#include "dos/run_time_error.h"

namespace board {

namespace {

std::size_t BatchRecords(std::size_t recordSize) { return std::max<std::size_t>(1, kStreamBytes / recordSize); }

// A batch's new form written to the end of a file being made: its room is
// set aside first (unless the file will be flushed, see ReserveAhead),
// which spares the file system an allocation a page.
void WriteBatch(dos::File& out, const RecordPieces& pieces) {
  std::size_t bytes = 0;
  for (const dos::Piece& piece : pieces.Pieces) bytes += piece.Size;
  dos::ReserveAhead(out, bytes);
  dos::WritePieces(out, pieces.Pieces.data(), pieces.Pieces.size());
  dos::WriteBehind(out, bytes);
}

}  // namespace

std::size_t ShapeRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                const std::function<bool(uint8_t* record, RecordPieces& pieces)>& shape,
                                dos::File* copy, dos::PreImage* preImage) {
  const std::size_t batchBytes = BatchRecords(recordSize) * recordSize;
  dos::ByteBuffer buffer(std::max<std::size_t>(batchBytes, static_cast<std::size_t>(start)));
  dos::ByteBuffer old(preImage != nullptr ? batchBytes : 0);
  if (preImage != nullptr) start = preImage->Committed;
  if (copy != nullptr && start > 0) {
    dos::Seek(file, 0);
    dos::ReadExact(file, buffer.Data(), static_cast<std::size_t>(start));
    dos::Write(*copy, buffer.Data(), static_cast<std::size_t>(start));
  }
  RecordPieces pieces;
  std::vector<std::size_t> firstPiece;  // of each record of the batch, and the end
  uint64_t batchStart = start;
  dos::Seek(file, batchStart);
  for (;;) {
    const std::size_t filled = dos::Read(file, buffer.Data(), batchBytes);
    const std::size_t whole = filled / recordSize;
    if (preImage != nullptr) std::memcpy(old.Data(), buffer.Data(), filled);
    pieces.Clear();
    firstPiece.clear();
    std::size_t firstChanged = whole;
    std::size_t lastChanged = 0;
    for (std::size_t i = 0; i < whole; ++i) {
      // Written back in place, a record's pieces must be told apart.
      if (copy == nullptr) pieces.Seal();
      firstPiece.push_back(pieces.Pieces.size());
      if (!shape(buffer.Data() + i * recordSize, pieces)) continue;
      firstChanged = std::min(firstChanged, i);
      lastChanged = i;
    }
    firstPiece.push_back(pieces.Pieces.size());
    const uint64_t nextStart = batchStart + whole * recordSize;
    if (copy != nullptr) {
      pieces.Add(buffer.Data() + whole * recordSize, filled - whole * recordSize);  // a trailing part-record
      if (filled > 0) WriteBatch(*copy, pieces);
    } else if (firstChanged < whole) {
      const uint64_t at = batchStart + firstChanged * recordSize;
      const std::size_t length = (lastChanged + 1 - firstChanged) * recordSize;
      if (preImage != nullptr) dos::WritePending(*preImage, at, old.Data() + firstChanged * recordSize, length);
      dos::Seek(file, at);
      dos::WritePieces(file, pieces.Pieces.data() + firstPiece[firstChanged],
                       firstPiece[lastChanged + 1] - firstPiece[firstChanged]);
      if (preImage == nullptr) dos::WriteBehind(file, length);
      if (preImage != nullptr) {
        dos::FlushIfDurable(file);
        dos::WriteCommitted(*preImage, nextStart);
      }
      if (filled == batchBytes) dos::Seek(file, nextStart);
    }
    if (filled < batchBytes) return filled - whole * recordSize;
    batchStart = nextStart;
  }
}

void CopyRest(dos::File& from, uint64_t position, dos::File& to) {
  dos::Seek(from, position);
  dos::CopyToEnd(from, to, kStreamBytes);
}

namespace {
constexpr std::size_t kZeroBytes = 4096;
constexpr uint8_t kZeros[kZeroBytes] = {};
}  // namespace

void RecordPieces::Add(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (Pieces.size() > Sealed) {
    dos::Piece& last = Pieces.back();
    if (static_cast<const uint8_t*>(last.Data) + last.Size == data) {
      last.Size += size;
      return;
    }
  }
  Pieces.push_back({data, size});
}

void RecordPieces::AddZeros(std::size_t size) {
  for (; size > kZeroBytes; size -= kZeroBytes) Pieces.push_back({kZeros, kZeroBytes});
  if (size > 0) Pieces.push_back({kZeros, size});
}

std::size_t RewriteRecordsInto(dos::File& in, uint64_t start, std::size_t recordSize, dos::File& out,
                               const std::function<void(uint8_t* record, RecordPieces& pieces)>& shape) {
  const std::size_t batchBytes = BatchRecords(recordSize) * recordSize;
  dos::ByteBuffer buffer(batchBytes);
  RecordPieces pieces;
  dos::Seek(in, start);
  for (;;) {
    const std::size_t filled = dos::Read(in, buffer.Data(), batchBytes);
    const std::size_t whole = filled / recordSize;
    pieces.Clear();
    for (std::size_t i = 0; i < whole; ++i) shape(buffer.Data() + i * recordSize, pieces);
    if (!pieces.Pieces.empty()) WriteBatch(out, pieces);
    if (filled < batchBytes) return filled - whole * recordSize;
  }
}

RecordWriter MakeRecordWriter(dos::File& file) {
  RecordWriter writer;
  writer.File = &file;
  writer.Buffer.Remake(kStreamBytes);
  return writer;
}

uint8_t* AppendRecord(RecordWriter& writer, std::size_t size) {
  if (writer.Used + size > writer.Buffer.Size()) {
    FlushRecords(writer);
    if (size > writer.Buffer.Size()) writer.Buffer.Remake(size);
  }
  uint8_t* record = writer.Buffer.Data() + writer.Used;
  writer.Used += size;
  std::memset(record, 0, size);
  return record;
}

RecordReader MakeRecordReader(dos::File& file, std::size_t windowBytes) {
  RecordReader reader;
  reader.File = &file;
  reader.Window.Remake(std::max<std::size_t>(1, windowBytes));
  return reader;
}

void ReadRecordAt(RecordReader& reader, uint64_t offset, uint8_t* out, std::size_t size, std::source_location where) {
  if (offset < reader.Start || offset + size > reader.Start + reader.Filled) {
    if (size > reader.Window.Size()) reader.Window.Remake(size);
    // Windows start at whole multiples of their size, so that any order of
    // reading costs one read per window visited; a record across the edge
    // of one gets a window of its own, reaching on in the way the reading
    // goes.
    const uint64_t windowSize = reader.Window.Size();
    uint64_t start = offset - offset % windowSize;
    if (offset + size > start + windowSize) {
      const uint64_t end = offset + size;
      start = offset >= reader.Start ? offset : (end > windowSize ? end - windowSize : 0);
    }
    // A read that fails leaves an empty window behind, not a stale one.
    reader.Start = start;
    reader.Filled = 0;
    dos::Seek(*reader.File, start, where);
    reader.Filled = dos::Read(*reader.File, reader.Window.Data(), reader.Window.Size(), where);
    if (offset + size > reader.Start + reader.Filled) {
      // Too few bytes: read again as the record alone, for the failed
      // read's own report.
      dos::Seek(*reader.File, offset, where);
      dos::ReadExact(*reader.File, out, size, where);
      return;
    }
  }
  std::memcpy(out, reader.Window.Data() + (offset - reader.Start), size);
}

void FlushRecords(RecordWriter& writer) {
  if (writer.Used == 0) return;
  dos::Write(*writer.File, writer.Buffer.Data(), writer.Used);
  writer.Used = 0;
}

}  // namespace board
