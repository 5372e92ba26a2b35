#include "dos/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::ReadFile;
using support::TempDir;
using support::WriteFile;

std::vector<std::string> ReadAllLines(dos::Dos& dos, const std::string& path) {
  auto file = dos::OpenForReading(dos, path);
  EXPECT_TRUE(file.has_value());
  if (!file) return {};
  dos::TextReader reader = dos::MakeTextReader(*file);
  std::vector<std::string> lines;
  std::string line;
  while (dos::ReadLine(reader, line)) lines.push_back(line);
  EXPECT_FALSE(dos::ReadLine(reader, line));  // stays at the end
  return lines;
}

TEST(TextReader, LineEndsAndTheEndOfText) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  };
  const std::string long300(300, 'x');
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"last without end", {"last without end"}},
      {"a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"a\r\n\x1a", {"a"}},
      {"\x1a" "a\r\n", {}},
      {long300 + "\r\nnext", {std::string(255, 'x'), "next"}},
      {std::string(255, 'y') + "\n", {std::string(255, 'y')}},
      {std::string("n\0l\xb0\r\n", 6), {std::string("n\0l\xb0", 4)}},
  };
  TempDir dir;
  dos::Dos dos;
  for (const Case& c : cases) {
    WriteFile(dir / "T.TXT", c.contents);
    EXPECT_EQ(ReadAllLines(dos, dir / "T.TXT"), c.lines) << testing::PrintToString(c.contents);
  }
}

TEST(TextReader, CrAtTheBufferEdgeFollowedByLf) {
  TempDir dir;
  dos::Dos dos;
  // Find the buffer size the reader uses, then put CR LF across its edge.
  auto probe = dos::CreateFile(dos, dir / "P.TXT");
  ASSERT_TRUE(probe.has_value());
  dos::TextReader sizing = dos::MakeTextReader(*probe);
  const std::size_t edge = sizing.Buffer.size();
  for (std::size_t lineLength : {std::size_t{100}, std::size_t{99}}) {
    std::string contents;
    std::vector<std::string> expected;
    while (contents.size() + lineLength + 2 < edge) {
      contents += std::string(lineLength, 'a') + "\r\n";
      expected.push_back(std::string(lineLength, 'a'));
    }
    const std::size_t fill = edge - contents.size() - 1;
    contents += std::string(fill, 'b') + "\r";
    ASSERT_EQ(contents.size(), edge);
    contents += "\nafter\r\n";
    expected.push_back(std::string(fill > 255 ? 255 : fill, 'b'));
    expected.push_back("after");
    WriteFile(dir / "E.TXT", contents);
    EXPECT_EQ(ReadAllLines(dos, dir / "E.TXT"), expected);
  }
}

// The lines as a reader taking one character at a time finds them.
std::vector<std::string> LinesOneByOne(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool started = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      started = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    started = true;
    if (line.size() < dos::kMaxLine) line += c;
  }
  if (started) lines.push_back(line);
  return lines;
}

// Lines of each kind of end, long lines and the end of text placed across
// the edge of the reader's buffer at every offset near it.
TEST(TextReader, LinesAcrossTheBufferEdgeAsOneByOne) {
  TempDir dir;
  dos::Dos dos;
  auto probe = dos::CreateFile(dos, dir / "P.TXT");
  ASSERT_TRUE(probe.has_value());
  const std::size_t edge = dos::MakeTextReader(*probe).Buffer.size();
  const std::string tails[] = {
      "abc\r\ndef\r\n", "abc\rdef\n", "\r\n\r\n", "\n\r", std::string(300, 'x') + "\r\nnext",
      "ab\x1a" "cd\r\n", "\x1a", "\r\x1a", "tail without end",
  };
  for (const std::string& tail : tails) {
    for (std::size_t before = edge - 4; before <= edge + 2; ++before) {
      const std::string contents = std::string(before, 'a') + tail;
      WriteFile(dir / "E.TXT", contents);
      EXPECT_EQ(ReadAllLines(dos, dir / "E.TXT"), LinesOneByOne(contents))
          << testing::PrintToString(tail) << " after " << before;
    }
  }
}

TEST(TextWriter, WritesCrLfLinesThroughItsBuffer) {
  TempDir dir;
  dos::Dos dos;
  auto file = dos::CreateFile(dos, dir / "W.TXT");
  ASSERT_TRUE(file.has_value());
  dos::TextWriter writer = dos::MakeTextWriter(*file);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(i % 50, '.');
    dos::WriteLine(writer, line);
    expected += line + "\r\n";
  }
  dos::WriteText(writer, "tail");
  expected += "tail";
  dos::FlushWriter(writer);
  dos::Close(*file);
  EXPECT_EQ(ReadFile(dir / "W.TXT"), expected);
}

}  // namespace
