// What tells one version of a file from another without reading it: the
// file it is (device, inode), its size and its modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/dos.h"

namespace dos {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a DOS path names; nothing when there is none.
std::optional<FileStamp> StampOf(const Dos& dos, std::string_view dosPath);

}  // namespace dos
