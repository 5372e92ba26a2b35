#include "board/renumbering.h"

#include <algorithm>

#include "conferences/layouts.h"

namespace board {

Renumbering MakeRenumbering(const conferences::ConfList& list) {
  Renumbering renumbering;
  std::size_t highest = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Deleted) continue;
    renumbering.Entries.push_back({node.Number, node.Cleared, &node});
    if (node.Number + std::size_t{1} > highest) highest = node.Number + std::size_t{1};
  }
  renumbering.LiveNewNumber = conferences::MakeNewNumberTable(list).ByOldNumber;
  std::vector<bool> seen(highest, false);
  renumbering.KeptBits.assign((conferences::kConfBitMapBits + 63) / 64, 0);
  // Old bits from..from+length-1 become new bits to..to+length-1.
  struct BitRun {
    uint16_t From, To, Length;
  };
  std::vector<BitRun> runs;
  for (std::size_t i = 0; i < renumbering.Entries.size(); ++i) {
    const Renumbering::Entry& entry = renumbering.Entries[i];
    if (seen[entry.OldNumber]) renumbering.NumbersUnique = false;
    seen[entry.OldNumber] = true;
    if (entry.OldNumber >= conferences::kConfBitMapBits || i >= conferences::kConfBitMapBits) continue;
    const uint16_t to = static_cast<uint16_t>(i);
    // A Cleared conference's bit rides along in its run and is masked off
    // after: a run is not cut at each of them.
    if (!entry.Cleared) renumbering.KeptBits[i / 64] |= uint64_t{1} << (i % 64);
    if (!runs.empty() && runs.back().From + runs.back().Length == entry.OldNumber &&
        runs.back().To + runs.back().Length == to)
      ++runs.back().Length;
    else
      runs.push_back({entry.OldNumber, to, 1});
  }
  for (const BitRun& run : runs) {
    const std::size_t end = std::size_t{run.To} + run.Length;
    for (std::size_t bit = run.To; bit < end;) {
      const std::size_t offset = bit % 64;
      const std::size_t n = std::min<std::size_t>(64 - offset, end - bit);
      const std::size_t source = run.From + (bit - run.To);
      renumbering.BitChunks.push_back({static_cast<uint8_t>(source / 64), static_cast<uint8_t>(source % 64),
                                       static_cast<uint8_t>(bit / 64), static_cast<uint8_t>(offset),
                                       n < 64 ? (uint64_t{1} << n) - 1 : ~uint64_t{0}});
      bit += n;
    }
  }
  return renumbering;
}

}  // namespace board
