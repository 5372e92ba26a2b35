// What tells one version of a file from another without reading it: the
// file it is (device, inode), its size and its modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/dos.h"

namespace dos {

struct FileStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a DOS path names; nothing when there is none.
std::optional<FileStamp> StampOf(const Dos& dos, std::string_view dosPath);

}  // namespace dos
