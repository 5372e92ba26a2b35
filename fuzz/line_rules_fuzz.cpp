// The mail program files' line rules over arbitrary lines and an arbitrary
// edit: AREAS.BBS lines (sorted as under SORT), WM.CFG's NETMAIL line,
// TNET.CFG's CONF lines, TOMCAT.CFG's short names, and both list rules.
#include <memory_resource>

#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "fuzz/fuzz_input.h"
#include "mailers/line_rules.h"

namespace {

// The short-name rule as a plain walk of the list, matching the number as
// text against each conference's decimal number.
std::optional<std::string> ShortnameByWalk(std::string_view line, const conferences::ConfList& list) {
  const std::optional<std::string_view> word = mailers::ShortnameNumberWord(line);
  if (!word) return std::string(line);
  if (word->empty()) return std::nullopt;
  uint16_t count = 0;
  for (const conferences::ConfNode& node : list) {
    if (node.Deleted) continue;
    if (!node.Cleared && dos::Decimal(node.Number) == *word) {
      const std::size_t at = static_cast<std::size_t>(word->data() - line.data());
      return std::string(line.substr(0, at)) + dos::Decimal(count) + std::string(line.substr(at + word->size()));
    }
    ++count;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = fuzz::SplitFiles(data, size, 2);
  std::pmr::unsynchronized_pool_resource memory;
  conferences::ConfList list(&memory);
  const std::string& edit = files[0];
  fuzz::MakeList(list, edit.empty() ? 10 : 1 + static_cast<uint8_t>(edit[0]) % 120);
  fuzz::ApplyEdit(list, edit.empty() ? std::string_view() : std::string_view(edit).substr(1));
  const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(list);
  for (uint16_t number = 0; number < 130; ++number)
    FUZZ_CHECK(conferences::FindNewNumber(numbers, number) == conferences::FindNewNumber(list, number));

  mailers::SortedAreaLines sorted;
  sorted.Upstream = &memory;
  std::vector<std::string> kept;  // the sorted lines point into these
  std::string_view text = files[1];
  std::string built;  // where the rules build their lines
  bool firstLine = true;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    // Lines as the text reader hands them out: at most 255 characters.
    std::string_view line = text.substr(0, std::min(end, dos::kMaxLine));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const mailers::AreaLine area = mailers::RenumberAreaLine(line, numbers, built);
    if (area.Kind == mailers::AreaLineKind::kRenumbered) {
      kept.emplace_back(area.Line);
    }
    mailers::NetmailLine(line, numbers, built);
    const mailers::ConfLine conf = mailers::TnetConfLine(line, numbers, built);
    FUZZ_CHECK(conf.Kind != mailers::ConfLineKind::kNotConf || conf.Line == line);
    FUZZ_CHECK(mailers::ShortnameLine(line, numbers, built) == ShortnameByWalk(line, list));
    mailers::AreasListEntry(line);
    mailers::TnetListEntry(line, firstLine);
    firstLine = false;
    const std::string temporary = mailers::ForceExtension(line, "$$$");
    FUZZ_CHECK(temporary.size() >= 4 && temporary.compare(temporary.size() - 4, 4, ".$$$") == 0);
    mailers::FileNamePart(line);
  }
  for (const std::string& line : kept) mailers::InsertSortedAreaLine(sorted, line);
  std::size_t count = 0;
  for (const mailers::SortedAreaLine* at = sorted.Head; at != nullptr; at = at->Next) {
    if (at->Next != nullptr) FUZZ_CHECK(at->Key <= at->Next->Key);
    ++count;
  }
  FUZZ_CHECK(count == kept.size());
  mailers::ReleaseSortedAreaLines(sorted);
  FUZZ_CHECK(sorted.Head == nullptr);
  return 0;
}
