#include <array>
#include <cstring>
#include <string>

#include "board/progress.h"
#include "board/updaters.h"
#include "dos/text_rules.h"

namespace board {

namespace confdesc = conferences::confdesc;

void RenumberConfDesc(const conferences::ConfList& list, const RecordSource& readAt, const RecordSink& write,
                      screen::Screen& screen) {
  std::array<uint8_t, confdesc::kRecordSize> record;
  ItemProgress progress{.What = "Rewriting CONFDESC.DAT file!"};
  std::string which;
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Deleted) continue;
    // The definition of a conference is the record at its old number.
    readAt(static_cast<uint64_t>(node.Number) * confdesc::kRecordSize, record.data(), record.size());
    conferences::PutU16(&record[confdesc::kNumber], counter);
    if (node.Cleared) {
      const std::string_view cleared = conferences::kClearedName;
      record[confdesc::kName] = static_cast<uint8_t>(cleared.size());
      std::memcpy(&record[confdesc::kName + 1], cleared.data(), cleared.size());
    }
    write(record.data(), record.size());
    dos::PascalText<confdesc::kNameLength> name;
    name.FromField(&record[confdesc::kName]);
    which.assign("Conf: ");
    which += name.View();
    progress.Show(screen, which);
    ++counter;
  }
}

}  // namespace board
