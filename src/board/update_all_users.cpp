#include <algorithm>
#include <array>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "conferences/layouts.h"
#include "dos/keep.h"
#include "dos/replace_file.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"

namespace board {

namespace allusers = conferences::allusers;

namespace {

// The header work area of a rewrite (held only while the header is copied).
constexpr std::size_t kHeaderWorkArea = 4890;

// Remaps user records read with inLength bytes into records of outLength
// bytes. The entries move as runs of consecutive conferences, worked out
// once for the whole file; the output entries that no run fills are zeros.
struct UserRemap {
  struct Run {
    std::size_t to, from, length;  // byte offsets into the entry areas
  };
  const Renumbering& renumbering;
  std::vector<Run> runs;
  std::vector<Run> zeros;  // only to and length are used
  // The runs and zeros together in output order, for a record written out
  // as pieces of itself.
  struct Piece {
    bool zero;
    std::size_t from, length;
  };
  std::vector<Piece> pieces;

  UserRemap(const Renumbering& plan, std::size_t inLength, std::size_t outLength) : renumbering(plan) {
    const std::size_t inEntries = (inLength - allusers::kEntries) / allusers::kEntrySize;
    const std::size_t outBytes = outLength - allusers::kEntries;
    const std::size_t outEntries = outBytes / allusers::kEntrySize;
    for (std::size_t i = 0; i < plan.entries.size() && i < outEntries; ++i) {
      const std::size_t from = plan.entries[i].oldNumber;
      // Entries past the record read are the zeros of the work area.
      if (from >= inEntries) continue;
      if (!runs.empty() && runs.back().to + runs.back().length == i * allusers::kEntrySize &&
          runs.back().from + runs.back().length == from * allusers::kEntrySize)
        runs.back().length += allusers::kEntrySize;
      else
        runs.push_back({i * allusers::kEntrySize, from * allusers::kEntrySize, allusers::kEntrySize});
    }
    // The runs are in output order: the gaps between them are zeroed.
    std::size_t filled = 0;
    for (const Run& run : runs) {
      if (run.to > filled) zeros.push_back({filled, 0, run.to - filled});
      filled = run.to + run.length;
    }
    if (outBytes > filled) zeros.push_back({filled, 0, outBytes - filled});
    std::size_t zero = 0;
    for (const Run& run : runs) {
      for (; zero < zeros.size() && zeros[zero].to < run.to; ++zero) pieces.push_back({true, 0, zeros[zero].length});
      pieces.push_back({false, run.from, run.length});
    }
    for (; zero < zeros.size(); ++zero) pieces.push_back({true, 0, zeros[zero].length});
  }

  // A record written anew as pieces of itself: the fixed part remapped
  // where it stands, then its entries in their new order.
  void Shape(uint8_t* record, RecordPieces& out) {
    RemapFixedPart(record);
    out.Add(record, allusers::kEntries);
    const uint8_t* entries = record + allusers::kEntries;
    for (const Piece& piece : pieces) {
      if (piece.zero)
        out.AddZeros(piece.length);
      else
        out.Add(entries + piece.from, piece.length);
    }
  }

