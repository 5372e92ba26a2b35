#include "shell/preflight.h"

#include <optional>
#include <string>

#include "dos/run_time_error.h"

namespace shell {

namespace {

enum class OpenMode { kRecord, kText };

// openName is the spelling the step opens; shownName the one its message uses.
void Require(conferences::RunState& state, const std::string& directory, const std::string& openName,
             const std::string& shownName, OpenMode mode) {
  std::string path = directory + openName;
  std::optional<dos::File> file =
      mode == OpenMode::kRecord ? dos::OpenRecordFile(state.dos, path) : dos::OpenForReading(state.dos, path);
  if (!file) dos::FatalError("Error opening: " + directory + shownName);
}

}  // namespace

void CheckProcessingInputs(conferences::RunState& state) {
  const config::Settings& settings = state.settings;
  const std::string& wildcat = settings.WildcatDir;
  Require(state, wildcat, "CONFDESC.DAT", "CONFDESC.DAT", OpenMode::kRecord);
  Require(state, wildcat, "makewild.dat", "MAKEWILD.DAT", OpenMode::kRecord);
  Require(state, conferences::NodeDir(state.makeWildRecord), "NODEINFO.DAT", "NODEINFO.DAT", OpenMode::kRecord);
  Require(state, wildcat, "SECLEVEL.DAT", "SECLEVEL.DAT", OpenMode::kRecord);
  Require(state, conferences::UserDir(state.makeWildRecord), "ALLUSERS.DAT", "ALLUSERS.DAT", OpenMode::kRecord);

  const std::string& areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  if (settings.AREAS) Require(state, areaDir, "AREAS.BBS", "AREAS.BBS", OpenMode::kText);
  if (settings.AREASFILE) Require(state, "", settings.AreasFileList, settings.AreasFileList, OpenMode::kText);
  if (settings.WILDMAIL) Require(state, settings.MailerDir, "wm.cfg", "WM.CFG", OpenMode::kText);
  if (settings.GOMAIL) Require(state, settings.GoMailDir, "gomail.dat", "GOMAIL.DAT", OpenMode::kRecord);
  if (settings.TNET) Require(state, wildcat, "TNET.CFG", "TNET.CFG", OpenMode::kText);
  if (settings.TNETFILE) Require(state, "", settings.TnetFileList, settings.TnetFileList, OpenMode::kText);

  // The log is written last, after every board file: it must be there to
  // append to, or creatable, now.
  if (settings.LogActions) {
    const std::string log = state.programDirectory + "DORVANE.LOG";
    if (dos::FileExists(state.dos, log)) {
      Require(state, state.programDirectory, "DORVANE.LOG", "DORVANE.LOG", OpenMode::kRecord);
    } else if (!dos::CanCreateFile(state.dos, log)) {
      dos::FatalError("Error opening: " + log);
    }
  }
}

}  // namespace shell
