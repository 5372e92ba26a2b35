// The working model of the board's conferences: the ConfList in the edited
// order, the TagTable, and the NewNumber rule every updater applies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "conferences/layouts.h"
#include "dos/text_rules.h"

namespace conferences {

struct ConfNode {
  dos::PascalText<confdesc::kNameLength> Name;
  dos::PascalText<kPathLength> MsgPath;
  uint16_t Number = 0;  // old number, as stored in its record
  bool Tagged = false;
  bool Deleted = false;
  bool Cleared = false;
};

// Doubly linked; the nodes live in the program's memory pool until it ends.
// Moving a conference is std::list::splice.
using ConfList = std::pmr::list<ConfNode>;
using ConfIterator = ConfList::iterator;

// Slots 1 to 99 are slot[0] to slot[98]; the occupied ones are 1..count.
struct TagTable {
  std::array<ConfIterator, 99> Slot{};
  std::size_t Count = 0;
};

void ClearTagTable(TagTable& table);
// Slot (1-based) holding the node, or 0.
std::size_t TagSlotOf(const TagTable& table, const ConfNode* node);

// The node at position (from 1); the caller guarantees the list is that long.
ConfIterator NodeAt(ConfList& list, uint16_t position);

// NewNumber of a live (not Deleted, not Cleared) conference bearing that old
// number, the first in list order; nullopt when none.
std::optional<uint16_t> FindNewNumber(const ConfList& list, uint16_t oldNumber);

// The same answer for every old number, worked out once for the steps that
// look one up for each line or record: -1 where there is none.
struct NewNumberTable {
  std::vector<int32_t> ByOldNumber;
};
NewNumberTable MakeNewNumberTable(const ConfList& list);
inline std::optional<uint16_t> FindNewNumber(const NewNumberTable& table, uint16_t oldNumber) {
  if (oldNumber >= table.ByOldNumber.size() || table.ByOldNumber[oldNumber] < 0) return std::nullopt;
  return static_cast<uint16_t>(table.ByOldNumber[oldNumber]);
}

// The node's fields from one CONFDESC.DAT record.
ConfNode NodeFromRecord(const uint8_t* record);

// The ClearedName written for cleared conferences.
inline constexpr const char* kClearedName = "Cleared by Dorvane v3.0!";

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace conferences
