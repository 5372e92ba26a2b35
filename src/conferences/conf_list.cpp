#include "conferences/conf_list.h"

#include <iterator>

namespace conferences {

void ClearTagTable(TagTable& table) {
  table.slot.fill(ConfIterator{});
  table.count = 0;
}

std::size_t TagSlotOf(const TagTable& table, const ConfNode* node) {
  for (std::size_t i = 0; i < table.count; ++i) {
    if (&*table.slot[i] == node) return i + 1;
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
      if (node.Number >= table.byOldNumber.size()) table.byOldNumber.resize(node.Number + std::size_t{1}, -1);
      if (table.byOldNumber[node.Number] < 0) table.byOldNumber[node.Number] = count;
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
