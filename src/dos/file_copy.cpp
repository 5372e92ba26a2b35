#include "dos/file_copy.h"

#include "dos/byte_buffer.h"

namespace dos {

void CopyToEnd(File& from, File& to, std::size_t bufferBytes, std::source_location where) {
  ByteBuffer buffer(bufferBytes);
  for (std::size_t got; (got = Read(from, buffer.Data(), buffer.Size(), where)) > 0;)
    Write(to, buffer.Data(), got, where);
}

}  // namespace dos
