#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::Listing;
using support::ReadFile;
using support::RunTimeCodeOf;
using support::TempDir;
using support::WriteFile;

uint64_t InodeOf(const std::string& hostPath) {
  struct stat st {};
  EXPECT_EQ(::stat(hostPath.c_str(), &st), 0) << hostPath;
  return st.st_ino;
}

struct DosFiles : ::testing::Test {
  TempDir dir;
  dos::Dos dos;
  void SetUp() override { dos.Drives['C'] = dir.path; }
};

TEST_F(DosFiles, RecordFileReadsWritesSeeksAndSizes) {
  WriteFile(dir / "REC.DAT", "abcdef");
  auto file = dos::OpenRecordFile(dos, "C:\\rec.dat");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(dos::Size(*file), 6u);
  dos::Seek(*file, 2);
  char two[2];
  dos::ReadExact(*file, two, 2);
  EXPECT_EQ(std::string(two, 2), "cd");
  EXPECT_EQ(dos::Position(*file), 4u);
  dos::Write(*file, "XYZ", 3);
  EXPECT_EQ(dos::Size(*file), 7u);
  char rest[10];
  dos::Seek(*file, 5);
  EXPECT_EQ(dos::Read(*file, rest, sizeof rest), 2u);  // fewer only at the end
  EXPECT_EQ(RunTimeCodeOf([&] { dos::ReadExact(*file, rest, 1); }), dos::kReadError);
  dos::Truncate(*file, 3);
  dos::Close(*file);
  EXPECT_EQ(file->Fd, -1);
  EXPECT_EQ(ReadFile(dir / "REC.DAT"), "abc");
  EXPECT_EQ(RunTimeCodeOf([&] { dos::Close(*file); }), dos::kFileNotOpen);
  EXPECT_EQ(RunTimeCodeOf([&] { dos::Read(*file, rest, 1); }), dos::kFileNotOpen);
}

TEST_F(DosFiles, ReadOnlyByModeBitsEvenForRoot) {
  WriteFile(dir / "RO.DAT", "data");
  std::filesystem::create_directory(dir / "DIR.DAT");
  ::chmod((dir / "RO.DAT").c_str(), 0444);
  EXPECT_FALSE(dos::OpenRecordFile(dos, "C:\\RO.DAT").has_value());
  EXPECT_FALSE(dos::OpenForAppend(dos, "C:\\RO.DAT").has_value());
  EXPECT_FALSE(dos::CreateFile(dos, "C:\\RO.DAT").has_value());
  EXPECT_FALSE(dos::DeleteFile(dos, "C:\\RO.DAT"));
  EXPECT_TRUE(dos::OpenForReading(dos, "C:\\RO.DAT").has_value());
  EXPECT_EQ(ReadFile(dir / "RO.DAT"), "data");
  // One write bit is enough to count as writable.
  ::chmod((dir / "RO.DAT").c_str(), 0404 | S_IWOTH);
  EXPECT_TRUE(dos::OpenRecordFile(dos, "C:\\RO.DAT").has_value());
  // A directory is not a file in any mode.
  EXPECT_FALSE(dos::OpenRecordFile(dos, "C:\\DIR.DAT").has_value());
  EXPECT_FALSE(dos::OpenForReading(dos, "C:\\DIR.DAT").has_value());
  EXPECT_FALSE(dos::CreateFile(dos, "C:\\DIR.DAT").has_value());
  EXPECT_FALSE(dos::DeleteFile(dos, "C:\\DIR.DAT"));
  EXPECT_FALSE(dos::OpenRecordFile(dos, "C:\\MISSING.DAT").has_value());
}

TEST_F(DosFiles, AppendWritesAtTheEnd) {
  WriteFile(dir / "LOG.TXT", "one\r\n");
  auto file = dos::OpenForAppend(dos, "C:\\log.txt");
  ASSERT_TRUE(file.has_value());
  dos::Write(*file, "two\r\n", 5);
  dos::Close(*file);
  EXPECT_EQ(ReadFile(dir / "LOG.TXT"), "one\r\ntwo\r\n");
}

