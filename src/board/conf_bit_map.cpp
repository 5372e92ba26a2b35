#include "board/conf_bit_map.h"

#include <cstring>

namespace board {

bool TestConfBit(const ConfBitMap& map, uint16_t n) {
  if (n / 8u >= kConfBitMapSize) return false;
  return (map[n / 8u] & (1u << (n % 8u))) != 0;
}

void SetConfBit(ConfBitMap& map, uint16_t n) {
  if (n / 8u >= kConfBitMapSize) return;
  map[n / 8u] = static_cast<uint8_t>(map[n / 8u] | (1u << (n % 8u)));
}

ConfBitMap LoadConfBitMap(const uint8_t* bytes) {
  ConfBitMap map;
  std::memcpy(map.data(), bytes, kConfBitMapSize);
  return map;
}

void StoreConfBitMap(const ConfBitMap& map, uint8_t* bytes) { std::memcpy(bytes, map.data(), kConfBitMapSize); }

ConfBitMap RemapConfBitMap(const conferences::ConfList& list, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress, uint16_t* count) {
  ConfBitMap newMap{};
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Deleted) continue;
    if (TestConfBit(oldMap, node.Number) && !node.Cleared) {
      if (progress) progress(node);
      SetConfBit(newMap, counter);
    }
    ++counter;
  }
  if (count != nullptr) *count = counter;
  return newMap;
}

ConfBitMap RemapConfBitMap(const Renumbering& renumbering, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress) {
  ConfBitMap newMap{};
  for (std::size_t i = 0; i < renumbering.entries.size(); ++i) {
    const Renumbering::Entry& entry = renumbering.entries[i];
    if (entry.cleared || !TestConfBit(oldMap, entry.oldNumber)) continue;
    if (progress) progress(*entry.node);
    SetConfBit(newMap, static_cast<uint16_t>(i));
  }
  return newMap;
}

}  // namespace board
