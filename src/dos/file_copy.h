// The byte copy from one open file onto another.
#pragma once

#include <cstddef>
#include <source_location>

#include "dos/dos.h"

namespace dos {

// Copies from's bytes from its position to its end onto to, reading at most
// bufferBytes at a time and writing each piece as it was read. Run-time
// errors name where.
void CopyToEnd(File& from, File& to, std::size_t bufferBytes,
               std::source_location where = std::source_location::current());

}  // namespace dos
