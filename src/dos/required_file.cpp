#include "dos/required_file.h"

#include <optional>
#include <string>
#include <utility>

#include "dos/run_time_error.h"

namespace dos {

void FatalOpenError(std::string_view shownName, const OpenFailure& failure) {
  FatalError(std::string(kOpeningError) + std::string(shownName), failure);
}

void RaiseOpenFailure(std::string_view dosPath, const OpenFailure& failure, int code, const char* operation,
                      std::source_location where) {
  // A path that names no host file (a drive without a DRIVE line) is shown
  // as written, with no reason from the system.
  if (failure.HostPath.empty()) RaiseRunTimeError(code, IoFailure{operation, 0, std::string(dosPath)}, where);
  RaiseRunTimeError(code, IoFailure{operation, failure.Error, failure.HostPath}, where);
}

File OpenRequired(Dos& dos, std::string_view dosPath, OpenMode mode, std::string_view shownName) {
  OpenResult file = mode == OpenMode::kRecord ? OpenRecordFile(dos, dosPath) : OpenForReading(dos, dosPath);
  if (!file) FatalOpenError(shownName, file.Failure);
  return std::move(*file);
}

}  // namespace dos
