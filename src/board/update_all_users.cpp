/*
 * Gives user records their new conference order as pieces that point into the record read, without
 * assembling a copy. The constructor works out once which byte ranges of the entry area are taken
 * and where zeros go; Shape replays that list for each record after remapping the fixed part in
 * place. The renumbering and the screen are held by reference and must outlive the object.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "board/conf_bit_map.h"
#include "board/updaters.h"
#include "conferences/layouts.h"

namespace board {

namespace allusers = conferences::allusers;

UserRemap::UserRemap(const Renumbering& renumbering, std::size_t inLength, std::size_t outLength,
                     screen::Screen& screen)
    : renumbering_(renumbering), inLength_(inLength), outLength_(outLength), screen_(screen) {
  // Both lengths must be at least kEntries, as the subtractions are unsigned; a part-entry at the
  // end is not counted.
  const std::size_t inEntries = (inLength - allusers::kEntries) / allusers::kEntrySize;
  const std::size_t outBytes = outLength - allusers::kEntries;
  const std::size_t outEntries = outBytes / allusers::kEntrySize;
  std::vector<Run> runs;
  for (std::size_t i = 0; i < renumbering.Entries.size() && i < outEntries; ++i) {
    const std::size_t from = renumbering.Entries[i].OldNumber;
    // Entries past the record read are the zeros of the work area.
    if (from >= inEntries) continue;
    // If old numbers 0, 1, 3 and 4 stay, two runs result: two entries from 0 to 0, and two from
    // entry 3 to entry 2.
    if (!runs.empty() && runs.back().To + runs.back().Length == i * allusers::kEntrySize &&
        runs.back().From + runs.back().Length == from * allusers::kEntrySize)
      runs.back().Length += allusers::kEntrySize;
    else
      runs.push_back({i * allusers::kEntrySize, from * allusers::kEntrySize, allusers::kEntrySize});
  }
  // The runs are in output order: the gaps between them are zeroed.
  std::size_t filled = 0;
  for (const Run& run : runs) {
    if (run.To > filled) pieces_.push_back({true, 0, run.To - filled});
    pieces_.push_back({false, run.From, run.Length});
    filled = run.To + run.Length;
  }
  // Covers entries without a source at the end and any part-entry, so the pieces add up to exactly
  // outBytes.
  if (outBytes > filled) pieces_.push_back({true, 0, outBytes - filled});
}

// When records grow, the unsigned difference wraps and subtracting it adds the growth: from 1000
// to 1200 bytes, shrink is 2^32 - 200 and the value rises by 200.
void UserRemap::RenewHeader(uint8_t* header) const {
  const uint32_t shrink = static_cast<uint32_t>(inLength_ - outLength_);
  conferences::PutU32(header + allusers::kHeaderValue, conferences::GetU32(header + allusers::kHeaderValue) - shrink);
}

bool UserRemap::Shape(uint8_t* record, RecordPieces& out) {
  if (conferences::GetU32(record + allusers::kPassOver) != 0) {
    out.Add(record, std::min(inLength_, outLength_));
    if (outLength_ > inLength_) out.AddZeros(outLength_ - inLength_);
    return false;
  }
  // Built on the stack: this runs once per user.
  constexpr std::string_view kPrefix = "User: ";
  // A length byte is at most 255, so the prefix and any name fit.
  std::array<char, kPrefix.size() + 255> text;
  const uint8_t length = record[allusers::kName];
  std::memcpy(text.data(), kPrefix.data(), kPrefix.size());
  std::memcpy(text.data() + kPrefix.size(), record + allusers::kName + 1, length);
  progress_.Show(screen_, std::string_view(text.data(), kPrefix.size() + length));

  // The fixed part remapped where it stands, then the entries in their new order.
  RemapFixedPart(record);
  // The piece only points at the record, so the record's bytes must stay unchanged until the
  // pieces are written.
  out.Add(record, allusers::kEntries);
  const uint8_t* entries = record + allusers::kEntries;
  for (const Piece& piece : pieces_) {
    if (piece.Zero)
      out.AddZeros(piece.Length);
    else
      out.Add(entries + piece.From, piece.Length);
  }
  return true;
}

void UserRemap::RemapFixedPart(uint8_t* record) const {
  RemapConfBitMapAt(renumbering_, record + allusers::kFirstMap);
  RemapConfBitMapAt(renumbering_, record + allusers::kSecondMap);
  // A number with no live conference gives -1, and the field then falls back to 0.
  const int32_t field = LiveNewNumber(renumbering_, conferences::GetU16(record + allusers::kConferenceField));
  conferences::PutU16(record + allusers::kConferenceField, static_cast<uint16_t>(field < 0 ? 0 : field));
}

}  // namespace board
