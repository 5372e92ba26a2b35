// The conferences' part of a run on the photographing backend in a fresh
// current directory, with writers for small CONFDESC.DAT, MAKEWILD.DAT and
// NODEINFO.DAT files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_parts.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace conftest {

struct Conference {
  std::string name;
  std::string path;
  uint16_t number;
};

// One 600-byte record; nameLength and pathLength override the length bytes.
inline std::string ConfDescRecord(const Conference& c, int nameLength = -1, int pathLength = -1) {
  std::string record(conferences::confdesc::kRecordSize, '\x5A');
  record[conferences::confdesc::kName] = static_cast<char>(nameLength >= 0 ? nameLength : c.name.size());
  record.replace(conferences::confdesc::kName + 1, c.name.size(), c.name);
  record[conferences::confdesc::kMsgPath] = static_cast<char>(pathLength >= 0 ? pathLength : c.path.size());
  record.replace(conferences::confdesc::kMsgPath + 1, c.path.size(), c.path);
  record[conferences::confdesc::kNumber] = static_cast<char>(c.number & 0xFF);
  record[conferences::confdesc::kNumber + 1] = static_cast<char>(c.number >> 8);
  return record;
}

inline std::string PascalField(const std::string& text, std::size_t width) {
  std::string field(width, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

inline std::string MakeWildRecord(const std::string& userDir, const std::string& nodeDir, uint16_t confCount) {
  using namespace conferences::makewild;
  std::string record(kRecordSize, '\x11');
  record.replace(kUserDir, 68, PascalField(userDir, 68));
  record.replace(kNodeDir, 68, PascalField(nodeDir, 68));
  record[kConfCount] = static_cast<char>(confCount & 0xFF);
  record[kConfCount + 1] = static_cast<char>(confCount >> 8);
  return record;
}

class ConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<support::RunParts>();
    screen::InitScreen(state->Screen, backend, state->Pool);
    backend.screen = &state->Screen;
  }
  void TearDown() override {
    support::CloseLeftWindows(state->Screen);
    state.reset();
  }

  // Nodes straight into the list, named and numbered in order.
  void FillList(const std::vector<std::string>& names) {
    uint16_t number = 0;
    for (const std::string& name : names) {
      conferences::ConfNode node;
      node.Name.Assign(name);
      node.Number = number++;
      state->Board.ConfList.push_back(node);
    }
    state->Board.ConfCount = static_cast<uint16_t>(names.size());
  }

  std::string Names() const {
    std::string names;
    for (const conferences::ConfNode& node : state->Board.ConfList) names += node.Name.Str() + " ";
    if (!names.empty()) names.pop_back();
    return names;
  }

  void Write(const std::string& relative, const std::string& bytes) { support::WriteFile(directory / relative, bytes); }

  support::TempDir directory;
  support::CurrentDirectoryGuard inDirectory{directory.path};
  support::ScriptedBackend backend;
  std::unique_ptr<support::RunParts> state;
};

}  // namespace conftest
