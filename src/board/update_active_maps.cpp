#include <optional>
#include <string>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/run_time_error.h"

namespace board {

namespace makewild = conferences::makewild;
namespace nodeinfo = conferences::nodeinfo;

static void ShowActive(conferences::RunState& state, const conferences::ConfNode& node) {
  ShowProgress(state.screen, "Setting ACTIVE Conferences!", "Conf: " + node.Name.Str());
}

void UpdateMakeWild(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating MAKEWILD.DAT ");
  if (window == nullptr) return;
  const std::string& directory = state.settings.WildcatDir;
  std::optional<dos::File> file = dos::OpenRecordFile(state.dos, directory + "makewild.dat");
  if (!file) dos::FatalError("Error opening: " + directory + "MAKEWILD.DAT");

  conferences::MakeWildRecord record;
  dos::ReadExact(*file, record.bytes.data(), record.bytes.size());
  uint16_t count = 0;
  const ConfBitMap active = RemapConfBitMap(
      state.confList, LoadConfBitMap(&record.bytes[makewild::kActiveMap]),
      [&](const conferences::ConfNode& node) { ShowActive(state, node); }, &count);
  StoreConfBitMap(active, &record.bytes[makewild::kActiveMap]);
  conferences::PutU16(&record.bytes[makewild::kConfCount], count);
  state.ConfCount = count;

  dos::Seek(*file, 0);
  dos::Write(*file, record.bytes.data(), record.bytes.size());
  CloseInPlace(state.dos, *file);
  state.makeWildRecord = record;
  screen::CloseStatusWindow(state.screen, window);
}

void UpdateNodeInfo(conferences::RunState& state) {
  const std::string directory = conferences::NodeDir(state.makeWildRecord);
  std::optional<dos::File> file = dos::OpenRecordFile(state.dos, directory + "NODEINFO.DAT");
  if (!file) dos::FatalError("Error opening: " + directory + "NODEINFO.DAT");
  screen::Window* window = conferences::ProcessingWindow(state, " Updating NODEINFO.DAT ");
  if (window == nullptr) return;

  std::array<uint8_t, nodeinfo::kRecordSize> record;
  dos::ReadExact(*file, record.data(), record.size());
  const ConfBitMap active =
      RemapConfBitMap(state.confList, LoadConfBitMap(&record[nodeinfo::kActiveMap]),
                      [&](const conferences::ConfNode& node) { ShowActive(state, node); });
  StoreConfBitMap(active, &record[nodeinfo::kActiveMap]);

  dos::Seek(*file, 0);
  dos::Write(*file, record.data(), record.size());
  CloseInPlace(state.dos, *file);
  state.nodeInfoRecord = record;
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
