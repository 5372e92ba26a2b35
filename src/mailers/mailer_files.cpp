#include <array>
#include <cstdint>

#include "conferences/layouts.h"
#include "dos/file_copy.h"
#include "dos/keep.h"
#include "dos/replace_file.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_frame.h"
#include "mailers/updaters.h"
#include "screen/windows.h"

namespace mailers {

namespace {

namespace gomail = conferences::gomail;

// The first line as read; every later line by its rule; under SORT the
// renumbered lines last, in order of their new numbers.
void RewriteAreaLines(conferences::RunState& state, const conferences::NewNumberTable& numbers, dos::TextReader& source,
                      dos::TextWriter& temporary) {
  std::string line;
  if (!dos::ReadLine(source, line)) return;
  dos::WriteLine(temporary, line);
  SortedAreaLines sorted{&state.pool, std::nullopt, nullptr};
  while (dos::ReadLine(source, line)) {
    AreaLine area = RenumberAreaLine(line, numbers);
    if (area.kind == AreaLineKind::kKept || (area.kind == AreaLineKind::kRenumbered && !state.settings.SORT)) {
      dos::WriteLine(temporary, area.line);
    } else if (area.kind == AreaLineKind::kRenumbered) {
      InsertSortedAreaLine(sorted, area.line);
    }
  }
  for (SortedAreaLine* node = sorted.head; node != nullptr; node = node->next) dos::WriteLine(temporary, node->line);
  ReleaseSortedAreaLines(sorted);
}

void UpdateAreasBbs(conferences::RunState& state, const conferences::NewNumberTable& numbers) {
  const config::Settings& settings = state.settings;
  const std::string& dir = settings.WILDMAIL || settings.WILDMAIL3 ? settings.MailerDir : settings.GoMailDir;
  RewriteNames names{dir + "AREAS.BBS", dir + "AREAS.BBS", dir + "AREAS.$$$", dir + "AREAS.$$$",
                     dir + "areas.bbs", dir + "areas.dvn", dir + "areas.$$$"};
  RewriteTextFile(state, names, settings.SORT ? "Updating/Sorting AREAS.BBS" : "Updating AREAS.BBS",
                  [&](dos::TextReader& source, dos::TextWriter& temporary) {
                    RewriteAreaLines(state, numbers, source, temporary);
                  });
}

void UpdateListedAreaFiles(conferences::RunState& state, const conferences::NewNumberTable& numbers) {
  ForEachListedFile(state, state.settings.AreasFileList, false, [&](const std::string& path) {
    RewriteTextFile(state, ListedFileNames(path, "DVN"), "Updating " + dos::UpperText(FileNamePart(path)),
                    [&](dos::TextReader& source, dos::TextWriter& temporary) {
                      RewriteAreaLines(state, numbers, source, temporary);
                    });
  });
}

void UpdateWmCfg(conferences::RunState& state, const conferences::NewNumberTable& numbers) {
  const std::string& dir = state.settings.MailerDir;
  RewriteNames names{dir + "wm.cfg", dir + "WM.CFG", dir + "wm.$$$", dir + "WM.$$$",
                     dir + "wm.cfg", dir + "wm.dvn", dir + "wm.$$$"};
  RewriteTextFile(state, names, "Updating WM.CFG", [&](dos::TextReader& source, dos::TextWriter& temporary) {
    std::string line;
    while (dos::ReadLine(source, line)) dos::WriteLine(temporary, NetmailLine(line, numbers));
  });
}

// The first record with its conference number renewed (unchanged when that
// conference is gone), and whatever follows it carried over as it stands.
void UpdateGoMailDat(conferences::RunState& state) {
  const std::string& dir = state.settings.GoMailDir;
  if (dos::ReplacedByCutRun(state.dos, dir + "gomail.dat", dir + "gomail.$$$")) return;
  // A record file: opened for reading and writing, so a read-only one is
  // refused here, before its temporary file exists.
  dos::OpenResult source = dos::OpenRecordFile(state.dos, dir + "gomail.dat");
  if (!source) dos::FatalOpenError(dir + "GOMAIL.DAT", source.failure);
  dos::OpenResult temporary = dos::CreateFile(state.dos, dir + "gomail.$$$", source->hostPath);
  if (!temporary) dos::FatalOpenError(dir + "GOMAIL.$$$", temporary.failure);
  screen::ShowStatusLine(state.screen, "Updating GOMAIL.DAT");

  std::array<uint8_t, gomail::kRecordSize> record;
  dos::ReadExact(*source, record.data(), record.size());
  std::optional<uint16_t> newNumber =
      conferences::FindNewNumber(state.confList, conferences::GetU16(record.data() + gomail::kGoMailConf));
  if (newNumber) conferences::PutU16(record.data() + gomail::kGoMailConf, *newNumber);
  dos::Write(*temporary, record.data(), record.size());
  dos::CopyToEnd(*source, *temporary, record.size());
  dos::Close(*temporary);
  dos::Close(*source);
  dos::BackupAndReplace(state.dos, dir + "gomail.dat", dir + "gomail.dvn", dir + "gomail.$$$");
}

}  // namespace

void UpdateMailerFiles(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating Mailer Files ");
  if (window == nullptr) return;
  const config::Settings& settings = state.settings;
  const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(state.confList);
  if (settings.AREAS) UpdateAreasBbs(state, numbers);
  if (settings.AREASFILE) UpdateListedAreaFiles(state, numbers);
  if (settings.WILDMAIL) UpdateWmCfg(state, numbers);
  if (settings.GOMAIL) UpdateGoMailDat(state);
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace mailers
