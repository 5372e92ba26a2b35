#include "conferences/load_conf_list.h"

#include <array>
#include <optional>

#include "dos/required_file.h"
#include "dos/run_time_error.h"

namespace conferences {

namespace {

// The user records hold at most this many conference entries.
constexpr std::size_t kMaxConferences = 1000;

void ShowRefusal(screen::Screen& screen, std::string_view message, std::string_view detail) {
  screen::Window* window = screen::StatusWindow(screen, 11, 9, 69, 15, 0x4E, 0x4E, 0x4F, " Error! ");
  if (window == nullptr) return;
  screen::WriteCentred(screen, message, 2, 0x4E);
  screen::WriteCentred(screen, detail, 3, 0x4E);
  screen::WriteCentred(screen, "Press any key to continue..", 5, 0x4F);
  screen::WaitKey(screen);
  screen::CloseStatusWindow(screen, window);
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
  screen::Window* window = screen::StatusWindow(state.screen, 22, 10, 58, 14, 0x1F, 0x1F, 0x2F, " Reading Data ");
  if (window == nullptr) return;
  screen::WriteCentred(state.screen, "Accessing conference definitions.", 2, 0x1F);

  const std::string path = state.settings.WildcatDir + "CONFDESC.DAT";
  std::optional<dos::File> file = dos::OpenRecordFile(state.dos, path);
  if (!file) dos::FatalOpenError(path);

  state.confList.clear();
  std::array<uint8_t, confdesc::kRecordSize> record{};
  const uint64_t size = dos::Size(*file);
  // A partial last record fails its read: the run-time error for a failed read.
  while (dos::Position(*file) < size) {
    dos::ReadExact(*file, record.data(), record.size());
    state.confList.push_back(NodeFromRecord(record.data()));
  }
  dos::Close(*file);
  screen::CloseStatusWindow(state.screen, window);
}

bool ConfListUsable(RunState& state) {
  if (state.ConfCount > kMaxConferences || state.confList.size() > kMaxConferences) {
    ShowRefusal(state.screen, "This board has more than 1000 conferences.",
                "Dorvane cannot renumber it; nothing was changed.");
    return false;
  }
  if (!NumbersAreRecordPositions(state.confList)) {
    ShowRefusal(state.screen, "CONFDESC.DAT numbers do not match their records.",
                "Dorvane cannot renumber it; nothing was changed.");
    return false;
  }
  return true;
}

}  // namespace conferences
