#include "board/record_stream.h"

#include <algorithm>
#include <cstring>

#include "dos/file_copy.h"
#include "dos/host_files.h"
#include "dos/keep.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"

namespace board {

namespace {

std::size_t BatchRecords(std::size_t recordSize) { return std::max<std::size_t>(1, kStreamBytes / recordSize); }

// The pre-image file: a mark, the offset below which the file is done, then
// the batch being written (its offset, length, checksum and old bytes).
constexpr char kPreImageMark[8] = {'D', 'V', 'N', 'P', 'R', 'E', '0', '1'};
constexpr std::size_t kPreImageHeader = 40;

void PutU64(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

uint64_t Checksum(uint64_t offset, const uint8_t* data, std::size_t size) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(offset >> (8 * i)));
  for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
  for (std::size_t i = 0; i < size; ++i) mix(data[i]);
  return hash;
}

void FlushIfDurable(dos::File& file) {
  if (file.dos != nullptr && file.dos->durable) dos::Flush(file);
}

// The batch's old bytes, on disk before the batch is overwritten.
void WritePending(PreImage& pre, uint64_t offset, const uint8_t* data, std::size_t size) {
  uint8_t header[24];
  PutU64(header, offset);
  PutU64(header + 8, size);
  PutU64(header + 16, Checksum(offset, data, size));
  dos::Seek(pre.file, 16);
  dos::Write(pre.file, header, sizeof header);
  dos::Write(pre.file, data, size);
  FlushIfDurable(pre.file);
}

void WriteCommitted(PreImage& pre, uint64_t offset) {
  uint8_t bytes[8];
  PutU64(bytes, offset);
  dos::Seek(pre.file, 8);
  dos::Write(pre.file, bytes, sizeof bytes);
  FlushIfDurable(pre.file);
  pre.committed = offset;
}

}  // namespace

PreImage OpenPreImage(dos::Dos& dos, dos::File& target, uint64_t start) {
  const std::string path = dos::PreImagePathOf(target.hostPath);
  PreImage pre;
  pre.committed = start;
  if (dos::IdentityOf(path).exists) {
    dos::OpenResult file = dos::OpenRecordFile(dos, path);
    if (!file) dos::RaiseOpenFailure(path, file.failure);
    pre.file = std::move(*file);
    const uint64_t size = dos::Size(pre.file);
    uint8_t header[kPreImageHeader] = {};
    if (size >= kPreImageHeader) dos::ReadExact(pre.file, header, kPreImageHeader);
    // Without its mark the file was cut while it was made: nothing was
    // overwritten yet.
    if (size >= kPreImageHeader && std::memcmp(header, kPreImageMark, sizeof kPreImageMark) == 0) {
      pre.committed = std::max(start, GetU64(header + 8));
      const uint64_t offset = GetU64(header + 16), length = GetU64(header + 24);
      if (offset == pre.committed && length > 0 && size >= kPreImageHeader + length) {
        std::vector<uint8_t> old(static_cast<std::size_t>(length));
        dos::ReadExact(pre.file, old.data(), old.size());
        if (Checksum(offset, old.data(), old.size()) == GetU64(header + 32)) {
          dos::Seek(target, offset);
          dos::Write(target, old.data(), old.size());
          FlushIfDurable(target);
        }
      }
      return pre;
    }
    dos::Truncate(pre.file, 0);
  } else {
    dos::MakeDirectory(dos, dos::KeepDirectoryOf(target.hostPath));
    dos::OpenResult file = dos::CreateFile(dos, path);
    if (!file) dos::RaiseOpenFailure(path, file.failure, dos::kAccessDenied, "create");
    pre.file = std::move(*file);
  }
  uint8_t header[kPreImageHeader] = {};
  std::memcpy(header, kPreImageMark, sizeof kPreImageMark);
  PutU64(header + 8, start);
  dos::Seek(pre.file, 0);
  dos::Write(pre.file, header, sizeof header);
  FlushIfDurable(pre.file);
  if (dos.durable) {
    dos::FlushHostDirectory(dos, dos::KeepDirectoryOf(target.hostPath));
    dos::FlushHostDirectory(dos, dos::host::DirectoryOf(target.hostPath));
  }
  return pre;
}

