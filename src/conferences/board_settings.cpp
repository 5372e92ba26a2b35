#include "conferences/board_settings.h"

#include "dos/text_rules.h"

namespace conferences {

static std::string DirectoryField(const MakeWildRecord& record, std::size_t offset) {
  dos::PascalText<kPathLength> text;
  text.FromField(record.Bytes.data() + offset);
  return text.Str();
}

std::string UserDir(const MakeWildRecord& record) { return DirectoryField(record, makewild::kUserDir); }

std::string NodeDir(const MakeWildRecord& record) { return DirectoryField(record, makewild::kNodeDir); }

bool DeletionSpaceSuffices(int64_t freeBytes, int64_t userFileSize) {
  constexpr int64_t kRequiredBytes = 1000000;
  // 128 bits: twice a huge file size must not wrap round.
  const __int128 rest = static_cast<__int128>(freeBytes) - 2 * static_cast<__int128>(userFileSize);
  return rest >= kRequiredBytes;
}

bool UndoSpaceSuffices(int64_t freeBytes, int64_t userFileSize, int64_t userBackupSize) {
  constexpr int64_t kRequiredBytes = 1000000;
  const __int128 rest = static_cast<__int128>(freeBytes) - userFileSize - userBackupSize;
  return rest >= kRequiredBytes;
}

}  // namespace conferences
