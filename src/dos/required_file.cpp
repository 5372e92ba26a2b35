#include "dos/required_file.h"

#include <optional>
#include <string>
#include <utility>

#include "dos/run_time_error.h"

namespace dos {

void FatalOpenError(std::string_view shownName) { FatalError(std::string(kOpeningError) + std::string(shownName)); }

File OpenRequired(Dos& dos, std::string_view dosPath, OpenMode mode, std::string_view shownName) {
  std::optional<File> file = mode == OpenMode::kRecord ? OpenRecordFile(dos, dosPath) : OpenForReading(dos, dosPath);
  if (!file) FatalOpenError(shownName);
  return std::move(*file);
}

}  // namespace dos
