#include "dos/text_file.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_frame.h"
#include "mailers/updaters.h"

namespace mailers {

namespace {

constexpr int kBlockFollowers = 4;  // lines after a CONF line that belong to its block

void RewriteBlocks(const conferences::NewNumberTable& numbers, dos::TextReader& source, dos::TextWriter& temporary) {
  std::string line;
  while (dos::ReadLine(source, line)) {
    ConfLine conf = TnetConfLine(line, numbers);
    if (conf.kind == ConfLineKind::kNotConf) {
      dos::WriteLine(temporary, line);
      continue;
    }
    std::string followers[kBlockFollowers];
    int read = 0;
    while (read < kBlockFollowers && dos::ReadLine(source, followers[read])) ++read;
    if (conf.kind == ConfLineKind::kRemoveBlock) continue;
    // A renumbered block is always whole: past the end its lines are empty.
    int written = conf.kind == ConfLineKind::kRenumbered ? kBlockFollowers : read;
    dos::WriteLine(temporary, conf.line);
    for (int i = 0; i < written; ++i) dos::WriteLine(temporary, followers[i]);
  }
}

}  // namespace

void UpdateTnetFiles(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating TNet! Files ");
  if (window == nullptr) return;
  const config::Settings& settings = state.settings;
  const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(state.confList);
  auto rewrite = [&](dos::TextReader& source, dos::TextWriter& temporary) { RewriteBlocks(numbers, source, temporary); };
  if (settings.TNET) {
    const std::string& dir = settings.WildcatDir;
    RewriteNames names{dir + "TNET.CFG", dir + "TNET.CFG", dir + "TNET.$$$", dir + "TNET.$$$",
                       dir + "tnet.cfg", dir + "tnet.dvn", dir + "tnet.$$$"};
    RewriteTextFile(state, names, "Updating TNET.CFG", rewrite);
  }
  if (settings.TNETFILE) {
    ForEachListedFile(state, settings.TnetFileList, true, [&](const std::string& path) {
      RewriteTextFile(state, ListedFileNames(path, "dvn"), "Updating " + dos::UpperText(FileNamePart(path)),
                      rewrite);
    });
  }
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace mailers
