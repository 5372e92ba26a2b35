#include "dos/run_time_error.h"

#include <cerrno>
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

}  // namespace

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
                     failure.operation,
                     std::move(failure.hostPath),
                     failure.systemError};
}

void FatalError(std::string_view message) { throw FatalErrorRaised{std::string(message)}; }

}  // namespace dos