std::size_t RewriteRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                  const std::function<bool(uint8_t* record)>& change, dos::File* copy,
                                  PreImage* preImage) {
  return ShapeRecordsInPlace(
      file, start, recordSize,
      [&](uint8_t* record, RecordPieces& pieces) {
        const bool changed = change(record);
        pieces.Add(record, recordSize);
        return changed;
      },
      copy, preImage);
}

std::size_t ShapeRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                const std::function<bool(uint8_t* record, RecordPieces& pieces)>& shape,
                                dos::File* copy, PreImage* preImage) {
  const std::size_t batchBytes = BatchRecords(recordSize) * recordSize;
  std::vector<uint8_t> buffer(std::max<std::size_t>(batchBytes, static_cast<std::size_t>(start)));
  std::vector<uint8_t> old(preImage != nullptr ? batchBytes : 0);
  if (preImage != nullptr) start = preImage->committed;
  if (copy != nullptr && start > 0) {
    dos::Seek(file, 0);
    dos::ReadExact(file, buffer.data(), static_cast<std::size_t>(start));
    dos::Write(*copy, buffer.data(), static_cast<std::size_t>(start));
  }
  RecordPieces pieces;
  std::vector<std::size_t> firstPiece;  // of each record of the batch, and the end
  uint64_t batchStart = start;
  dos::Seek(file, batchStart);
  for (;;) {
    const std::size_t filled = dos::Read(file, buffer.data(), batchBytes);
    const std::size_t whole = filled / recordSize;
    if (preImage != nullptr) std::memcpy(old.data(), buffer.data(), filled);
    pieces.Clear();
    firstPiece.clear();
    std::size_t firstChanged = whole;
    std::size_t lastChanged = 0;
    for (std::size_t i = 0; i < whole; ++i) {
      // Written back in place, a record's pieces must be told apart.
      if (copy == nullptr) pieces.Seal();
      firstPiece.push_back(pieces.pieces.size());
      if (!shape(buffer.data() + i * recordSize, pieces)) continue;
      firstChanged = std::min(firstChanged, i);
      lastChanged = i;
    }
    firstPiece.push_back(pieces.pieces.size());
    const uint64_t nextStart = batchStart + whole * recordSize;
    if (copy != nullptr) {
      pieces.Add(buffer.data() + whole * recordSize, filled - whole * recordSize);  // a trailing part-record
      if (filled > 0) dos::WritePieces(*copy, pieces.pieces.data(), pieces.pieces.size());
    } else if (firstChanged < whole) {
      const uint64_t at = batchStart + firstChanged * recordSize;
      const std::size_t length = (lastChanged + 1 - firstChanged) * recordSize;
      if (preImage != nullptr) WritePending(*preImage, at, old.data() + firstChanged * recordSize, length);
      dos::Seek(file, at);
      dos::WritePieces(file, pieces.pieces.data() + firstPiece[firstChanged],
                       firstPiece[lastChanged + 1] - firstPiece[firstChanged]);
      if (preImage != nullptr) {
        FlushIfDurable(file);
        WriteCommitted(*preImage, nextStart);
      }
      if (filled == batchBytes) dos::Seek(file, nextStart);
    }
    if (filled < batchBytes) return filled - whole * recordSize;
    batchStart = nextStart;
  }
}

std::optional<dos::File> CreateReplacement(dos::Dos& dos, const dos::File& original) {
  if (dos.run == nullptr) return std::nullopt;
  const std::string path = dos::ReplacementPathOf(original.hostPath);
  dos::MakeDirectory(dos, dos::KeepDirectoryOf(original.hostPath));
  dos::OpenResult replacement = dos::CreateFile(dos, path);
  if (!replacement) {
    const dos::OpenFailure& failed = replacement.failure;
    dos::RaiseRunTimeError(dos::kAccessDenied, {"create", failed.error, failed.hostPath});
  }
  return replacement;
}

void CopyRest(dos::File& from, uint64_t position, dos::File& to) {
  dos::Seek(from, position);
  dos::CopyToEnd(from, to, kStreamBytes);
}

void FinishRewrite(dos::Dos& dos, dos::File& file, std::optional<dos::File>& replacement) {
  if (!replacement) {
    CloseInPlace(dos, file);
    return;
  }
  const std::string name = file.hostPath;
  const std::string fresh = replacement->hostPath;
  dos::Close(*replacement);
  dos::Close(file);
  dos::SwapIn(dos, name, fresh);
}

