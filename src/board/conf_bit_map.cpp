#include "board/conf_bit_map.h"

#include <algorithm>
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

// Eight bytes as a little-endian number, and back.
static uint64_t Load64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

static void Store64(uint8_t* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

ConfBitMap RemapConfBitMap(const Renumbering& renumbering, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress) {
  ConfBitMap newMap{};
  if (!progress && renumbering.numbersUnique) {
    // Each old number has at most one new place: the bits move as runs.
    std::array<uint8_t, kConfBitMapSize + 8> from{};
    std::array<uint8_t, kConfBitMapSize + 8> to{};
    std::memcpy(from.data(), oldMap.data(), kConfBitMapSize);
    for (const Renumbering::BitRun& run : renumbering.bitRuns) {
      for (std::size_t done = 0; done < run.length;) {
        const std::size_t n = std::min<std::size_t>(run.length - done, 56);
        const std::size_t source = run.from + done;
        const std::size_t target = run.to + done;
        const uint64_t bits = (Load64(&from[source / 8]) >> (source % 8)) & ((uint64_t{1} << n) - 1);
        Store64(&to[target / 8], Load64(&to[target / 8]) | (bits << (target % 8)));
        done += n;
      }
    }
    std::memcpy(newMap.data(), to.data(), kConfBitMapSize);
    return newMap;
  }
  for (std::size_t i = 0; i < renumbering.entries.size(); ++i) {
    const Renumbering::Entry& entry = renumbering.entries[i];
    if (entry.cleared || !TestConfBit(oldMap, entry.oldNumber)) continue;
    if (progress) progress(*entry.node);
    SetConfBit(newMap, static_cast<uint16_t>(i));
  }
  return newMap;
}

}  // namespace board
