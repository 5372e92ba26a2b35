// Whole files on the host, read and written as they are, to prepare and
// check fixtures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace support {

using Bytes = std::vector<uint8_t>;

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the file anew, making the directories it stands in.
inline void WriteFile(const std::filesystem::path& path, std::string_view contents) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  const std::string text = ReadFile(path);
  return Bytes(text.begin(), text.end());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Relative path -> bytes of every plain file below a root.
using FileTree = std::map<std::string, std::string>;

// The path of an entry that an iterator of root's directories found,
// relative to root: its front taken off, where std::filesystem::relative
// would resolve both paths through the file system each time.
inline std::string RelativeTo(const std::filesystem::path& root, const std::filesystem::path& entry) {
  const std::string front = (root / "").string();
  const std::string path = entry.string();
  if (path.size() > front.size() && path.starts_with(front)) return path.substr(front.size());
  return std::filesystem::relative(entry, root).string();
}

inline FileTree ReadTree(const std::filesystem::path& root) {
  FileTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) tree[RelativeTo(root, entry.path())] = ReadFile(entry.path());
  }
  return tree;
}

// The record a processing run keeps on the board for finishing and undoing
// it: the journal (and its temporary name) and the DORVANE.UND directories.
inline bool IsRunRecord(const std::string& relativePath) {
  const std::filesystem::path path(relativePath);
  const std::string name = path.filename().string();
  if (name == "DORVANE.JNL" || name == "DORVANE.JN$") return true;
  for (const auto& part : path.parent_path())
    if (part == "DORVANE.UND") return true;
  return false;
}

inline FileTree WithoutRunRecord(FileTree tree) {
  std::erase_if(tree, [](const auto& entry) { return IsRunRecord(entry.first); });
  return tree;
}

inline FileTree WithoutJournal(FileTree tree) {
  tree.erase("DORVANE.JNL");
  for (auto it = tree.begin(); it != tree.end();)
    it = std::filesystem::path(it->first).filename() == "DORVANE.JNL" ? tree.erase(it) : std::next(it);
  return tree;
}

// Names in a directory, sorted, joined by blanks (to compare whole listings).
inline std::string Listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace support
