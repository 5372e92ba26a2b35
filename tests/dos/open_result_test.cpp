// What a failed open or create gives back: the host file it tried and the
// system's reason, and the reports built from them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "dos/dos.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::TempDir;
using support::WriteFile;

// Fails every call of one kind with one reason.
struct Fault {
  // The kind of call that fails; calls of other kinds get 0 and go ahead as usual.
  dos::IoCall kind;
  int error;
  int operator()(dos::IoCall call, const std::string&) const { return call == kind ? error : 0; }
};

// Each test starts with a fresh directory and Dos, so a fault set in one test does not reach the
// next. Drive C is the temporary directory, whose entries cover a plain file, a read-only one and
// a directory with a file's name.
struct OpenResult : ::testing::Test {
  TempDir dir;
  dos::Dos dos;
  void SetUp() override {
    dos.Drives['C'] = dir.path;
    WriteFile(dir / "A.DAT", "abc");
    WriteFile(dir / "RO.DAT", "abc");
    ::chmod((dir / "RO.DAT").c_str(), 0444);
    std::filesystem::create_directory(dir / "SUB.DAT");
  }
  std::string Host(const char* name) const { return dir / name; }
};

// Runs every way of opening or creating through one table, since callers build their reports from
// HostPath and Error alone.
TEST_F(OpenResult, FailureNamesTheHostFileAndTheReason) {
  struct Case {
    const char* name;
    std::function<dos::OpenResult(dos::Dos&)> open;
    // Left empty by nullptr, which means no injected fault: the error must then come from the path
    // or the file itself.
    std::function<int(dos::IoCall, const std::string&)> fault;
    std::string hostPath;  // "" for a path that names no host file
    int error;
  };
  // HostPath holds the resolved name, so "C:\\a.dat" is reported as A.DAT, the spelling on disk,
  // while a name that is not there keeps the spelling asked for. EISDIR for SUB.DAT needs a check
  // beyond the system call, because Linux lets a directory be opened for reading.
  const Case cases[] = {
      {"record, seam", [](dos::Dos& d) { return dos::OpenRecordFile(d, "C:\\a.dat"); },
       Fault{dos::IoCall::kOpen, EIO}, Host("A.DAT"), EIO},
      {"reading, seam", [](dos::Dos& d) { return dos::OpenForReading(d, "C:\\A.DAT"); },
       Fault{dos::IoCall::kOpen, EMFILE}, Host("A.DAT"), EMFILE},
      {"append, seam", [](dos::Dos& d) { return dos::OpenForAppend(d, "C:\\A.DAT"); },
       Fault{dos::IoCall::kOpen, EROFS}, Host("A.DAT"), EROFS},
      {"create, seam", [](dos::Dos& d) { return dos::CreateFile(d, "C:\\NEW.DAT"); },
       Fault{dos::IoCall::kCreate, ENOSPC}, Host("NEW.DAT"), ENOSPC},
      {"missing", [](dos::Dos& d) { return dos::OpenRecordFile(d, "C:\\GONE.DAT"); }, nullptr, Host("GONE.DAT"),
       ENOENT},
      {"directory", [](dos::Dos& d) { return dos::OpenForReading(d, "C:\\SUB.DAT"); }, nullptr, Host("SUB.DAT"),
       EISDIR},
      {"read-only record", [](dos::Dos& d) { return dos::OpenRecordFile(d, "C:\\RO.DAT"); }, nullptr,
       Host("RO.DAT"), EACCES},
      {"read-only created over", [](dos::Dos& d) { return dos::CreateFile(d, "C:\\RO.DAT"); }, nullptr,
       Host("RO.DAT"), EACCES},
      {"create in a missing directory", [](dos::Dos& d) { return dos::CreateFile(d, "C:\\NONE\\X.DAT"); }, nullptr,
       Host("NONE/X.DAT"), ENOENT},
      {"unmapped drive", [](dos::Dos& d) { return dos::OpenRecordFile(d, "Q:\\A.DAT"); }, nullptr, "", ENOENT},
  };
  for (const Case& c : cases) {
    // Assigned in every round, also when empty, so that the fault of one case does not leak into
    // the next.
    dos.Fault = c.fault;
    const dos::OpenResult result = c.open(dos);
    EXPECT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.Failure.HostPath, c.hostPath) << c.name;
    EXPECT_EQ(result.Failure.Error, c.error) << c.name;
  }
}

