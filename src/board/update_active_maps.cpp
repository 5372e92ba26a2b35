#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/updaters.h"

namespace board {

namespace makewild = conferences::makewild;
namespace nodeinfo = conferences::nodeinfo;

static void ShowActive(screen::Screen& screen, const conferences::ConfNode& node) {
  ShowProgress(screen, "Setting ACTIVE Conferences!", "Conf: " + node.Name.Str());
}

uint16_t RemapMakeWild(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen) {
  uint16_t count = 0;
  const ConfBitMap active = RemapConfBitMap(
      list, LoadConfBitMap(&record[makewild::kActiveMap]),
      [&](const conferences::ConfNode& node) { ShowActive(screen, node); }, &count);
  StoreConfBitMap(active, &record[makewild::kActiveMap]);
  conferences::PutU16(&record[makewild::kConfCount], count);
  return count;
}

void RemapNodeInfo(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen) {
  const ConfBitMap active = RemapConfBitMap(list, LoadConfBitMap(&record[nodeinfo::kActiveMap]),
                                            [&](const conferences::ConfNode& node) { ShowActive(screen, node); });
  StoreConfBitMap(active, &record[nodeinfo::kActiveMap]);
}

}  // namespace board
