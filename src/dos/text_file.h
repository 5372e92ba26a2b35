// Text files as DOS programs read and write them: a line ends at CR LF, LF
// or a lone CR; a Ctrl-Z ends the text; lines are cut to 255 characters;
// every line is written with CR LF. Buffered, so a line is not a system call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dos {

constexpr std::size_t kMaxLine = 255;

struct TextReader {
  File* file = nullptr;
  std::vector<char> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool endOfText = false;
  bool pendingCr = false;
};

TextReader MakeTextReader(File& file);
// Reads the next line into line (without its end); false at the end of text.
bool ReadLine(TextReader& reader, std::string& line);

struct TextWriter {
  File* file = nullptr;
  std::vector<char> buffer;
};

TextWriter MakeTextWriter(File& file);
void WriteLine(TextWriter& writer, std::string_view line);
void WriteText(TextWriter& writer, std::string_view text);
// Sends what is buffered to the file.
void FlushWriter(TextWriter& writer);

}  // namespace dos
