#include "board/renumbering.h"

namespace board {

Renumbering MakeRenumbering(const conferences::ConfList& list) {
  Renumbering renumbering;
  std::size_t highest = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Deleted) continue;
    renumbering.entries.push_back({node.Number, node.Cleared, &node});
    if (node.Number + std::size_t{1} > highest) highest = node.Number + std::size_t{1};
  }
  renumbering.liveNewNumber.assign(highest, -1);
  for (std::size_t i = 0; i < renumbering.entries.size(); ++i) {
    const Renumbering::Entry& entry = renumbering.entries[i];
    if (!entry.cleared && renumbering.liveNewNumber[entry.oldNumber] < 0)
      renumbering.liveNewNumber[entry.oldNumber] = static_cast<int32_t>(i);
  }
  return renumbering;
}

}  // namespace board