  // The maps and field of the fixed part, remapped where they stand.
  void RemapFixedPart(uint8_t* record) {
    RemapConfBitMapAt(renumbering, record + allusers::kFirstMap);
    RemapConfBitMapAt(renumbering, record + allusers::kSecondMap);
    const int32_t field = LiveNewNumber(renumbering, conferences::GetU16(record + allusers::kConferenceField));
    conferences::PutU16(record + allusers::kConferenceField, static_cast<uint16_t>(field < 0 ? 0 : field));
  }
};

void ShowUser(ItemProgress& progress, screen::Screen& screen, const uint8_t* record) {
  // Built on the stack: this runs once per user.
  constexpr std::string_view kPrefix = "User: ";
  std::array<char, kPrefix.size() + 255> text;
  const uint8_t length = record[allusers::kName];
  std::memcpy(text.data(), kPrefix.data(), kPrefix.size());
  std::memcpy(text.data() + kPrefix.size(), record + allusers::kName + 1, length);
  progress.Show(screen, std::string_view(text.data(), kPrefix.size() + length));
}

}  // namespace

void UpdateAllUsers(conferences::RunState& state) {
  const std::string directory = conferences::UserDir(state.makeWildRecord);
  const bool rewrite = state.DeletionsMade;
  // Finishing a cut run that has put the new file in place already.
  const bool replaced = rewrite ? dos::ReplacedByCutRun(state.dos, directory + "ALLUSERS.DAT", directory + "ALLUSERS.$$$")
                                : ReplacedAlready(state.dos, directory + "ALLUSERS.DAT");
  dos::OpenResult users = dos::OpenRecordFile(state.dos, directory + "ALLUSERS.DAT");
  if (!users) dos::FatalOpenError(directory + "ALLUSERS.DAT", users.failure);
  dos::OpenResult fresh;
  if (rewrite && !replaced) {
    fresh = dos::CreateFile(state.dos, directory + "ALLUSERS.$$$", users->hostPath);
    if (!fresh) dos::FatalOpenError(directory + "ALLUSERS.$$$", fresh.failure);
  }
  screen::Window* window = conferences::ProcessingWindow(state, " Updating USERINFO.DAT ");
  if (window == nullptr) return;
  if (replaced) {
    dos::Close(*users);
    screen::CloseStatusWindow(state.screen, window);
    return;
  }

  const std::size_t oldLength = allusers::RecordLength(state.InitialConfCount);
  const std::size_t newLength = rewrite ? allusers::RecordLength(state.ConfCount) : oldLength;

  // The header record: a short one is the failed read, before anything is written.
  if (rewrite) {
    std::pmr::vector<uint8_t> header(std::max({kHeaderWorkArea, oldLength, newLength}), 0, &state.pool);
    dos::ReadExact(*users, header.data(), oldLength);
    // The header value shrinks by as much as every record does.
    const uint32_t shrink = static_cast<uint32_t>(oldLength - newLength);
    conferences::PutU32(&header[allusers::kHeaderValue],
                        conferences::GetU32(&header[allusers::kHeaderValue]) - shrink);
    dos::Write(*fresh, header.data(), newLength);
  } else {
    std::vector<uint8_t> header(oldLength);
    dos::ReadExact(*users, header.data(), oldLength);
  }

  const Renumbering renumbering = MakeRenumbering(state.confList);
  ItemProgress progress{.what = "Updating Conference Settings"};
  std::optional<dos::File> replacement;
  UserRemap remap(renumbering, oldLength, newLength);
  // A trailing part-record ends the loop quietly: left in place, not copied.
  if (rewrite) {
    RewriteRecordsInto(*users, oldLength, oldLength, *fresh, [&](uint8_t* record, RecordPieces& pieces) {
      if (conferences::GetU32(record + allusers::kPassOver) != 0) {
        // Copied as read, cut to the new length (or padded with zeros).
        pieces.Add(record, std::min(oldLength, newLength));
        if (newLength > oldLength) pieces.AddZeros(newLength - oldLength);
        return;
      }
      ShowUser(progress, state.screen, record);
      remap.Shape(record, pieces);
    });
  } else {
    // Written back as pieces of the record as read: its fixed part
    // remapped where it stands, its entries from where they stood.
    const auto shape = [&](uint8_t* record, RecordPieces& pieces) {
      if (conferences::GetU32(record + allusers::kPassOver) != 0) {
        pieces.Add(record, oldLength);
        return false;
      }
      ShowUser(progress, state.screen, record);
      remap.Shape(record, pieces);
      return true;
    };
    if (state.dos.run != nullptr && !state.dos.run->keepForUndo) {
      // No room for a second user file: in place, batch by batch.
      PreImage preImage = OpenPreImage(state.dos, *users, oldLength);
      ShapeRecordsInPlace(*users, oldLength, oldLength, shape, nullptr, &preImage);
      dos::Close(preImage.file);
    } else {
      replacement = CreateReplacement(state.dos, *users);
      ShapeRecordsInPlace(*users, oldLength, oldLength, shape, replacement ? &*replacement : nullptr);
    }
  }

  if (rewrite) {
    dos::Close(*users);
    dos::Close(*fresh);
    dos::BackupAndReplace(state.dos, directory + "ALLUSERS.DAT", directory + "ALLUSERS.DVN",
                          directory + "ALLUSERS.$$$");
  } else {
    FinishRewrite(state.dos, *users, replacement);
  }
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
