#include "conferences/conf_list.h"

#include <iterator>

namespace conferences {

void ClearTagTable(TagTable& table) {
  table.Slot.fill(ConfIterator{});
  table.Count = 0;
}

std::size_t TagSlotOf(const TagTable& table, const ConfNode* node) {
  for (std::size_t i = 0; i < table.Count; ++i) {
    if (&*table.Slot[i] == node) return i + 1;
  }
  return 0;
}

ConfIterator NodeAt(ConfList& list, uint16_t position) {
  return std::next(list.begin(), position == 0 ? 0 : position - 1);
}

std::optional<uint16_t> FindNewNumber(const ConfList& list, uint16_t oldNumber) {
  uint16_t count = 0;
  for (const ConfNode& node : list) {
    if (node.Deleted) continue;
    if (!node.Cleared && node.Number == oldNumber) return count;
    ++count;
  }
  return std::nullopt;
}

NewNumberTable MakeNewNumberTable(const ConfList& list) {
  NewNumberTable table;
  int32_t count = 0;
  for (const ConfNode& node : list) {
    if (node.Deleted) continue;
    if (!node.Cleared) {
      if (node.Number >= table.ByOldNumber.size()) table.ByOldNumber.resize(node.Number + std::size_t{1}, -1);
      if (table.ByOldNumber[node.Number] < 0) table.ByOldNumber[node.Number] = count;
    }
    ++count;
  }
  return table;
}

ConfNode NodeFromRecord(const uint8_t* record) {
  ConfNode node;
  node.Name.FromField(record + confdesc::kName);
  node.MsgPath.FromField(record + confdesc::kMsgPath);
  node.Number = GetU16(record + confdesc::kNumber);
  return node;
}

}  // namespace conferences
