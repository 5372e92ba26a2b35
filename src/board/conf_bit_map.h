// The conference bit map: 126 bytes, bit n in byte n div 8 with value
// 1 shl (n mod 8). Conference 999 is byte 124, value 0x80.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "conferences/conf_list.h"

namespace board {

constexpr std::size_t kConfBitMapSize = 126;
using ConfBitMap = std::array<uint8_t, kConfBitMapSize>;

bool TestConfBit(const ConfBitMap& map, uint16_t n);
void SetConfBit(ConfBitMap& map, uint16_t n);

ConfBitMap LoadConfBitMap(const uint8_t* bytes);
void StoreConfBitMap(const ConfBitMap& map, uint8_t* bytes);

// Carries set bits to the new numbering; progress runs for every bit
// carried over. count receives the number of conferences not Deleted.
ConfBitMap RemapConfBitMap(const conferences::ConfList& list, const ConfBitMap& oldMap,
                           const std::function<void(const conferences::ConfNode&)>& progress,
                           uint16_t* count = nullptr);

}  // namespace board
