// The board's settings record (first record of MAKEWILD.DAT) and the check
// of room for deletions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conferences/layouts.h"

namespace conferences {

struct MakeWildRecord {
  std::array<uint8_t, makewild::kRecordSize> Bytes{};
};

std::string UserDir(const MakeWildRecord& record);
std::string NodeDir(const MakeWildRecord& record);

// The space rule, in signed 64-bit: deletions stay allowed when free bytes
// minus twice the user file's size come to at least 1,000,000.
bool DeletionSpaceSuffices(int64_t freeBytes, int64_t userFileSize);

// Room for a run's undo data: a second user file (written anew, or its
// temporary file) while the backup it would replace is kept, and 1,000,000
// bytes for the rest.
bool UndoSpaceSuffices(int64_t freeBytes, int64_t userFileSize, int64_t userBackupSize);

}  // namespace conferences
