#include <optional>
#include <string>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "conferences/layouts.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"

namespace board {

namespace seclevel = conferences::seclevel;

void UpdateSecLevels(conferences::RunState& state) {
  const std::string& directory = state.settings.WildcatDir;
  const bool replaced = ReplacedAlready(state.dos, directory + "SECLEVEL.DAT");
  dos::OpenResult file = dos::OpenRecordFile(state.dos, directory + "SECLEVEL.DAT");
  if (!file) dos::FatalOpenError(directory + "SECLEVEL.DAT", file.failure);
  screen::Window* window = conferences::ProcessingWindow(state, " Updating SECURITY.DAT ");
  if (window == nullptr) return;
  if (replaced) {
    dos::Close(*file);
    screen::CloseStatusWindow(state.screen, window);
    return;
  }
  std::optional<dos::File> replacement = CreateReplacement(state.dos, *file);

  const Renumbering renumbering = MakeRenumbering(state.confList);
  // Every whole level is remapped; a trailing part-record is left as it is.
  RewriteRecordsInPlace(*file, 0, seclevel::kRecordSize, [&](uint8_t* record) {
    dos::PascalText<seclevel::kNameLength> level;
    level.FromField(&record[seclevel::kName]);
    const std::string levelText = "Security Level: " + level.Str();
    ItemProgress progress{.what = levelText};
    const ConfBitMap oldMap = LoadConfBitMap(&record[seclevel::kMap]);
    const ConfBitMap newMap = RemapConfBitMap(renumbering, oldMap, [&](const conferences::ConfNode& node) {
      progress.Show(state.screen, "Conf: " + node.Name.Str());
    });
    if (newMap == oldMap) return false;
    StoreConfBitMap(newMap, &record[seclevel::kMap]);
    return true;
  }, replacement ? &*replacement : nullptr);
  FinishRewrite(state.dos, *file, replacement);
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
