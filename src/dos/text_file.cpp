#include "dos/text_file.h"

namespace dos {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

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
    char c = reader.Buffer[reader.Position];
    // The LF of a CR LF pair whose CR ended the previous line.
    if (reader.PendingCr) {
      reader.PendingCr = false;
      if (c == '\n') {
        ++reader.Position;
        continue;
      }
    }
    if (c == kCtrlZ) {
      reader.EndOfText = true;
      return started;
    }
    ++reader.Position;
    if (c == '\r') {
      reader.PendingCr = true;
      return true;
    }
    if (c == '\n') return true;
    started = true;
    if (line.size() < kMaxLine) line += c;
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
  WriteText(writer, line, where);
  WriteText(writer, "\r\n", where);
}

void FlushWriter(TextWriter& writer, std::source_location where) {
  if (writer.Buffer.empty()) return;
  Write(*writer.File, writer.Buffer.data(), writer.Buffer.size(), where);
  writer.Buffer.clear();
}

}  // namespace dos
