#include "dos/required_file.h"

#include <optional>
#include <string>
#include <utility>

#include "dos/run_time_error.h"
#include "dos/text_rules.h"

namespace dos {

void FatalOpenError(std::string_view shownName) { FatalError(std::string(kOpeningError) + std::string(shownName)); }

void RaiseOpenFailure(const Dos& dos, std::string_view dosPath, int code, const char* operation,
                      std::source_location where) {
  std::string hostPath = ResolvePath(dos, dosPath);
  const Dos::FailedOpen& failed = dos.lastFailedOpen;
  // The failure just reported is of this file (in whatever spelling).
  int reason = 0;
  if (!failed.hostPath.empty() && (hostPath.empty() || UpperText(failed.hostPath) == UpperText(hostPath))) {
    hostPath = failed.hostPath;
    reason = failed.error;
  }
  if (hostPath.empty()) hostPath = std::string(dosPath);
  RaiseRunTimeError(code, IoFailure{operation, reason, hostPath}, where);
}

File OpenRequired(Dos& dos, std::string_view dosPath, OpenMode mode, std::string_view shownName) {
  std::optional<File> file = mode == OpenMode::kRecord ? OpenRecordFile(dos, dosPath) : OpenForReading(dos, dosPath);
  if (!file) FatalOpenError(shownName);
  return std::move(*file);
}

}  // namespace dos
