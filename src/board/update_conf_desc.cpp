#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/keep.h"
#include "dos/replace_file.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "screen/windows.h"

namespace board {

namespace confdesc = conferences::confdesc;

void UpdateConfDesc(conferences::RunState& state) {
  const std::string& directory = state.settings.WildcatDir;
  if (dos::ReplacedByCutRun(state.dos, directory + "CONFDESC.DAT", directory + "CONFDESC.$$$")) {
    // Finishing a cut run that has put the new file in place already.
    state.DeletionsMade = false;
    for (const conferences::ConfNode& node : state.confList) state.DeletionsMade = state.DeletionsMade || node.Deleted;
    return;
  }
  dos::OpenResult old = dos::OpenRecordFile(state.dos, directory + "CONFDESC.DAT");
  if (!old) dos::FatalOpenError(directory + "CONFDESC.DAT", old.failure);
  dos::OpenResult fresh = dos::CreateFile(state.dos, directory + "CONFDESC.$$$", old->hostPath);
  if (!fresh) {
    dos::Close(*old);
    dos::FatalOpenError(directory + "CONFDESC.$$$", fresh.failure);
  }
  screen::Window* window = conferences::ProcessingWindow(state, screen::kStatusHeader);
  if (window == nullptr) return;

  state.DeletionsMade = false;
  RecordWriter writer = MakeRecordWriter(*fresh);
  RecordReader reader = MakeRecordReader(*old);
  std::array<uint8_t, confdesc::kRecordSize> record;
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : state.confList) {
    if (node.Deleted) {
      state.DeletionsMade = true;
      continue;
    }
    // The definition of a conference is the record at its old number.
    ReadRecordAt(reader, static_cast<uint64_t>(node.Number) * confdesc::kRecordSize, record.data(), record.size());
    conferences::PutU16(&record[confdesc::kNumber], counter);
    if (node.Cleared) {
      const std::string_view cleared = conferences::kClearedName;
      record[confdesc::kName] = static_cast<uint8_t>(cleared.size());
      std::memcpy(&record[confdesc::kName + 1], cleared.data(), cleared.size());
    }
    std::memcpy(AppendRecord(writer, record.size()), record.data(), record.size());
    dos::PascalText<confdesc::kNameLength> name;
    name.FromField(&record[confdesc::kName]);
    ShowProgress(state.screen, "Rewriting CONFDESC.DAT file!", "Conf: " + name.Str());
    ++counter;
  }
  FlushRecords(writer);
  dos::Close(*old);
  dos::Close(*fresh);
  dos::BackupAndReplace(state.dos, directory + "CONFDESC.DAT", directory + "CONFDESC.DVN",
                        directory + "CONFDESC.$$$");
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
