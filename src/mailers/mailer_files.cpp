#include "conferences/layouts.h"
#include "mailers/line_rules.h"
#include "mailers/updaters.h"

namespace mailers {

namespace gomail = conferences::gomail;

void RewriteAreaLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers,
                      bool sorted, std::pmr::memory_resource* pool) {
  std::string line;
  if (!in(line)) return;
  out(line);
  SortedAreaLines sortedLines{pool, std::nullopt, nullptr};
  std::string text;
  while (in(line)) {
    const AreaLine area = RenumberAreaLine(line, numbers, text);
    if (area.Kind == AreaLineKind::kKept || (area.Kind == AreaLineKind::kRenumbered && !sorted)) {
      out(area.Line);
    } else if (area.Kind == AreaLineKind::kRenumbered) {
      InsertSortedAreaLine(sortedLines, area.Line);
    }
  }
  for (SortedAreaLine* node = sortedLines.Head; node != nullptr; node = node->Next) out(node->Line);
  ReleaseSortedAreaLines(sortedLines);
}

void RewriteNetmailLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers) {
  std::string line;
  std::string text;
  while (in(line)) out(NetmailLine(line, numbers, text));
}

void RenumberGoMailRecord(uint8_t* record, const conferences::ConfList& list) {
  std::optional<uint16_t> newNumber =
      conferences::FindNewNumber(list, conferences::GetU16(record + gomail::kGoMailConf));
  if (newNumber) conferences::PutU16(record + gomail::kGoMailConf, *newNumber);
}

}  // namespace mailers
