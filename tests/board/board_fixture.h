// A sample board in a fresh temporary directory, a run's state pointing at
// it on the headless screen, edits on its ConfList, and the reference rules the
// tests compute their expectations with (plain walks, record by record).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/conf_bit_map.h"
#include "board/updaters.h"
#include "board_builder/board_builder.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "headless_screen/headless.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"

namespace board_test {

namespace fs = std::filesystem;
using support::Bytes;
using support::FatalMessageOf;
using support::ReadBytes;
using support::ReadFile;
using support::RunTimeCodeOf;
using support::TempDir;
using support::WriteBytes;

// What the backend was asked to show inside the status window at 22,9 to
// 58,15: its title row and interior rows 2 and 4, one frame per change.
struct RecordingBackend : screen::HeadlessBackend {
  struct Frame {
    std::string title, row2, row4;
    bool operator==(const Frame&) const = default;
  };
  std::vector<Frame> frames;

  static std::string Inside(const screen::CellBuffer& cells, int row) {
    std::string text;
    for (int x = 23; x <= 57; ++x) text += static_cast<char>(cells[row - 1][x - 1].Ch);
    const std::size_t first = text.find_first_not_of(" \xC4\xCD");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \xC4\xCD") - first + 1);
  }
  void Present(const screen::CellBuffer& cells, bool cursorVisible, int cursorX, int cursorY, bool force) override {
    HeadlessBackend::Present(cells, cursorVisible, cursorX, cursorY, force);
    Frame frame{Inside(cells, 9), Inside(cells, 11), Inside(cells, 13)};
    if (frames.empty() || !(frames.back() == frame)) frames.push_back(frame);
  }
  bool Showed(const std::string& row2, const std::string& row4) const {
    for (const Frame& frame : frames)
      if (frame.row2 == row2 && frame.row4 == row4) return true;
    return false;
  }
  bool ShowedTitle(const std::string& title) const {
    for (const Frame& frame : frames)
      if (frame.title == title) return true;
    return false;
  }
};

// The board, and the state (support::RunParts, or the shell's RunState) as
// the run has it when the updaters begin.
template <typename State>
struct BoardOn {
  TempDir dir;
  builder::BoardOptions options;
  RecordingBackend backend;
  State state;

  explicit BoardOn(const builder::BoardOptions& boardOptions) : options(boardOptions) {
    builder::BuildBoard(dir.path, options);
    state.Dos.Durable = false;
    if (options.DosPaths) {
      state.Dos.Drives[options.Drive] = dir.path;
      state.Settings.WildcatDir = std::string(1, options.Drive) + ":\\WC\\";
    } else {
      state.Settings.WildcatDir = builder::WildcatHostDir(dir.path);
    }
    state.Settings.WILDCAT = true;
    screen::InitScreen(state.Screen, backend, state.Pool);
    Bytes makeWild = ReadBytes(WildcatFile("MAKEWILD.DAT"));
    std::copy(makeWild.begin(), makeWild.begin() + conferences::makewild::kRecordSize,
              state.Board.MakeWildRecord.Bytes.begin());
    state.Board.ConfCount = state.Board.InitialConfCount = static_cast<uint16_t>(options.Conferences);
    Bytes confDesc = ReadBytes(WildcatFile("CONFDESC.DAT"));
    for (std::size_t at = 0; at + conferences::confdesc::kRecordSize <= confDesc.size(); at += conferences::confdesc::kRecordSize)
      state.Board.ConfList.push_back(conferences::NodeFromRecord(&confDesc[at]));
    state.Processing = true;
  }

  fs::path WildcatFile(const std::string& name) const { return builder::WildcatHostDir(dir.path) + name; }
  fs::path UserFile(const std::string& name) const { return builder::UserHostDir(dir.path) + name; }
  fs::path NodeFile(const std::string& name) const {
    return builder::NodeHostDir(dir.path, options) + name;
  }
  fs::path MessageFile(int conference, const std::string& name) const {
    return builder::MessageHostDir(dir.path, options, conference) + name;
  }

  conferences::ConfIterator Find(uint16_t number) {
    for (auto it = state.Board.ConfList.begin(); it != state.Board.ConfList.end(); ++it)
      if (it->Number == number) return it;
    throw std::runtime_error("no conference " + std::to_string(number));
  }
  // The editor's Alt-I for one conference: in front of another, or at the end.
  void MoveBefore(uint16_t number, std::optional<uint16_t> before) {
    auto moved = Find(number);
    state.Board.ConfList.splice(before ? Find(*before) : state.Board.ConfList.end(), state.Board.ConfList, moved);
  }
  void Delete(uint16_t number) { Find(number)->Deleted = true; }
  void Clear(uint16_t number) { Find(number)->Cleared = true; }
  // ConfCount and DeletionsMade as the earlier steps leave them.
  void AsAfterEarlierSteps() {
    state.Board.ConfCount = 0;
    state.Board.DeletionsMade = false;
    for (const auto& node : state.Board.ConfList) {
      if (node.Deleted) state.Board.DeletionsMade = true;
      else ++state.Board.ConfCount;
    }
  }
};

using Board = BoardOn<support::RunParts>;

// The reference numbering: by old number, the new number of a conference
// that keeps its place (cleared ones too), and whether it is live.
struct Reference {
  std::vector<int> newOf;  // -1: deleted or absent
  std::vector<bool> live;  // neither deleted nor cleared
  std::vector<int> oldAt;  // old number of new number i
};

inline Reference ReferenceNumbering(const conferences::ConfList& list, int highest = 1100) {
  Reference reference{std::vector<int>(highest, -1), std::vector<bool>(highest, false), {}};
  int counter = 0;
  for (const auto& node : list) {
    if (node.Deleted) continue;
    reference.newOf[node.Number] = counter;
    reference.live[node.Number] = !node.Cleared;
    reference.oldAt.push_back(node.Number);
    ++counter;
  }
  return reference;
}

inline bool Bit(const uint8_t* map, int n) { return (map[n / 8] >> (n % 8)) & 1; }

// Bits carried to the new numbering: live conferences keep theirs.
inline Bytes ReferenceMap(const Reference& reference, const uint8_t* oldMap) {
  Bytes map(board::kConfBitMapSize, 0);
  for (int n = 0; n < static_cast<int>(reference.newOf.size()) && n < 1008; ++n)
    if (Bit(oldMap, n) && reference.live[n]) map[reference.newOf[n] / 8] |= static_cast<uint8_t>(1 << (reference.newOf[n] % 8));
  return map;
}

inline uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace board_test
