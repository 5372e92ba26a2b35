#include "shell/steps.h"

#include <cctype>

#include "board/message_moves.h"
#include "board/updaters.h"
#include "mailers/line_rules.h"
#include "mailers/rewrite_frame.h"
#include "mailers/updaters.h"

namespace shell {

namespace {

using conferences::RunState;

// A whole-file rewrite writes the new file first under the same name with
// the extension $$$ and keeps the old one as its backup: a board record file
// as NAME.DVN, a mail file as its name in lower case with the extension dvn.
StepFile Rewritten(const std::string& directory, const char* name, const char* shown, OpenMode mode, bool required,
                   const std::string& backup) {
  return {directory + name, directory + shown, mode, required, true, directory + backup,
          directory + mailers::ForceExtension(name, "$$$")};
}

StepFile BoardRewrite(const std::string& directory, const char* name) {
  return Rewritten(directory, name, name, OpenMode::kRecord, true, mailers::ForceExtension(name, "DVN"));
}

StepFile MailRewrite(const std::string& directory, const char* name, const char* shown, OpenMode mode,
                     bool required) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Rewritten(directory, name, shown, mode, required, mailers::ForceExtension(lower, "dvn"));
}

StepFile InPlace(const std::string& directory, const char* name, const char* shown) {
  return {directory + name, directory + shown, OpenMode::kRecord, true, true, {}, {}};
}

StepFile ListFile(const std::string& path) { return {path, path, OpenMode::kText, true, false, {}, {}}; }

// The files a list names, each rewritten with its own backup extension.
void AddListed(RunState& state, const std::string& list, bool tnetList, const char* backupExtension,
               std::vector<StepFile>& files) {
  for (const std::string& path : mailers::ListedFiles(state, list, tnetList, true))
    files.push_back({path, path, OpenMode::kText, false, true, mailers::ForceExtension(path, backupExtension),
                     mailers::ForceExtension(path, "$$$")});
}

std::vector<StepFile> ConfDescFiles(RunState& state) {
  return {BoardRewrite(state.settings.WildcatDir, "CONFDESC.DAT")};
}

std::vector<StepFile> MakeWildFiles(RunState& state) {
  return {InPlace(state.settings.WildcatDir, "makewild.dat", "MAKEWILD.DAT")};
}

std::vector<StepFile> NodeInfoFiles(RunState& state) {
  return {InPlace(conferences::NodeDir(state.makeWildRecord), "NODEINFO.DAT", "NODEINFO.DAT")};
}

std::vector<StepFile> SecLevelFiles(RunState& state) {
  return {InPlace(state.settings.WildcatDir, "SECLEVEL.DAT", "SECLEVEL.DAT")};
}

// Written anew with a backup when a conference is deleted, else in place.
std::vector<StepFile> AllUsersFiles(RunState& state) {
  bool deletions = false;
  for (const conferences::ConfNode& node : state.confList) deletions = deletions || node.Deleted;
  const std::string directory = conferences::UserDir(state.makeWildRecord);
  if (!deletions) return {InPlace(directory, "ALLUSERS.DAT", "ALLUSERS.DAT")};
  return {BoardRewrite(directory, "ALLUSERS.DAT")};
}

std::vector<StepFile> NoFiles(RunState&) { return {}; }

std::vector<StepFile> TomcatFiles(RunState& state) {
  StepFile file = MailRewrite(state.settings.WildcatDir, "tomcat.cfg", "TOMCAT.CFG", OpenMode::kText, false);
  // The one exception: the updater spells this temporary file as it shows
  // the file's name, in upper case.
  file.temporary = state.settings.WildcatDir + "TOMCAT.$$$";
  return {file};
}

std::vector<StepFile> MailerFiles(RunState& state) {
  const config::Settings& settings = state.settings;
  std::vector<StepFile> files;
  const std::string& areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  if (settings.AREAS)
    files.push_back(MailRewrite(areaDir, "AREAS.BBS", "AREAS.BBS", OpenMode::kText, true));
  if (settings.AREASFILE) {
    files.push_back(ListFile(settings.AreasFileList));
    AddListed(state, settings.AreasFileList, false, "DVN", files);
  }
  if (settings.WILDMAIL)
    files.push_back(MailRewrite(settings.MailerDir, "wm.cfg", "WM.CFG", OpenMode::kText, true));
  if (settings.GOMAIL)
    files.push_back(MailRewrite(settings.GoMailDir, "gomail.dat", "GOMAIL.DAT", OpenMode::kRecord, true));
  return files;
}

std::vector<StepFile> TnetFiles(RunState& state) {
  const config::Settings& settings = state.settings;
  std::vector<StepFile> files;
  if (settings.TNET)
    files.push_back(MailRewrite(settings.WildcatDir, "TNET.CFG", "TNET.CFG", OpenMode::kText, true));
  if (settings.TNETFILE) {
    files.push_back(ListFile(settings.TnetFileList));
    AddListed(state, settings.TnetFileList, true, "dvn", files);
  }
  return files;
}

template <void (*Update)(RunState&)>
void Run(RunState& state, const board::MessagePlan*) {
  Update(state);
}

void RunMessageBase(RunState& state, const board::MessagePlan* plan) {
  if (plan == nullptr) board::UpdateMessageBase(state);
  else board::CarryOutMessagePlan(state, *plan, board::MoveModeOf(state.dos));
}

}  // namespace

const std::vector<Step>& ProcessingSteps() {
  static const std::vector<Step> kSteps = {
      {"UpdateConfDesc", "CONFDESC.DAT", Run<board::UpdateConfDesc>, ConfDescFiles},
      {"UpdateMakeWild", "MAKEWILD.DAT", Run<board::UpdateMakeWild>, MakeWildFiles},
      {"UpdateNodeInfo", "NODEINFO.DAT", Run<board::UpdateNodeInfo>, NodeInfoFiles},
      {"UpdateSecLevels", "SECLEVEL.DAT", Run<board::UpdateSecLevels>, SecLevelFiles},
      {"UpdateAllUsers", "ALLUSERS.DAT", Run<board::UpdateAllUsers>, AllUsersFiles},
      {kMessageBaseStep, "the message base files", RunMessageBase, NoFiles},
      {"UpdateTomcatFile", "TOMCAT.CFG", Run<mailers::UpdateTomcatFile>, TomcatFiles},
      {"UpdateMailerFiles", "the mailer files", Run<mailers::UpdateMailerFiles>, MailerFiles},
      {"UpdateTnetFiles", "the TNet! files", Run<mailers::UpdateTnetFiles>, TnetFiles},
  };
  return kSteps;
}

std::size_t StepIndex(const std::string& name) {
  const std::vector<Step>& steps = ProcessingSteps();
  std::size_t index = 0;
  while (index < steps.size() && name != steps[index].name) ++index;
  return index;
}

}  // namespace shell