TEST_F(DosFiles, CreateReplacesKeepingTheSpellingAndNeverFollowsALink) {
  WriteFile(dir / "Tomcat.Cfg", "old");
  WriteFile(dir / "victim", "must stay");
  std::filesystem::create_symlink(dir / "victim", dir / "CONFDESC.$$$");
  ::umask(022);

  auto replaced = dos::CreateFile(dos, "C:\\TOMCAT.CFG");
  ASSERT_TRUE(replaced.has_value());
  dos::Write(*replaced, "new", 3);
  dos::Close(*replaced);

  auto planted = dos::CreateFile(dos, "C:\\confdesc.$$$");
  ASSERT_TRUE(planted.has_value());
  dos::Write(*planted, "temp", 4);
  dos::Close(*planted);

  EXPECT_EQ(Listing(dir.path), "CONFDESC.$$$ Tomcat.Cfg victim");
  EXPECT_EQ(ReadFile(dir / "Tomcat.Cfg"), "new");
  EXPECT_EQ(ReadFile(dir / "victim"), "must stay");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "CONFDESC.$$$"));
  EXPECT_EQ(ReadFile(dir / "CONFDESC.$$$"), "temp");
  struct stat st;
  ASSERT_EQ(::stat((dir / "CONFDESC.$$$").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A message file's move (MoveFile, the rename the program makes) on names
// found as ResolvePath finds them, with either check of whether it is done.
TEST_F(DosFiles, MoveNeverReplaces) {
  for (const dos::MoveCheck check : {dos::MoveCheck::kTrustPlan, dos::MoveCheck::kByInode}) {
    SCOPED_TRACE(check == dos::MoveCheck::kTrustPlan ? "trusting the plan" : "by inode");
    WriteFile(dir / "A.DAT", "a");
    WriteFile(dir / "b.dat", "b");
    const uint64_t inode = InodeOf(dir / "A.DAT");
    auto move = [&](const char* from, const char* to) {
      return dos::MoveFile(dos, dos::ResolvePath(dos, from), dos::ResolvePath(dos, to), inode, check);
    };
    EXPECT_EQ(RunTimeCodeOf([&] { move("C:\\A.DAT", "C:\\B.DAT"); }), dos::kAccessDenied);
    EXPECT_EQ(move("C:\\NONE.DAT", "C:\\C.DAT"), dos::MoveResult::kMissing);
    EXPECT_EQ(RunTimeCodeOf([&] { move("C:\\A.DAT", "C:\\NODIR\\C.DAT"); }), dos::kPathNotFound);
    EXPECT_EQ(Listing(dir.path), "A.DAT b.dat");
    EXPECT_EQ(move("C:\\a.dat", "C:\\C.DAT"), dos::MoveResult::kMoved);
    EXPECT_EQ(Listing(dir.path), "C.DAT b.dat");
    EXPECT_EQ(ReadFile(dir / "C.DAT"), "a");
    EXPECT_EQ(move("C:\\A.DAT", "C:\\C.DAT"), dos::MoveResult::kAlreadyThere);
    EXPECT_TRUE(dos::DeleteFile(dos, "C:\\B.DAT"));
    EXPECT_FALSE(dos::DeleteFile(dos, "C:\\B.DAT"));
    EXPECT_EQ(Listing(dir.path), "C.DAT");
    EXPECT_TRUE(dos::DeleteFile(dos, "C:\\C.DAT"));
  }
}

TEST_F(DosFiles, DestructorClosesWithoutReporting) {
  WriteFile(dir / "A.DAT", "a");
  int before = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++before;
  {
    auto file = dos::OpenRecordFile(dos, "C:\\A.DAT");
    ASSERT_TRUE(file.has_value());
    std::optional<dos::File> moved = std::move(file);
    dos.Fault = [](dos::IoCall, const std::string&) { return EIO; };
  }
  int after = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++after;
  EXPECT_EQ(after, before);
}

// Makes the first call of one kind fail with an errno; counts the calls.
struct OneFault {
  dos::IoCall kind;
  int error;
  int seen = 0;
  int operator()(dos::IoCall call, const std::string&) {
    if (call != kind) return 0;
    return ++seen == 1 ? error : 0;
  }
};

TEST_F(DosFiles, SeamFaultsBecomeTheirRunTimeErrors) {
  struct FaultCase {
    const char* name;
    dos::IoCall kind;
    int expected;
    std::function<void(dos::Dos&, dos::File&)> call;
  };
  char byte;
  const FaultCase cases[] = {
      {"read", dos::IoCall::kRead, dos::kReadError, [&](dos::Dos&, dos::File& f) { dos::Read(f, &byte, 1); }},
      {"write", dos::IoCall::kWrite, dos::kWriteError, [](dos::Dos&, dos::File& f) { dos::Write(f, "x", 1); }},
      {"write pieces", dos::IoCall::kWrite, dos::kWriteError,
       [](dos::Dos&, dos::File& f) {
         const dos::Piece piece{"x", 1};
         dos::WritePieces(f, &piece, 1);
       }},
      {"seek", dos::IoCall::kSeek, dos::kReadError, [](dos::Dos&, dos::File& f) { dos::Seek(f, 1); }},
      {"size", dos::IoCall::kSeek, dos::kReadError, [](dos::Dos&, dos::File& f) { dos::Size(f); }},
      {"flush", dos::IoCall::kFlush, dos::kWriteError, [](dos::Dos&, dos::File& f) { dos::Flush(f); }},
      {"close", dos::IoCall::kClose, dos::kWriteError, [](dos::Dos&, dos::File& f) { dos::Close(f); }},
      {"directory flush", dos::IoCall::kFlush, dos::kWriteError,
       [](dos::Dos& d, dos::File&) { dos::FlushDirectory(d, "C:\\A.DAT"); }},
      {"move", dos::IoCall::kRename, dos::kAccessDenied,
       [&](dos::Dos& d, dos::File& f) { dos::MoveFile(d, f.HostPath, dir / "B.DAT", InodeOf(f.HostPath)); }},
  };
  // A.DAT as it was and no B.DAT, A.DAT opened.
  auto freshFile = [&] {
    WriteFile(dir / "A.DAT", "abc");
    std::filesystem::remove(dir / "B.DAT");
    return dos::OpenRecordFile(dos, "C:\\A.DAT");
  };
  for (const FaultCase& c : cases) {
    auto file = freshFile();
    ASSERT_TRUE(file.has_value());
    OneFault fault{c.kind, EIO};
    dos.Fault = std::ref(fault);
    EXPECT_EQ(RunTimeCodeOf([&] { c.call(dos, *file); }), c.expected) << c.name;
    EXPECT_EQ(fault.seen, 1) << c.name;
    // The fault was once only: the same call goes through now.
    if (c.kind != dos::IoCall::kClose) {
      EXPECT_EQ(RunTimeCodeOf([&] { c.call(dos, *file); }), 0) << c.name;
    }
    // EINTR from the seam is retried, not an error.
    auto again = freshFile();
    ASSERT_TRUE(again.has_value());
    OneFault interrupt{c.kind, EINTR};
    dos.Fault = std::ref(interrupt);
    EXPECT_EQ(RunTimeCodeOf([&] { c.call(dos, *again); }), 0) << c.name << " EINTR";
    EXPECT_EQ(interrupt.seen, 2) << c.name << " EINTR";
    dos.Fault = nullptr;
  }
}

// Many pieces, empty ones among them, more than one system call takes, as
// the kernel answers in full and as it answers a few bytes at a time.
TEST_F(DosFiles, WritePiecesWritesThemInOrderWhateverEachCallTakes) {
  std::string expected;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i * 37) + ",");
  std::vector<dos::Piece> pieces;
  for (const std::string& text : texts) {
    pieces.push_back({text.data(), text.size()});
    expected += text;
  }
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4093}}) {
    std::filesystem::remove(dir / "OUT.DAT");
    auto file = dos::CreateFile(dos, "C:\\OUT.DAT");
    ASSERT_TRUE(file.has_value());
    dos.IoChunk = chunk;
    dos::Write(*file, "<", 1);
    dos::WritePieces(*file, pieces.data(), pieces.size());
    dos::WritePieces(*file, nullptr, 0);
    dos::Write(*file, ">", 1);
    dos.IoChunk = 0;
    dos::Close(*file);
    EXPECT_EQ(ReadFile(dir / "OUT.DAT"), "<" + expected + ">") << "chunk " << chunk;
  }
}

