#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "board/conf_bit_map.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/replace_file.h"
#include "dos/run_time_error.h"

namespace board {

// ALLUSERS.DAT record layout: 870 bytes, then a 4-byte entry per conference.
namespace allusers {
constexpr std::size_t kFixedPart = 870;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kHeaderValue = 12;  // header record: uint32, shrinks with the record
constexpr std::size_t kPassOver = 0;      // uint32; not 0: the record is not remapped
constexpr std::size_t kName = 4;          // length byte + text
constexpr std::size_t kFirstMap = 552;
constexpr std::size_t kSecondMap = 678;
constexpr std::size_t kConferenceField = 814;  // uint16
constexpr std::size_t kEntries = 870;
// The header work area of a rewrite (held only while the header is copied).
constexpr std::size_t kHeaderWorkArea = 4890;
static_assert(kConferenceField + 2 <= kFixedPart && kSecondMap + kConfBitMapSize <= kConferenceField);
}  // namespace allusers

static std::size_t RecordLength(uint16_t count) { return allusers::kFixedPart + allusers::kEntrySize * count; }

namespace {

// Remaps user records read with inLength bytes into records of outLength
// bytes. The entries move as runs of consecutive conferences, worked out
// once for the whole file.
struct UserRemap {
  struct Run {
    std::size_t to, from, length;  // byte offsets into the entry areas
  };
  const Renumbering& renumbering;
  std::size_t inLength, outLength;
  std::vector<Run> runs;
  std::vector<uint8_t> newEntries;

  UserRemap(const Renumbering& plan, std::size_t in, std::size_t out)
      : renumbering(plan), inLength(in), outLength(out), newEntries(out - allusers::kEntries) {
    const std::size_t inEntries = (inLength - allusers::kEntries) / allusers::kEntrySize;
    const std::size_t outEntries = newEntries.size() / allusers::kEntrySize;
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
  }

  // out may be in itself when the lengths are equal.
  void Remap(const uint8_t* in, uint8_t* out) {
    std::fill(newEntries.begin(), newEntries.end(), 0);
    for (const Run& run : runs) std::memcpy(&newEntries[run.to], in + allusers::kEntries + run.from, run.length);
    const ConfBitMap first = RemapConfBitMap(renumbering, LoadConfBitMap(in + allusers::kFirstMap), nullptr);
    const ConfBitMap second = RemapConfBitMap(renumbering, LoadConfBitMap(in + allusers::kSecondMap), nullptr);
    const int32_t field = LiveNewNumber(renumbering, conferences::GetU16(in + allusers::kConferenceField));

    if (out != in) std::memcpy(out, in, allusers::kFixedPart);
    StoreConfBitMap(first, out + allusers::kFirstMap);
    StoreConfBitMap(second, out + allusers::kSecondMap);
    conferences::PutU16(out + allusers::kConferenceField, static_cast<uint16_t>(field < 0 ? 0 : field));
    std::memcpy(out + allusers::kEntries, newEntries.data(), newEntries.size());
  }
};

}  // namespace

static void ShowUser(conferences::RunState& state, const uint8_t* record) {
  const uint8_t length = record[allusers::kName];
  const std::string_view name(reinterpret_cast<const char*>(record + allusers::kName + 1), length);
  ShowProgress(state.screen, "Updating Conference Settings", "User: " + std::string(name));
}

void UpdateAllUsers(conferences::RunState& state) {
  const std::string directory = conferences::UserDir(state.makeWildRecord);
  std::optional<dos::File> users = dos::OpenRecordFile(state.dos, directory + "ALLUSERS.DAT");
  if (!users) dos::FatalError("Error opening: " + directory + "ALLUSERS.DAT");
  const bool rewrite = state.DeletionsMade;
  std::optional<dos::File> fresh;
  if (rewrite) {
    fresh = dos::CreateFile(state.dos, directory + "ALLUSERS.$$$");
    if (!fresh) dos::FatalError("Error opening: " + directory + "ALLUSERS.$$$");
  }
  screen::Window* window = conferences::ProcessingWindow(state, " Updating USERINFO.DAT ");
  if (window == nullptr) return;

  const std::size_t oldLength = RecordLength(state.InitialConfCount);
  const std::size_t newLength = rewrite ? RecordLength(state.ConfCount) : oldLength;

  // The header record: a short one is the failed read, before anything is written.
  if (rewrite) {
    std::pmr::vector<uint8_t> header(std::max({allusers::kHeaderWorkArea, oldLength, newLength}), 0, &state.pool);
    dos::ReadExact(*users, header.data(), oldLength);
    const uint32_t shrink = 4u * static_cast<uint32_t>(state.InitialConfCount - state.ConfCount);
    conferences::PutU32(&header[allusers::kHeaderValue],
                        conferences::GetU32(&header[allusers::kHeaderValue]) - shrink);
    dos::Write(*fresh, header.data(), newLength);
  } else {
    std::vector<uint8_t> header(oldLength);
    dos::ReadExact(*users, header.data(), oldLength);
  }

  const Renumbering renumbering = MakeRenumbering(state.confList);
  UserRemap remap(renumbering, oldLength, newLength);
  // A trailing part-record ends the loop quietly: left in place, not copied.
  if (rewrite) {
    RecordWriter writer = MakeRecordWriter(*fresh);
    ReadRecords(*users, oldLength, oldLength, [&](const uint8_t* record) {
      uint8_t* out = AppendRecord(writer, newLength);
      if (conferences::GetU32(record + allusers::kPassOver) != 0) {
        std::memcpy(out, record, std::min(oldLength, newLength));
        return;
      }
      ShowUser(state, record);
      remap.Remap(record, out);
    });
    FlushRecords(writer);
  } else {
    RewriteRecordsInPlace(*users, oldLength, oldLength, [&](uint8_t* record) {
      if (conferences::GetU32(record + allusers::kPassOver) != 0) return false;
      ShowUser(state, record);
      remap.Remap(record, record);
      return true;
    });
  }

  if (rewrite) {
    dos::Close(*users);
    dos::Close(*fresh);
    dos::BackupAndReplace(state.dos, directory + "ALLUSERS.DAT", directory + "ALLUSERS.DVN",
                          directory + "ALLUSERS.$$$");
  } else {
    CloseInPlace(state.dos, *users);
  }
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
