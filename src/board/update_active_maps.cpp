#include <optional>
#include <string>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"

namespace board {

namespace makewild = conferences::makewild;
namespace nodeinfo = conferences::nodeinfo;

// The first record written back over the old one, or with the rest of the
// file into its replacement.
static void WriteFirstRecord(dos::Dos& dos, dos::File& file, const uint8_t* record, std::size_t size) {
  std::optional<dos::File> replacement = CreateReplacement(dos, file);
  if (replacement) {
    dos::Write(*replacement, record, size);
    CopyRest(file, size, *replacement);
  } else {
    dos::Seek(file, 0);
    dos::Write(file, record, size);
  }
  FinishRewrite(dos, file, replacement);
}

static void ShowActive(conferences::RunState& state, const conferences::ConfNode& node) {
  ShowProgress(state.screen, "Setting ACTIVE Conferences!", "Conf: " + node.Name.Str());
}

void UpdateMakeWild(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating MAKEWILD.DAT ");
  if (window == nullptr) return;
  const std::string& directory = state.settings.WildcatDir;
  const bool replaced = ReplacedAlready(state.dos, directory + "makewild.dat");
  dos::OpenResult file = dos::OpenRecordFile(state.dos, directory + "makewild.dat");
  if (!file) dos::FatalOpenError(directory + "MAKEWILD.DAT", file.failure);

  conferences::MakeWildRecord record;
  dos::ReadExact(*file, record.bytes.data(), record.bytes.size());
  if (replaced) {
    // Finishing a cut run: the file holds the new record already.
    dos::Close(*file);
    state.ConfCount = conferences::GetU16(&record.bytes[makewild::kConfCount]);
    state.makeWildRecord = record;
    screen::CloseStatusWindow(state.screen, window);
    return;
  }
  uint16_t count = 0;
  const ConfBitMap active = RemapConfBitMap(
      state.confList, LoadConfBitMap(&record.bytes[makewild::kActiveMap]),
      [&](const conferences::ConfNode& node) { ShowActive(state, node); }, &count);
  StoreConfBitMap(active, &record.bytes[makewild::kActiveMap]);
  conferences::PutU16(&record.bytes[makewild::kConfCount], count);
  state.ConfCount = count;

  WriteFirstRecord(state.dos, *file, record.bytes.data(), record.bytes.size());
  state.makeWildRecord = record;
  screen::CloseStatusWindow(state.screen, window);
}

void UpdateNodeInfo(conferences::RunState& state) {
  const std::string directory = conferences::NodeDir(state.makeWildRecord);
  const bool replaced = ReplacedAlready(state.dos, directory + "NODEINFO.DAT");
  dos::OpenResult file = dos::OpenRecordFile(state.dos, directory + "NODEINFO.DAT");
  if (!file) dos::FatalOpenError(directory + "NODEINFO.DAT", file.failure);
  screen::Window* window = conferences::ProcessingWindow(state, " Updating NODEINFO.DAT ");
  if (window == nullptr) return;

  std::array<uint8_t, nodeinfo::kRecordSize> record;
  dos::ReadExact(*file, record.data(), record.size());
  if (replaced) {
    dos::Close(*file);
    state.nodeInfoRecord = record;
    screen::CloseStatusWindow(state.screen, window);
    return;
  }
  const ConfBitMap active =
      RemapConfBitMap(state.confList, LoadConfBitMap(&record[nodeinfo::kActiveMap]),
                      [&](const conferences::ConfNode& node) { ShowActive(state, node); });
  StoreConfBitMap(active, &record[nodeinfo::kActiveMap]);

  WriteFirstRecord(state.dos, *file, record.data(), record.size());
  state.nodeInfoRecord = record;
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
