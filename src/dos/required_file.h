// A file the run cannot go on without: opened, or the run ends through
// FatalError with "Error opening: " and the file's name as the run shows it.
#pragma once

#include <source_location>
#include <string_view>

#include "dos/dos.h"
#include "dos/run_time_error.h"

namespace dos {

// How a required file is opened: a record file for reading and writing, or
// a text file for reading only.
enum class OpenMode { kRecord, kText };

// The start of every "cannot open" fatal error's message.
inline constexpr std::string_view kOpeningError = "Error opening: ";

// FatalError for a file that cannot be opened (or created); shownName is the
// file as the message names it, which may be spelt otherwise than the path
// that was opened. failure: why it cannot, for the last words (none when
// the file was refused before any open was tried).
[[noreturn]] void FatalOpenError(std::string_view shownName, const OpenFailure& failure = {});

// The run-time error (access denied unless code says otherwise) for a file
// of dosPath that could not be opened or created: the host file and the
// system's reason as the failure gives them.
[[noreturn]] void RaiseOpenFailure(std::string_view dosPath, const OpenFailure& failure, int code = kAccessDenied,
                                   const char* operation = "open",
                                   std::source_location where = std::source_location::current());

// Opens dosPath as mode; FatalOpenError(shownName) when it cannot be opened.
File OpenRequired(Dos& dos, std::string_view dosPath, OpenMode mode, std::string_view shownName);
inline File OpenRequired(Dos& dos, std::string_view dosPath, OpenMode mode = OpenMode::kRecord) {
  return OpenRequired(dos, dosPath, mode, dosPath);
}

}  // namespace dos