TEST_F(OpenResult, AnOpenFileCarriesNoFailureAndSlicesToAnOptionalFile) {
  dos::OpenResult result = dos::OpenRecordFile(dos, "C:\\A.DAT");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result.Failure.HostPath, "");
  EXPECT_EQ(result.Failure.Error, 0);
  // The target type has no place for Failure, so code that wants the reason must read it before
  // this conversion.
  std::optional<dos::File> file = std::move(result);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->HostPath, Host("A.DAT"));
  EXPECT_GE(file->Fd, 0);
}

TEST_F(OpenResult, CreateRefusalIsTheFailureCreateWouldMeet) {
  // No value means that a create would be let through.
  EXPECT_FALSE(dos::CreateRefusal(dos, "C:\\NEW.DAT").has_value());
  dos.Fault = Fault{dos::IoCall::kCreate, EDQUOT};
  const std::optional<dos::OpenFailure> seam = dos::CreateRefusal(dos, "C:\\NEW.DAT");
  ASSERT_TRUE(seam.has_value());
  EXPECT_EQ(seam->HostPath, Host("NEW.DAT"));
  EXPECT_EQ(seam->Error, EDQUOT);
  // With the fault cleared, the ENOENT below can only come from the unmapped drive.
  dos.Fault = nullptr;
  const std::optional<dos::OpenFailure> unmapped = dos::CreateRefusal(dos, "Q:\\NEW.DAT");
  ASSERT_TRUE(unmapped.has_value());
  EXPECT_EQ(unmapped->HostPath, "");
  EXPECT_EQ(unmapped->Error, ENOENT);
  // Asking is not creating: the first query was answered with no refusal and still left no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "NEW.DAT"));
}

TEST_F(OpenResult, ReportsTakeTheReasonFromTheFailureGiven) {
  // Stays set to the end of the test; OpenRequired in the last block opens the file itself and
  // depends on it for its EIO.
  dos.Fault = Fault{dos::IoCall::kOpen, EIO};
  const dos::OpenResult failed = dos::OpenRecordFile(dos, "C:\\A.DAT");
  try {
    // Without further arguments the report uses kAccessDenied and "open", whatever the system's
    // reason was; EIO survives only in SystemError.
    dos::RaiseOpenFailure("C:\\A.DAT", failed.Failure);
    // Reached only if the call returns, which it must not do.
    FAIL();
  } catch (const dos::RunTimeError& error) {
    EXPECT_EQ(error.Code, dos::kAccessDenied);
    EXPECT_STREQ(error.Operation, "open");
    EXPECT_EQ(error.HostPath, Host("A.DAT"));
    EXPECT_EQ(error.SystemError, EIO);
  }
  // A path on no host file is named as written, with no reason.
  try {
    // The last two arguments replace the default code and operation. The empty HostPath makes the
    // report fall back on the DOS path and give 0 as the system error, although an unmapped drive
    // fails with ENOENT.
    dos::RaiseOpenFailure("Q:\\A.DAT", dos::OpenRecordFile(dos, "Q:\\A.DAT").Failure, dos::kFileNotFound, "create");
    FAIL();
  } catch (const dos::RunTimeError& error) {
    EXPECT_EQ(error.Code, dos::kFileNotFound);
    EXPECT_STREQ(error.Operation, "create");
    EXPECT_EQ(error.HostPath, "Q:\\A.DAT");
    EXPECT_EQ(error.SystemError, 0);
  }
  try {
    // The path here differs on purpose from the one that failed: the message repeats the text it
    // is given, while HostPath and Error come from the failure.
    dos::FatalOpenError("C:\\WC\\A.DAT", failed.Failure);
    FAIL();
  } catch (const dos::FatalErrorRaised& raised) {
    EXPECT_EQ(raised.Message, "Error opening: C:\\WC\\A.DAT");
    EXPECT_EQ(raised.Failure.HostPath, Host("A.DAT"));
    EXPECT_EQ(raised.Failure.Error, EIO);
  }
  try {
    // The last argument is only the name shown in the message; the file opened is the one in the
    // second.
    dos::OpenRequired(dos, "C:\\A.DAT", dos::OpenMode::kText, "A.DAT");
    FAIL();
  } catch (const dos::FatalErrorRaised& raised) {
    EXPECT_EQ(raised.Message, "Error opening: A.DAT");
    EXPECT_EQ(raised.Failure.HostPath, Host("A.DAT"));
    EXPECT_EQ(raised.Failure.Error, EIO);
  }
}

}  // namespace
