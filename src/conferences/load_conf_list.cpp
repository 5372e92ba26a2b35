#include "conferences/load_conf_list.h"

#include <array>
#include <optional>

#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "screen/windows.h"

namespace conferences {

namespace {

// The user records hold at most this many conference entries.
constexpr std::size_t kMaxConferences = 1000;

void ShowRefusal(screen::Screen& screen, std::string_view message) {
  screen::ShowErrorNotice(screen, screen::kErrorBox, {message, "Dorvane cannot renumber it; nothing was changed."});
}

bool NumbersAreRecordPositions(const ConfList& list) {
  std::size_t position = 0;
  for (const ConfNode& node : list) {
    if (node.Number != position) return false;
    ++position;
  }
  return true;
}

}  // namespace

void LoadConfList(RunState& state) {
  screen::Window* window =
      screen::StatusWindow(state.Screen, screen::kReadingBox, screen::kStatusStyle, " Reading Data ");
  if (window == nullptr) return;
  screen::WriteCentred(state.Screen, "Accessing conference definitions.", 2, screen::kStatusText);

  const std::string path = state.Settings.WildcatDir + "CONFDESC.DAT";
  dos::OpenResult file = dos::OpenRecordFile(state.Dos, path);
  if (!file) dos::FatalOpenError(path, file.Failure);

  state.Board.ConfList.clear();
  std::array<uint8_t, confdesc::kRecordSize> record{};
  const uint64_t size = dos::Size(*file);
  // A partial last record fails its read: the run-time error for a failed read.
  while (dos::Position(*file) < size) {
    dos::ReadExact(*file, record.data(), record.size());
    state.Board.ConfList.push_back(NodeFromRecord(record.data()));
  }
  dos::Close(*file);
  screen::CloseStatusWindow(state.Screen, window);
}

bool ConfListUsable(RunState& state) {
  if (state.Board.ConfCount > kMaxConferences || state.Board.ConfList.size() > kMaxConferences) {
    ShowRefusal(state.Screen, "This board has more than 1000 conferences.");
    return false;
  }
  if (!NumbersAreRecordPositions(state.Board.ConfList)) {
    ShowRefusal(state.Screen, "CONFDESC.DAT numbers do not match their records.");
    return false;
  }
  return true;
}

}  // namespace conferences
