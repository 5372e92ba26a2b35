// The conference bit map (its layout in conferences/layouts.h) and its
// remapping to the new numbering.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/renumbering.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"

namespace board {

using conferences::kConfBitMapSize;
using ConfBitMap = std::array<uint8_t, kConfBitMapSize>;

// Numbers past the map (kConfBitMapBits and up) have no bit: never set,
// not settable.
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
// The map stored at bytes remapped where it stands (with no progress), with
// no copy of it made on the way when the bits can move as runs.
void RemapConfBitMapAt(const Renumbering& renumbering, uint8_t* bytes);

}  // namespace board
