// The journal reader on arbitrary text: it never crashes, and whatever it
// takes for a journal prints and reads back as the same journal.
#include <string>

#include "fuzz/fuzz_input.h"
#include "shell/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<shell::RunJournal> journal = shell::ParseJournal(text);
  if (!journal) return 0;
  const std::string printed = shell::JournalText(*journal);
  const std::optional<shell::RunJournal> again = shell::ParseJournal(printed);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(shell::JournalText(*again) == printed);
  FUZZ_CHECK(again->Done == journal->Done);
  FUZZ_CHECK(again->Complete == journal->Complete && again->Undoing == journal->Undoing);
  return 0;
}
