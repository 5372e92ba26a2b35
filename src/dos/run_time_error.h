// The errors that end a run early, under one base: a run-time error (a
// failing file operation or exhausted memory), FatalError's orderly stop,
// and a plain end with an exit code. Each carries the code the program exits
// with and shows itself through the report of the program's top level.
// Numbers of run-time errors follow the Turbo Pascal run-time error set.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace dos {

struct RunTimeError;
struct ProgramEnd;

// An open or create that failed: the host file it tried (empty when the
// path named no host file) and the system's reason.
struct OpenFailure {
  std::string HostPath;
  int Error = 0;
};

// How a top level shows each way of ending: the shell on the screen, a tool
// as a line of text.
class ErrorReport {
 public:
  virtual void RunTimeNotice(const RunTimeError& error) = 0;
  // failure: the failed open behind a "cannot open" message, when one was.
  virtual void FatalError(std::string_view message, const OpenFailure& failure) = 0;
  virtual void Ended(const ProgramEnd& end) = 0;
  // The file the run cannot begin without (its configuration) cannot be
  // opened: the host file and the system's reason.
  virtual void FileUnreadable(const std::string& hostPath, int systemError) = 0;

 protected:
  ~ErrorReport() = default;
};

// The base of every error the program throws; caught at the top level.
struct Error {
  virtual ~Error() = default;
  virtual int ExitCode() const = 0;
  virtual void Report(ErrorReport& report) const = 0;
};

// One line for a tool's output: "run-time error 100", "fatal error: ...".
std::string Describe(const Error& error);

// Which failure gets which number:
//   read, short ReadExact, seek, Position, Size       100
//   write, Truncate, fsync of a file or directory,
//   close that fails                                  101
//   any call on a File that is not open               103
//   rename onto an existing name, delete of a
//   read-only file, EACCES/EPERM/EEXIST               5
//   rename or delete: ENOENT 2, ENOTDIR 3, else       5
//   exhausted memory pool                             203
enum RunTimeCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadError = 100,
  kWriteError = 101,
  kFileNotOpen = 103,
  kHeapOverflow = 203,
};

// The number for a failed rename or delete that the system answered with error.
int RunTimeCodeForErrno(int error);

// Thrown by the DOS layer and the memory pool; the top level shows the
// notice (ErrorExitHandler) and exits with the number. The "address" is the
// failing source location: segment = a 16-bit checksum of the source file
// name, offset = its line. For a failed file operation it also names the
// operation, the host file (for a rename: "FROM to TO") and the system's
// errno (0 when the system reported none, as for a file that ends early).
struct RunTimeError : Error {
  RunTimeError() : RunTimeError(0, 0, 0) {}
  RunTimeError(int code, uint16_t segment, uint16_t offset, const char* operation = nullptr, std::string hostPath = {},
               int systemError = 0)
      : Code(code),
        Segment(segment),
        Offset(offset),
        Operation(operation),
        HostPath(std::move(hostPath)),
        SystemError(systemError) {}

  int ExitCode() const override { return Code; }
  void Report(ErrorReport& report) const override { report.RunTimeNotice(*this); }

  int Code;
  uint16_t Segment;
  uint16_t Offset;
  const char* Operation;
  std::string HostPath;
  int SystemError;
};

// The file operation behind a run-time error. systemError comes before the
// path, so that errno is read before the path is copied.
struct IoFailure {
  const char* Operation;
  int SystemError;
  std::string HostPath;
};

[[noreturn]] void RaiseRunTimeError(int code, std::source_location where = std::source_location::current());
[[noreturn]] void RaiseRunTimeError(int code, IoFailure failure,
                                    std::source_location where = std::source_location::current());
// The number for a file that cannot be created: no such directory is the
// path-not-found error, anything else (a permission among them) access denied.
int RunTimeCodeForCreate(int error);

// Ends the program at once through the top level, which restores the
// terminal and exits with this code ("Error!!!!!", a hang-up, a termination
// request held while the files were written).
struct ProgramEnd : Error {
  explicit ProgramEnd(int exitCode) : Code(exitCode) {}

  int ExitCode() const override { return Code; }
  void Report(ErrorReport& report) const override { report.Ended(*this); }

  int Code;
};

// FatalError(message): the orderly stop for a required file that cannot be
// opened. A step calls it; the exception carries the message to the top
// level, which writes Dorvane.err, shows the error window over the screen as
// the step left it (its status window still open), and ends the program
// with exit code 1. Steps therefore never close windows while unwinding;
// files close by RAII.
struct FatalErrorRaised : Error {
  explicit FatalErrorRaised(std::string message, OpenFailure failure = {})
      : Message(std::move(message)), Failure(std::move(failure)) {}

  int ExitCode() const override { return 1; }
  void Report(ErrorReport& report) const override { report.FatalError(Message, Failure); }

  std::string Message;
  OpenFailure Failure;
};

[[noreturn]] void FatalError(std::string_view message, OpenFailure failure = {});

}  // namespace dos
