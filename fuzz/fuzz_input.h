// What the fuzz targets share: splitting one input into files, an edit of
// the conference list drawn from bytes, and a scratch directory per process.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "conferences/conf_list.h"

namespace fuzz {

// Files in one input are separated by this line.
inline constexpr std::string_view kSeparator = "\n@@FILE@@\n";

inline std::vector<std::string> SplitFiles(const uint8_t* data, std::size_t size, std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> files;
  while (files.size() + 1 < count) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    files.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  files.emplace_back(rest);
  files.resize(count);
  return files;
}

inline std::string JoinFiles(const std::vector<std::string>& files) {
  std::string joined;
  for (std::size_t i = 0; i < files.size(); ++i) joined += (i == 0 ? "" : std::string(kSeparator)) + files[i];
  return joined;
}

// A fresh directory for this process, kept until it ends.
inline const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path kDirectory = [] {
    std::string pattern = "/tmp/dorvane-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::path made(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDirectory(), ignored);
    });
    return made;
  }();
  return kDirectory;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Applies an edit to the list, two bytes an operation: what (move to the
// front, move behind another, delete, clear) and which node.
inline void ApplyEdit(conferences::ConfList& list, std::string_view edit) {
  for (std::size_t i = 0; i + 1 < edit.size() && !list.empty(); i += 2) {
    const auto what = static_cast<uint8_t>(edit[i]);
    auto node = list.begin();
    std::advance(node, static_cast<uint8_t>(edit[i + 1]) % list.size());
    switch (what % 4) {
      case 0: list.splice(list.begin(), list, node); break;
      case 1: {
        auto before = list.begin();
        std::advance(before, (what / 4) % list.size());
        list.splice(before, list, node);
        break;
      }
      case 2: node->Deleted = !node->Deleted; break;
      case 3: node->Cleared = !node->Cleared; break;
    }
  }
  // A node is never both (the editor's toggles clear the other mark).
  for (conferences::ConfNode& node : list)
    if (node.Deleted) node.Cleared = false;
}

// A list of count conferences 0 .. count-1 for targets without a CONFDESC.DAT.
inline void MakeList(conferences::ConfList& list, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    conferences::ConfNode node;
    node.Number = static_cast<uint16_t>(n);
    node.Name.Assign("Conference " + std::to_string(n));
    list.push_back(node);
  }
}

// Stops the fuzzer on a broken promise of the code under test.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

}  // namespace fuzz
