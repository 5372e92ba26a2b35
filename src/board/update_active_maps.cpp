#include <string>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/updaters.h"

namespace board {

namespace makewild = conferences::makewild;
namespace nodeinfo = conferences::nodeinfo;

namespace {

// A line for each conference whose bit is carried over, under one heading.
struct ActiveProgress {
  ItemProgress Progress{.What = "Setting ACTIVE Conferences!"};
  std::string Which;

  void Show(screen::Screen& screen, const conferences::ConfNode& node) {
    Which.assign("Conf: ");
    Which += node.Name.View();
    Progress.Show(screen, Which);
  }
};

}  // namespace

uint16_t RemapMakeWild(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen) {
  uint16_t count = 0;
  ActiveProgress progress;
  const ConfBitMap active = RemapConfBitMap(
      list, LoadConfBitMap(&record[makewild::kActiveMap]),
      [&](const conferences::ConfNode& node) { progress.Show(screen, node); }, &count);
  StoreConfBitMap(active, &record[makewild::kActiveMap]);
  conferences::PutU16(&record[makewild::kConfCount], count);
  return count;
}

void RemapNodeInfo(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen) {
  ActiveProgress progress;
  const ConfBitMap active = RemapConfBitMap(list, LoadConfBitMap(&record[nodeinfo::kActiveMap]),
                                            [&](const conferences::ConfNode& node) { progress.Show(screen, node); });
  StoreConfBitMap(active, &record[nodeinfo::kActiveMap]);
}

}  // namespace board