bool ReplacedAlready(dos::Dos& dos, std::string_view dosPath) {
  // The replacement's name after the exchange, if the cut came before it went.
  return dos::ReplacedByCutRun(dos, dosPath, dos::ReplacementPathOf(dos::ResolvePath(dos, dosPath)));
}

namespace {
constexpr std::size_t kZeroBytes = 4096;
constexpr uint8_t kZeros[kZeroBytes] = {};
}  // namespace

void RecordPieces::Add(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (pieces.size() > sealed) {
    dos::Piece& last = pieces.back();
    if (static_cast<const uint8_t*>(last.data) + last.size == data) {
      last.size += size;
      return;
    }
  }
  pieces.push_back({data, size});
}

void RecordPieces::AddZeros(std::size_t size) {
  for (; size > kZeroBytes; size -= kZeroBytes) pieces.push_back({kZeros, kZeroBytes});
  if (size > 0) pieces.push_back({kZeros, size});
}

std::size_t RewriteRecordsInto(dos::File& in, uint64_t start, std::size_t recordSize, dos::File& out,
                               const std::function<void(uint8_t* record, RecordPieces& pieces)>& shape) {
  const std::size_t batchBytes = BatchRecords(recordSize) * recordSize;
  std::vector<uint8_t> buffer(batchBytes);
  RecordPieces pieces;
  dos::Seek(in, start);
  for (;;) {
    const std::size_t filled = dos::Read(in, buffer.data(), batchBytes);
    const std::size_t whole = filled / recordSize;
    pieces.Clear();
    for (std::size_t i = 0; i < whole; ++i) shape(buffer.data() + i * recordSize, pieces);
    if (!pieces.pieces.empty()) dos::WritePieces(out, pieces.pieces.data(), pieces.pieces.size());
    if (filled < batchBytes) return filled - whole * recordSize;
  }
}

void CloseInPlace(const dos::Dos& dos, dos::File& file) {
  if (dos.durable) dos::Flush(file);
  dos::Close(file);
}

RecordWriter MakeRecordWriter(dos::File& file) {
  RecordWriter writer;
  writer.file = &file;
  writer.buffer.resize(kStreamBytes);
  return writer;
}

uint8_t* AppendRecord(RecordWriter& writer, std::size_t size) {
  if (writer.used + size > writer.buffer.size()) {
    FlushRecords(writer);
    if (size > writer.buffer.size()) writer.buffer.resize(size);
  }
  uint8_t* record = writer.buffer.data() + writer.used;
  writer.used += size;
  std::memset(record, 0, size);
  return record;
}

RecordReader MakeRecordReader(dos::File& file, std::size_t windowBytes) {
  RecordReader reader;
  reader.file = &file;
  reader.window.resize(std::max<std::size_t>(1, windowBytes));
  return reader;
}

void ReadRecordAt(RecordReader& reader, uint64_t offset, uint8_t* out, std::size_t size, std::source_location where) {
  if (offset < reader.start || offset + size > reader.start + reader.filled) {
    if (size > reader.window.size()) reader.window.resize(size);
    // Windows start at whole multiples of their size, so that any order of
    // reading costs one read per window visited; a record across the edge
    // of one gets a window of its own, reaching on in the way the reading
    // goes.
    const uint64_t windowSize = reader.window.size();
    uint64_t start = offset - offset % windowSize;
    if (offset + size > start + windowSize) {
      const uint64_t end = offset + size;
      start = offset >= reader.start ? offset : (end > windowSize ? end - windowSize : 0);
    }
    // A read that fails leaves an empty window behind, not a stale one.
    reader.start = start;
    reader.filled = 0;
    dos::Seek(*reader.file, start, where);
    reader.filled = dos::Read(*reader.file, reader.window.data(), reader.window.size(), where);
    if (offset + size > reader.start + reader.filled) {
      // Too few bytes: read again as the record alone, for the failed
      // read's own report.
      dos::Seek(*reader.file, offset, where);
      dos::ReadExact(*reader.file, out, size, where);
      return;
    }
  }
  std::memcpy(out, reader.window.data() + (offset - reader.start), size);
}

void FlushRecords(RecordWriter& writer) {
  if (writer.used == 0) return;
  dos::Write(*writer.file, writer.buffer.data(), writer.used);
  writer.used = 0;
}

}  // namespace board
