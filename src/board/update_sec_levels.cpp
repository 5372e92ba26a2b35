#include <string>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/updaters.h"
#include "conferences/layouts.h"

namespace board {

namespace seclevel = conferences::seclevel;

bool RemapSecLevel(uint8_t* record, const Renumbering& renumbering, screen::Screen& screen) {
  dos::PascalText<seclevel::kNameLength> level;
  level.FromField(&record[seclevel::kName]);
  const std::string levelText = "Security Level: " + level.Str();
  ItemProgress progress{.What = levelText};
  std::string which;
  const ConfBitMap oldMap = LoadConfBitMap(&record[seclevel::kMap]);
  const ConfBitMap newMap = RemapConfBitMap(renumbering, oldMap, [&](const conferences::ConfNode& node) {
    which.assign("Conf: ");
    which += node.Name.View();
    progress.Show(screen, which);
  });
  if (newMap == oldMap) return false;
  StoreConfBitMap(newMap, &record[seclevel::kMap]);
  return true;
}

}  // namespace board
