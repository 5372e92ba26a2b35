#include "dos/run_time_error.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace dos {

namespace {

// A 16-bit checksum of the source file's base name, so that the "segment"
// names the file the way a DOS code segment would.
uint16_t NameChecksum(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint16_t sum = 0;
  for (char c : path) sum = static_cast<uint16_t>(((sum << 5) | (sum >> 11)) + static_cast<unsigned char>(c));
  return sum;
}

// The line Describe gives, kind by kind.
class TextReport final : public ErrorReport {
 public:
  void RunTimeNotice(const RunTimeError& error) override { Text = "run-time error " + std::to_string(error.Code); }
  void FatalError(std::string_view message, const OpenFailure&) override {
    Text = "fatal error: " + std::string(message);
  }
  void Ended(const ProgramEnd& end) override { Text = "ended with exit code " + std::to_string(end.Code); }
  void FileUnreadable(const std::string& hostPath, int) override { Text = "cannot open " + hostPath; }

  std::string Text;
};

}  // namespace

std::string Describe(const Error& error) {
  TextReport report;
  error.Report(report);
  return report.Text;
}

int RunTimeCodeForErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    default: return kAccessDenied;
  }
}

int RunTimeCodeForCreate(int error) { return error == ENOENT || error == ENOTDIR ? kPathNotFound : kAccessDenied; }

void RaiseRunTimeError(int code, std::source_location where) { RaiseRunTimeError(code, IoFailure{}, where); }

void RaiseRunTimeError(int code, IoFailure failure, std::source_location where) {
  uint32_t line = where.line();
  throw RunTimeError{code,
                     NameChecksum(where.file_name()),
                     static_cast<uint16_t>(line > 0xFFFF ? 0xFFFF : line),
                     failure.Operation,
                     std::move(failure.HostPath),
                     failure.SystemError};
}

void FatalError(std::string_view message, OpenFailure failure) {
  throw FatalErrorRaised{std::string(message), std::move(failure)};
}

}  // namespace dos
