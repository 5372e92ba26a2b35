// Text files as DOS programs read and write them: a line ends at CR LF, LF
// or a lone CR; a Ctrl-Z ends the text; lines are cut to 255 characters;
// every line is written with CR LF. Buffered, so a line is not a system call.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dos {

constexpr std::size_t kMaxLine = 255;

struct TextReader {
  dos::File* File = nullptr;
  std::vector<char> Buffer;
  std::size_t Position = 0;
  std::size_t Filled = 0;
  bool EndOfText = false;
  bool PendingCr = false;
};

TextReader MakeTextReader(File& file);
// Reads the next line into line (without its end); false at the end of text.
bool ReadLine(TextReader& reader, std::string& line, std::source_location where = std::source_location::current());

struct TextWriter {
  dos::File* File = nullptr;
  std::vector<char> Buffer;
};

TextWriter MakeTextWriter(File& file);
void WriteLine(TextWriter& writer, std::string_view line, std::source_location where = std::source_location::current());
void WriteText(TextWriter& writer, std::string_view text, std::source_location where = std::source_location::current());
// Sends what is buffered to the file.
void FlushWriter(TextWriter& writer, std::source_location where = std::source_location::current());

}  // namespace dos
