// A fresh directory under /tmp for one test, removed with everything in it,
// and a guard that makes a directory the current one for a while.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace support {

// Gives the owner every right on path and below it (links are not followed),
// so that read-only files and directories do not stop the removal.
inline void GrantOwnerAll(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  if (fs::is_symlink(status) || !fs::exists(status)) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  if (!fs::is_directory(status)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, ignored)) GrantOwnerAll(entry.path());
}

inline void RemoveTree(const std::filesystem::path& path) {
  GrantOwnerAll(path);
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

struct TempDir {
  std::string path;

  explicit TempDir(std::string_view prefix = "dorvane-test") {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() { RemoveTree(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

// Makes dir the current directory for the life of the guard.
struct CurrentDirectoryGuard {
  std::filesystem::path saved;
  explicit CurrentDirectoryGuard(const std::filesystem::path& dir) : saved(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectoryGuard() {
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
};

}  // namespace support
