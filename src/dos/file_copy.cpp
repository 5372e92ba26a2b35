#include "dos/file_copy.h"

#include <cstdint>
#include <vector>

namespace dos {

void CopyToEnd(File& from, File& to, std::size_t bufferBytes, std::source_location where) {
  std::vector<uint8_t> buffer(bufferBytes);
  for (std::size_t got; (got = Read(from, buffer.data(), buffer.size(), where)) > 0;)
    Write(to, buffer.data(), got, where);
}

}  // namespace dos
