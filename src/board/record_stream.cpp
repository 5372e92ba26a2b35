#include "board/record_stream.h"

#include <algorithm>
#include <cstring>

#include "dos/keep.h"
#include "dos/run_time_error.h"

namespace board {

static std::size_t BatchRecords(std::size_t recordSize) { return std::max<std::size_t>(1, kStreamBytes / recordSize); }

std::size_t RewriteRecordsInPlace(dos::File& file, uint64_t start, std::size_t recordSize,
                                  const std::function<bool(uint8_t* record)>& change, dos::File* copy) {
  const std::size_t batchBytes = BatchRecords(recordSize) * recordSize;
  std::vector<uint8_t> buffer(std::max<std::size_t>(batchBytes, static_cast<std::size_t>(start)));
  if (copy != nullptr && start > 0) {
    dos::Seek(file, 0);
    dos::ReadExact(file, buffer.data(), static_cast<std::size_t>(start));
    dos::Write(*copy, buffer.data(), static_cast<std::size_t>(start));
  }
  uint64_t batchStart = start;
  dos::Seek(file, batchStart);
  for (;;) {
    const std::size_t filled = dos::Read(file, buffer.data(), batchBytes);
    const std::size_t whole = filled / recordSize;
    std::size_t firstChanged = whole;
    std::size_t lastChanged = 0;
    for (std::size_t i = 0; i < whole; ++i) {
      if (!change(buffer.data() + i * recordSize)) continue;
      firstChanged = std::min(firstChanged, i);
      lastChanged = i;
    }
    const uint64_t nextStart = batchStart + whole * recordSize;
    if (copy != nullptr) {
      if (filled > 0) dos::Write(*copy, buffer.data(), filled);
    } else if (firstChanged < whole) {
      dos::Seek(file, batchStart + firstChanged * recordSize);
      dos::Write(file, buffer.data() + firstChanged * recordSize, (lastChanged + 1 - firstChanged) * recordSize);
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
  std::optional<dos::File> replacement = dos::CreateFile(dos, path);
  if (!replacement) {
    const dos::Dos::FailedOpen& failed = dos.lastFailedOpen;
    dos::RaiseRunTimeError(dos::kAccessDenied, {"create", failed.error, failed.hostPath});
  }
  return replacement;
}

void CopyRest(dos::File& from, uint64_t position, dos::File& to) {
  std::vector<uint8_t> buffer(kStreamBytes);
  dos::Seek(from, position);
  for (std::size_t got; (got = dos::Read(from, buffer.data(), buffer.size())) > 0;) dos::Write(to, buffer.data(), got);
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
  if (!dos::AlreadyReplaced(dos, dosPath)) return false;
  // The replacement's name after the exchange, if the cut came before it went.
  dos::RemoveFile(dos, dos::ReplacementPathOf(dos::ResolvePath(dos, dosPath)));
  return true;
}

namespace {
constexpr std::size_t kZeroBytes = 4096;
constexpr uint8_t kZeros[kZeroBytes] = {};
}  // namespace

void RecordPieces::Add(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (!pieces.empty()) {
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
    pieces.pieces.clear();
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

void FlushRecords(RecordWriter& writer) {
  if (writer.used == 0) return;
  dos::Write(*writer.file, writer.buffer.data(), writer.used);
  writer.used = 0;
}

}  // namespace board
