// A fresh directory under /tmp for one test, removed with everything in it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>

namespace dos_test {

struct TempDirectory {
  std::string path;

  TempDirectory() {
    char name[] = "/tmp/dos_test_XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = name;
  }
  ~TempDirectory() {
    std::error_code ignored;
    // Read-only files and directories must not stop the clean-up.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteHostFile(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in a directory, sorted, joined by blanks (to compare whole listings).
inline std::string Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// Runs the current directory inside dir for the life of the guard.
struct CurrentDirectoryGuard {
  std::string saved;
  explicit CurrentDirectoryGuard(const std::string& dir) : saved(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectoryGuard() { std::filesystem::current_path(saved); }
};

}  // namespace dos_test
