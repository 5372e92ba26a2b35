// The host's services: free disk space, the program's directory, the
// current directory, today's date.
#include "dos/dos.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "dos/host_files.h"

namespace dos {

namespace {

int64_t FreeBytes(const std::string& hostPath) {
  struct statvfs vfs;
  if (::statvfs(hostPath.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace

int64_t DiskFree(const Dos& dos, int drive) {
  if (dos.FreeBytes) return *dos.FreeBytes;
  // Drive 0 is the current drive, as in DOS: the current directory here.
  if (drive == 0) return FreeBytes(".");
  if (drive < 1 || drive > 26) return -1;
  const std::string* mapped = host::FindDrive(dos, static_cast<char>('A' + drive - 1));
  return mapped == nullptr ? -1 : FreeBytes(*mapped);
}

int64_t DiskFreeOfPath(const Dos& dos, std::string_view dosPath) {
  if (dos.FreeBytes) return *dos.FreeBytes;
  std::string hostPath = dosPath.empty() ? std::string(".") : ResolvePath(dos, dosPath);
  if (hostPath.empty()) return -1;
  // Measure at the deepest part of the path that exists.
  while (!host::NameExists(hostPath)) {
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    std::string parent = host::DirectoryOf(hostPath);
    if (parent == hostPath) break;
    hostPath = parent;
  }
  return FreeBytes(hostPath);
}

std::string ProgramDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  std::string directory = host::DirectoryOf(path);
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string AbsoluteHostPath(std::string_view hostPath) {
  std::string path(hostPath);
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string directory(buffer.data());
  while (path.starts_with("./")) path.erase(0, 2);
  if (directory.back() != '/') directory += '/';
  return directory + path;
}

Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace dos
