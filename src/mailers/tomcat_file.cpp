#include "dos/text_file.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_frame.h"
#include "mailers/updaters.h"

namespace mailers {

void UpdateTomcatFile(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating TomCat! File ");
  if (window == nullptr) return;
  const std::string& dir = state.settings.WildcatDir;
  if (dos::FileExists(state.dos, dir + "tomcat.cfg")) {
    const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(state.confList);
    RewriteNames names{dir + "TOMCAT.CFG", dir + "TOMCAT.CFG", dir + "TOMCAT.$$$", dir + "TOMCAT.$$$",
                       dir + "tomcat.cfg", dir + "tomcat.dvn", dir + "tomcat.$$$"};
    RewriteTextFile(state, names, "Updating TOMCAT.CFG", [&](dos::TextReader& source, dos::TextWriter& temporary) {
      std::string line;
      while (dos::ReadLine(source, line)) {
        std::optional<std::string> renumbered = ShortnameLine(line, numbers);
        if (renumbered) dos::WriteLine(temporary, *renumbered);
      }
    });
  }
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace mailers
