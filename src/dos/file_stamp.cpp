#include "dos/file_stamp.h"

#include <sys/stat.h>

namespace dos {

std::optional<FileStamp> StampOf(const Dos& dos, std::string_view dosPath) {
  const std::string hostPath = ResolvePath(dos, dosPath);
  struct stat status {};
  if (hostPath.empty() || ::stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                   static_cast<uint64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec),
                   static_cast<int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace dos
