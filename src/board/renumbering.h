// The NewNumber rule worked out once per step, for the steps that remap
// many records: walking the ConfList for every record would cost users x
// conferences node visits for the same answer.
#pragma once

#include <cstdint>
#include <vector>

#include "conferences/conf_list.h"

namespace board {

struct Renumbering {
  // One entry per conference not Deleted, in list order: entry i is the
  // conference whose NewNumber is i.
  struct Entry {
    uint16_t OldNumber;
    bool Cleared;
    const conferences::ConfNode* Node;
  };
  std::vector<Entry> Entries;
  // Indexed by old number: the NewNumber of the first conference bearing
  // it that is neither Deleted nor Cleared, or -1 (FindNewNumber's answer).
  std::vector<int32_t> LiveNewNumber;
  // When no old number is borne by two conferences, the carried bits move
  // as runs of consecutive old bits to consecutive new bits (bits of
  // Deleted and absent numbers belong to no run), cut where they reach the
  // end of a 64-bit word of the new map: the bits of (word FromWord and the
  // next, shifted down by FromShift), masked, go to word ToWord shifted up
  // by ToShift. The new map is then masked with KeptBits, which has the
  // new bits of the Cleared conferences off.
  bool NumbersUnique = true;
  struct BitChunk {
    uint8_t FromWord, FromShift, ToWord, ToShift;
    uint64_t Mask;
  };
  std::vector<BitChunk> BitChunks;
  std::vector<uint64_t> KeptBits;  // a word for each 64 bits of the map
};

Renumbering MakeRenumbering(const conferences::ConfList& list);

// FindNewNumber through the table.
inline int32_t LiveNewNumber(const Renumbering& renumbering, uint16_t oldNumber) {
  return oldNumber < renumbering.LiveNewNumber.size() ? renumbering.LiveNewNumber[oldNumber] : -1;
}

}  // namespace board
