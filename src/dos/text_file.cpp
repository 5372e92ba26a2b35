#include "dos/text_file.h"

namespace dos {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

}  // namespace

TextReader MakeTextReader(File& file) {
  TextReader reader;
  reader.file = &file;
  reader.buffer.resize(kBufferSize);
  return reader;
}

bool ReadLine(TextReader& reader, std::string& line, std::source_location where) {
  line.clear();
  if (reader.endOfText) return false;
  bool started = false;
  for (;;) {
    if (reader.position == reader.filled) {
      reader.position = 0;
      reader.filled = Read(*reader.file, reader.buffer.data(), reader.buffer.size(), where);
      if (reader.filled == 0) {
        reader.endOfText = true;
        return started;
      }
    }
    char c = reader.buffer[reader.position];
    // The LF of a CR LF pair whose CR ended the previous line.
    if (reader.pendingCr) {
      reader.pendingCr = false;
      if (c == '\n') {
        ++reader.position;
        continue;
      }
    }
    if (c == kCtrlZ) {
      reader.endOfText = true;
      return started;
    }
    ++reader.position;
    if (c == '\r') {
      reader.pendingCr = true;
      return true;
    }
    if (c == '\n') return true;
    started = true;
    if (line.size() < kMaxLine) line += c;
  }
}

TextWriter MakeTextWriter(File& file) {
  TextWriter writer;
  writer.file = &file;
  writer.buffer.reserve(kBufferSize);
  return writer;
}

void WriteText(TextWriter& writer, std::string_view text, std::source_location where) {
  if (writer.buffer.size() + text.size() > kBufferSize) FlushWriter(writer, where);
  if (text.size() >= kBufferSize) {
    Write(*writer.file, text.data(), text.size(), where);
    return;
  }
  writer.buffer.insert(writer.buffer.end(), text.begin(), text.end());
}

void WriteLine(TextWriter& writer, std::string_view line, std::source_location where) {
  WriteText(writer, line, where);
  WriteText(writer, "\r\n", where);
}

void FlushWriter(TextWriter& writer, std::source_location where) {
  if (writer.buffer.empty()) return;
  Write(*writer.file, writer.buffer.data(), writer.buffer.size(), where);
  writer.buffer.clear();
}

}  // namespace dos
