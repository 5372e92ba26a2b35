// Run-time errors: the one way a failing file operation or exhausted memory
// ends the program. Numbers follow the Turbo Pascal run-time error set.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace dos {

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

// Thrown by the DOS layer and the memory pool; caught only at the top of the
// program, where ErrorExitHandler shows the notice. The "address" is the
// failing source location: segment = a 16-bit checksum of the source file
// name, offset = its line. For a failed file operation it also names the
// operation, the host file (for a rename: "FROM to TO") and the system's
// errno (0 when the system reported none, as for a file that ends early).
struct RunTimeError {
  int code;
  uint16_t segment;
  uint16_t offset;
  const char* operation = nullptr;
  std::string hostPath = {};
  int systemError = 0;
};

// The file operation behind a run-time error. systemError comes before the
// path, so that errno is read before the path is copied.
struct IoFailure {
  const char* operation;
  int systemError;
  std::string hostPath;
};

[[noreturn]] void RaiseRunTimeError(int code, std::source_location where = std::source_location::current());
[[noreturn]] void RaiseRunTimeError(int code, IoFailure failure,
                                    std::source_location where = std::source_location::current());
// The number for a file that cannot be created: no such directory is the
// path-not-found error, anything else (a permission among them) access denied.
int RunTimeCodeForCreate(int error);

}  // namespace dos

namespace dos {

// Ends the program at once through the top level, which restores the
// terminal and exits with this code (FatalError, "Error!!!!!", a hang-up).
struct ProgramEnd {
  int exitCode;
};

}  // namespace dos

#include <string>
#include <string_view>

namespace dos {

// FatalError(message): the orderly stop for a required file that cannot be
// opened. A step calls it; the exception carries the message to the top
// level, which writes Dorvane.err, shows the error window over the screen as
// the step left it (its status window still open), and ends the program.
// Steps therefore never close windows while unwinding; files close by RAII.
struct FatalErrorRaised {
  std::string message;
};

[[noreturn]] void FatalError(std::string_view message);

}  // namespace dos
