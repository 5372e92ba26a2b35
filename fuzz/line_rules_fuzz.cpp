// The mail program files' line rules over arbitrary lines and an arbitrary
// edit: AREAS.BBS lines (sorted as under SORT), WM.CFG's NETMAIL line,
// TNET.CFG's CONF lines, TOMCAT.CFG's short names, and both list rules.
#include <memory_resource>

#include "dos/text_file.h"
#include "fuzz/fuzz_input.h"
#include "mailers/line_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = fuzz::SplitFiles(data, size, 2);
  std::pmr::unsynchronized_pool_resource memory;
  conferences::ConfList list(&memory);
  const std::string& edit = files[0];
  fuzz::MakeList(list, edit.empty() ? 10 : 1 + static_cast<uint8_t>(edit[0]) % 120);
  fuzz::ApplyEdit(list, edit.empty() ? std::string_view() : std::string_view(edit).substr(1));

  mailers::SortedAreaLines sorted;
  sorted.upstream = &memory;
  std::vector<std::string> kept;  // the sorted lines point into these
  std::string_view text = files[1];
  bool firstLine = true;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    // Lines as the text reader hands them out: at most 255 characters.
    std::string_view line = text.substr(0, std::min(end, dos::kMaxLine));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const mailers::AreaLine area = mailers::RenumberAreaLine(line, list);
    if (area.kind == mailers::AreaLineKind::kRenumbered) {
      kept.push_back(area.line);
    }
    mailers::NetmailLine(line, list);
    const mailers::ConfLine conf = mailers::TnetConfLine(line, list);
    FUZZ_CHECK(conf.kind != mailers::ConfLineKind::kNotConf || conf.line == line);
    mailers::ShortnameLine(line, list);
    mailers::AreasListEntry(line);
    mailers::TnetListEntry(line, firstLine);
    firstLine = false;
    const std::string temporary = mailers::ForceExtension(line, "$$$");
    FUZZ_CHECK(temporary.size() >= 4 && temporary.compare(temporary.size() - 4, 4, ".$$$") == 0);
    mailers::FileNamePart(line);
  }
  for (const std::string& line : kept) mailers::InsertSortedAreaLine(sorted, line);
  std::size_t count = 0;
  for (const mailers::SortedAreaLine* at = sorted.head; at != nullptr; at = at->next) {
    if (at->next != nullptr) FUZZ_CHECK(at->key <= at->next->key);
    ++count;
  }
  FUZZ_CHECK(count == kept.size());
  mailers::ReleaseSortedAreaLines(sorted);
  FUZZ_CHECK(sorted.head == nullptr);
  return 0;
}
