#include "dos/text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace dos {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

// A character that ends a line (CR, LF) or the whole text (Ctrl-Z).
constexpr bool EndsText(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The high bit of each zero byte of word; a borrow may also mark a byte
// above a zero one, so only the lowest mark is sure.
constexpr uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  return (word - kOnes) & ~word & (kOnes << 7);
}

// The first character in [from, end) that ends a line or the text, or end;
// eight characters at a time where the host's byte order allows.
const char* FindTextEnd(const char* from, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; end - from >= 8; from += 8) {
      uint64_t word;
      std::memcpy(&word, from, sizeof word);
      const uint64_t marks = ZeroBytes(word ^ (kOnes * '\r')) | ZeroBytes(word ^ (kOnes * '\n')) |
                             ZeroBytes(word ^ (kOnes * static_cast<uint64_t>(kCtrlZ)));
      if (marks != 0) return from + std::countr_zero(marks) / 8;
    }
  }
  while (from != end && !EndsText(*from)) ++from;
  return from;
}

}  // namespace

TextReader MakeTextReader(File& file) {
  TextReader reader;
  reader.File = &file;
  reader.Buffer.resize(kBufferSize);
  return reader;
}

bool ReadLine(TextReader& reader, std::string& line, std::source_location where) {
  line.clear();
  if (reader.EndOfText) return false;
  bool started = false;
  for (;;) {
    if (reader.Position == reader.Filled) {
      reader.Position = 0;
      reader.Filled = Read(*reader.File, reader.Buffer.data(), reader.Buffer.size(), where);
      if (reader.Filled == 0) {
        reader.EndOfText = true;
        return started;
      }
    }
    const char* const buffer = reader.Buffer.data();
    // The LF of a CR LF pair whose CR ended the previous line.
    if (reader.PendingCr) {
      reader.PendingCr = false;
      if (buffer[reader.Position] == '\n') {
        ++reader.Position;
        continue;
      }
    }
    // The line's characters up to its end or the buffer's, taken at once.
    const char* const from = buffer + reader.Position;
    const char* const filled = buffer + reader.Filled;
    const char* const stop = FindTextEnd(from, filled);
    if (stop != from) {
      started = true;
      const std::size_t room = kMaxLine - line.size();
      line.append(from, std::min(static_cast<std::size_t>(stop - from), room));
    }
    reader.Position = static_cast<std::size_t>(stop - buffer);
    if (stop == filled) continue;
    if (*stop == kCtrlZ) {
      reader.EndOfText = true;
      return started;
    }
    ++reader.Position;
    reader.PendingCr = *stop == '\r';
    return true;
  }
}

TextWriter MakeTextWriter(File& file) {
  TextWriter writer;
  writer.File = &file;
  writer.Buffer.reserve(kBufferSize);
  return writer;
}

void WriteText(TextWriter& writer, std::string_view text, std::source_location where) {
  if (writer.Buffer.size() + text.size() > kBufferSize) FlushWriter(writer, where);
  if (text.size() >= kBufferSize) {
    Write(*writer.File, text.data(), text.size(), where);
    return;
  }
  writer.Buffer.insert(writer.Buffer.end(), text.begin(), text.end());
}

void WriteLine(TextWriter& writer, std::string_view line, std::source_location where) {
  // A line that fits whole, with its end, in what is left of the buffer:
  // the two WriteText calls below would only append it.
  if (writer.Buffer.size() + line.size() + 2 <= kBufferSize) {
    writer.Buffer.insert(writer.Buffer.end(), line.begin(), line.end());
    writer.Buffer.push_back('\r');
    writer.Buffer.push_back('\n');
    return;
  }
  WriteText(writer, line, where);
  WriteText(writer, "\r\n", where);
}

void FlushWriter(TextWriter& writer, std::source_location where) {
  if (writer.Buffer.empty()) return;
  Write(*writer.File, writer.Buffer.data(), writer.Buffer.size(), where);
  writer.Buffer.clear();
}

}  // namespace dos
