// The conference bit map: 126 bytes, bit n in byte n div 8 with value
// 1 shl (n mod 8). Conference 999 is byte 124, value 0x80.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/renumbering.h"
#include "conferences/conf_list.h"

namespace board {

constexpr std::size_t kConfBitMapSize = 126;
using ConfBitMap = std::array<uint8_t, kConfBitMapSize>;

// Numbers past the map (1008 and up) have no bit: never set, not settable.
bool TestConfBit(const ConfBitMap& map, uint16_t n);
void SetConfBit(ConfBitMap& map, uint16_t n);

ConfBitMap LoadConfBitMap(const uint8_t* bytes);
void StoreConfBitMap(const ConfBitMap& map, uint8_t* bytes);

// Carries set bits to the new numbering; progress runs for every bit
// carried over. count receives the number of conferences not Deleted.
ConfBitMap RemapConfBitMap(const conferences::ConfList& list, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress,
                           uint16_t* count = nullptr);
// The same through a renumbering worked out beforehand.
ConfBitMap RemapConfBitMap(const Renumbering& renumbering, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress);

}  // namespace board
