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

void LoadConfList(dos::Dos& dos, screen::Screen& screen, const config::Settings& settings, BoardConferences& board) {
  screen::Window* window = screen::StatusWindow(screen, screen::kReadingBox, screen::kStatusStyle, " Reading Data ");
  if (window == nullptr) return;
  screen::WriteCentred(screen, "Accessing conference definitions.", 2, screen::kStatusText);

  const std::string path = settings.WildcatDir + "CONFDESC.DAT";
  dos::OpenResult file = dos::OpenRecordFile(dos, path);
  if (!file) dos::FatalOpenError(path, file.Failure);

  board.ConfList.clear();
  std::array<uint8_t, confdesc::kRecordSize> record{};
  const uint64_t size = dos::Size(*file);
  // A partial last record fails its read: the run-time error for a failed read.
  while (dos::Position(*file) < size) {
    dos::ReadExact(*file, record.data(), record.size());
    board.ConfList.push_back(NodeFromRecord(record.data()));
  }
  dos::Close(*file);
  screen::CloseStatusWindow(screen, window);
}

bool ConfListUsable(screen::Screen& screen, const BoardConferences& board) {
  if (board.ConfCount > kMaxConferences || board.ConfList.size() > kMaxConferences) {
    ShowRefusal(screen, "This board has more than 1000 conferences.");
    return false;
  }
  if (!NumbersAreRecordPositions(board.ConfList)) {
    ShowRefusal(screen, "CONFDESC.DAT numbers do not match their records.");
    return false;
  }
  return true;
}

}  // namespace conferences