// Room set aside ahead is a hint, and only without durability: the length
// stays the writes', the position stays where it was, and no call of it
// meets the fault seam.
TEST_F(DosFiles, ReserveAheadSetsRoomAsideOnlyWithoutDurabilityAndChangesNothingElse) {
  bool reservable = false;
  {
    WriteFile(dir / "PROBE.DAT", "");
    const int fd = ::open((dir / "PROBE.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    reservable = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    ::close(fd);
  }
  for (const bool durable : {false, true}) {
    dos.Durable = durable;
    std::filesystem::remove(dir / "OUT.DAT");
    auto file = dos::CreateFile(dos, "C:\\OUT.DAT");
    ASSERT_TRUE(file.has_value());
    dos::Write(*file, "<", 1);
    int asked = 0;
    dos.Fault = [&asked](dos::IoCall, const std::string&) {
      ++asked;
      return EIO;
    };
    EXPECT_EQ(RunTimeCodeOf([&] { dos::ReserveAhead(*file, std::size_t{1} << 20); }), 0) << durable;
    EXPECT_EQ(asked, 0) << durable;
    dos.Fault = nullptr;
    // The room itself, where the file system can set it aside: only without durability.
    if (reservable) {
      struct stat st {};
      ASSERT_EQ(::stat((dir / "OUT.DAT").c_str(), &st), 0);
      EXPECT_EQ(st.st_blocks * 512 >= (1 << 20), !durable) << durable;
    }
    EXPECT_EQ(dos::Size(*file), 1u) << durable;
    EXPECT_EQ(dos::Position(*file), 1u) << durable;
    dos::Write(*file, ">", 1);
    dos::Close(*file);
    EXPECT_EQ(ReadFile(dir / "OUT.DAT"), "<>") << durable;
    // A closed file is left alone.
    EXPECT_EQ(RunTimeCodeOf([&] { dos::ReserveAhead(*file, 4096); }), 0) << durable;
  }
}

TEST_F(DosFiles, SeamFaultsOnOpenCreateAndDeleteFailQuietly) {
  WriteFile(dir / "A.DAT", "abc");
  struct QuietCase {
    dos::IoCall kind;
    std::function<bool()> call;
  };
  const QuietCase cases[] = {
      {dos::IoCall::kOpen, [&] { return dos::OpenRecordFile(dos, "C:\\A.DAT").has_value(); }},
      {dos::IoCall::kOpen, [&] { return dos::OpenForReading(dos, "C:\\A.DAT").has_value(); }},
      {dos::IoCall::kCreate, [&] { return dos::CreateFile(dos, "C:\\N.DAT").has_value(); }},
      {dos::IoCall::kDelete, [&] { return dos::DeleteFile(dos, "C:\\A.DAT"); }},
  };
  for (const QuietCase& c : cases) {
    OneFault fault{c.kind, EACCES};
    dos.Fault = std::ref(fault);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(fault.seen, 1);
    EXPECT_TRUE(c.call());  // the second time it goes through
    OneFault interrupt{c.kind, EINTR};
    dos.Fault = std::ref(interrupt);
    if (c.kind == dos::IoCall::kDelete) WriteFile(dir / "A.DAT", "abc");
    EXPECT_TRUE(c.call());
    if (c.kind == dos::IoCall::kDelete) WriteFile(dir / "A.DAT", "abc");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "A.DAT"));
}

TEST_F(DosFiles, RunTimeErrorsCarryTheCallersLocation) {
  WriteFile(dir / "A.DAT", "");
  auto file = dos::OpenRecordFile(dos, "C:\\A.DAT");
  ASSERT_TRUE(file.has_value());
  dos::RunTimeError here{}, failed{};
  char byte;
  try {
    dos::RaiseRunTimeError(dos::kReadError);
  } catch (const dos::RunTimeError& error) {
    here = error;
  }
  try {
    dos::ReadExact(*file, &byte, 1);
  } catch (const dos::RunTimeError& error) {
    failed = error;
  }
  EXPECT_EQ(failed.Code, dos::kReadError);
  EXPECT_EQ(failed.Segment, here.Segment);
  EXPECT_EQ(failed.Offset, here.Offset + 5);
}

TEST(RunTimeError, LocationIsFileChecksumAndLine) {
  dos::RunTimeError first{}, second{};
  try {
    dos::RaiseRunTimeError(dos::kReadError);
  } catch (const dos::RunTimeError& error) {
    first = error;
  }
  int line = __LINE__ + 2;
  try {
    dos::RaiseRunTimeError(dos::kWriteError);
  } catch (const dos::RunTimeError& error) {
    second = error;
  }
  EXPECT_EQ(first.Code, dos::kReadError);
  EXPECT_EQ(second.Code, dos::kWriteError);
  EXPECT_EQ(second.Offset, line);
  EXPECT_EQ(first.Segment, second.Segment);
  EXPECT_EQ(first.Offset + 6, second.Offset);
  try {
    dos::FatalError("Error opening: C:\\WC\\CONFDESC.DAT");
    FAIL();
  } catch (const dos::FatalErrorRaised& raised) {
    EXPECT_EQ(raised.Message, "Error opening: C:\\WC\\CONFDESC.DAT");
  }
}

}  // namespace
