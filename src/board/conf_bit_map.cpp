#include "board/conf_bit_map.h"

#include <algorithm>
#include <bit>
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

// The map as little-endian 64-bit words, with a zero word behind it so that
// 64 bits can be taken at any bit position.
constexpr std::size_t kMapWords = (kConfBitMapSize + 7) / 8;
using MapWords = std::array<uint64_t, kMapWords + 1>;

// On a little-endian host the words are the map's bytes as they stand.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

static MapWords LoadWords(const uint8_t* map) {
  MapWords words{};
  if constexpr (kLittleEndian) {
    std::memcpy(words.data(), map, kConfBitMapSize);
  } else {
    std::array<uint8_t, kMapWords * 8> bytes{};
    std::memcpy(bytes.data(), map, kConfBitMapSize);
    for (std::size_t w = 0; w < kMapWords; ++w) {
      uint64_t value = 0;
      for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[w * 8 + static_cast<std::size_t>(i)];
      words[w] = value;
    }
  }
  return words;
}

static void StoreWords(const MapWords& words, uint8_t* map) {
  if constexpr (kLittleEndian) {
    std::memcpy(map, words.data(), kConfBitMapSize);
  } else {
    std::array<uint8_t, kMapWords * 8> bytes;
    for (std::size_t w = 0; w < kMapWords; ++w)
      for (std::size_t i = 0; i < 8; ++i) bytes[w * 8 + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    std::memcpy(map, bytes.data(), kConfBitMapSize);
  }
}

// Each old number has at most one new place (NumbersUnique): the bits move
// as runs, up to a word of them at a time.
static MapWords RemapWords(const Renumbering& renumbering, const MapWords& from) {
  MapWords to{};
  for (const Renumbering::BitChunk& chunk : renumbering.BitChunks) {
    uint64_t bits = from[chunk.FromWord] >> chunk.FromShift;
    if (chunk.FromShift != 0) bits |= from[chunk.FromWord + 1u] << (64 - chunk.FromShift);
    to[chunk.ToWord] |= (bits & chunk.Mask) << chunk.ToShift;
  }
  for (std::size_t word = 0; word < kMapWords; ++word) to[word] &= renumbering.KeptBits[word];
  return to;
}

ConfBitMap RemapConfBitMap(const Renumbering& renumbering, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress) {
  ConfBitMap newMap{};
  if (!progress && renumbering.NumbersUnique) {
    StoreWords(RemapWords(renumbering, LoadWords(oldMap.data())), newMap.data());
    return newMap;
  }
  for (std::size_t i = 0; i < renumbering.Entries.size(); ++i) {
    const Renumbering::Entry& entry = renumbering.Entries[i];
    if (entry.Cleared || !TestConfBit(oldMap, entry.OldNumber)) continue;
    if (progress) progress(*entry.Node);
    SetConfBit(newMap, static_cast<uint16_t>(i));
  }
  return newMap;
}

void RemapConfBitMapAt(const Renumbering& renumbering, uint8_t* bytes) {
  if (renumbering.NumbersUnique)
    StoreWords(RemapWords(renumbering, LoadWords(bytes)), bytes);
  else
    StoreConfBitMap(RemapConfBitMap(renumbering, LoadConfBitMap(bytes), nullptr), bytes);
}

}  // namespace board
