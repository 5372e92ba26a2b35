#include "dos/text_file.h"

#include <algorithm>

namespace dos {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

// A character that ends a line (CR, LF) or the whole text (Ctrl-Z).
constexpr bool EndsText(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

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
    const char* stop = from;
    while (stop != filled && !EndsText(*stop)) ++stop;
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
  WriteText(writer, line, where);
  WriteText(writer, "\r\n", where);
}

void FlushWriter(TextWriter& writer, std::source_location where) {
  if (writer.Buffer.empty()) return;
  Write(*writer.File, writer.Buffer.data(), writer.Buffer.size(), where);
  writer.Buffer.clear();
}

}  // namespace dos
