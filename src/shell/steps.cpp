#include "shell/steps.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "board/updaters.h"
#include "conferences/layouts.h"
#include "dos/text_rules.h"
#include "mailers/line_rules.h"
#include "mailers/listed_files.h"

namespace shell {

namespace {

using conferences::RunState;

// A file rewritten where it stands.
StepFile InPlace(const std::string& directory, const char* name, const char* shown) {
  StepFile file;
  file.path = directory + name;
  file.shownName = directory + shown;
  file.required = true;
  return file;
}

// A whole-file rewrite writes the new file first under the same name with
// the extension $$$ and keeps the old one as its backup: a board record file
// as NAME.DVN, a mail file as its name in lower case with the extension dvn.
StepFile Rewritten(const std::string& directory, const char* name, const char* shown, OpenMode mode, bool required,
                   const std::string& backup) {
  StepFile file = InPlace(directory, name, shown);
  file.mode = mode;
  file.required = required;
  file.backup = directory + backup;
  file.temporary = directory + mailers::ForceExtension(name, "$$$");
  return file;
}

StepFile BoardRewrite(const std::string& directory, const char* name) {
  return Rewritten(directory, name, name, OpenMode::kRecord, true, mailers::ForceExtension(name, "DVN"));
}

// A mail file's status line names it as it is shown.
StepFile MailRewrite(const std::string& directory, const char* name, const char* shown, OpenMode mode,
                     bool required) {
  StepFile file =
      Rewritten(directory, name, shown, mode, required, mailers::ForceExtension(dos::AsciiLowerText(name), "dvn"));
  file.status = std::string("Updating ") + shown;
  return file;
}

StepFile ListFile(const std::string& path) {
  StepFile file;
  file.path = path;
  file.shownName = path;
  file.mode = OpenMode::kText;
  file.required = true;
  file.touched = false;
  return file;
}

// The transforms, made as the executor reaches each file.

FileWork ConfDescWork(RunState& state, const StepFile&) {
  return PickedRecordWork{[&state](const board::RecordSource& readAt, const board::RecordSink& write) {
    board::RenumberConfDesc(state.confList, readAt, write, state.screen);
  }};
}

FileWork MakeWildWork(RunState& state, const StepFile&) {
  namespace makewild = conferences::makewild;
  FirstRecordWork work;
  work.size = makewild::kRecordSize;
  work.change = [&state](uint8_t* record) { board::RemapMakeWild(record, state.confList, state.screen); };
  // The later steps find the node and user directories and the count of
  // live conferences in it.
  work.keep = [&state](const uint8_t* record) {
    std::memcpy(state.makeWildRecord.bytes.data(), record, makewild::kRecordSize);
    state.ConfCount = conferences::GetU16(record + makewild::kConfCount);
  };
  return work;
}

FileWork NodeInfoWork(RunState& state, const StepFile&) {
  namespace nodeinfo = conferences::nodeinfo;
  FirstRecordWork work;
  work.size = nodeinfo::kRecordSize;
  work.change = [&state](uint8_t* record) { board::RemapNodeInfo(record, state.confList, state.screen); };
  work.keep = [&state](const uint8_t* record) {
    std::memcpy(state.nodeInfoRecord.data(), record, nodeinfo::kRecordSize);
  };
  return work;
}

FileWork SecLevelWork(RunState& state, const StepFile&) {
  constexpr std::size_t kSize = conferences::seclevel::kRecordSize;
  auto renumbering = std::make_shared<const board::Renumbering>(board::MakeRenumbering(state.confList));
  RecordWork work;
  work.recordSize = kSize;
  work.shape = [renumbering, &state](uint8_t* record, board::RecordPieces& pieces) {
    const bool changed = board::RemapSecLevel(record, *renumbering, state.screen);
    pieces.Add(record, kSize);
    return changed;
  };
  return work;
}

// The user file's remap with the renumbering it goes by.
struct UserJob {
  board::Renumbering renumbering;
  board::UserRemap remap;
  UserJob(RunState& state, std::size_t inLength, std::size_t outLength)
      : renumbering(board::MakeRenumbering(state.confList)),
        remap(renumbering, inLength, outLength, state.screen) {}
};

FileWork AllUsersWork(RunState& state, const StepFile& file) {
  namespace allusers = conferences::allusers;
  const bool rewrite = !file.backup.empty();
  const std::size_t oldLength = allusers::RecordLength(state.InitialConfCount);
  const std::size_t newLength = rewrite ? allusers::RecordLength(state.ConfCount) : oldLength;
  auto job = std::make_shared<UserJob>(state, oldLength, newLength);
  RecordWork work;
  work.headerIn = oldLength;
  work.headerOut = newLength;
  work.recordSize = oldLength;
  if (rewrite) {
    work.headerWorkArea = std::max({board::kUserHeaderWorkArea, oldLength, newLength});
    work.renewHeader = [job](uint8_t* header) { job->remap.RenewHeader(header); };
  }
  work.shape = [job](uint8_t* record, board::RecordPieces& pieces) { return job->remap.Shape(record, pieces); };
  return work;
}

FileWork TomcatWork(RunState& state, const StepFile&) {
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.confList)](const mailers::LineSource& in,
                                                                              const mailers::LineSink& out) {
    mailers::RewriteShortnameLines(in, out, numbers);
  }};
}

FileWork AreaWork(RunState& state, const StepFile&) {
  return LineWork{[&state, numbers = conferences::MakeNewNumberTable(state.confList)](
                      const mailers::LineSource& in, const mailers::LineSink& out) {
    mailers::RewriteAreaLines(in, out, numbers, state.settings.SORT, &state.pool);
  }};
}

FileWork NetmailWork(RunState& state, const StepFile&) {
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.confList)](const mailers::LineSource& in,
                                                                              const mailers::LineSink& out) {
    mailers::RewriteNetmailLines(in, out, numbers);
  }};
}

FileWork GoMailWork(RunState& state, const StepFile&) {
  FirstRecordWork work;
  work.size = conferences::gomail::kRecordSize;
  work.change = [&state](uint8_t* record) { mailers::RenumberGoMailRecord(record, state.confList); };
  return work;
}

FileWork TnetWork(RunState& state, const StepFile&) {
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.confList)](const mailers::LineSource& in,
                                                                              const mailers::LineSink& out) {
    mailers::RewriteTnetBlocks(in, out, numbers);
  }};
}

// The files a list names, each rewritten with its own backup extension.
void AddListed(RunState& state, const std::string& list, bool tnetList, const char* backupExtension,
               FileWork (*work)(RunState&, const StepFile&), std::vector<StepFile>& files) {
  for (const std::string& path : mailers::ListedFiles(state, list, tnetList, true)) {
    StepFile file;
    file.path = path;
    file.shownName = path;
    file.mode = OpenMode::kText;
    file.backup = mailers::ForceExtension(path, backupExtension);
    file.temporary = mailers::ForceExtension(path, "$$$");
    file.status = "Updating " + dos::UpperText(mailers::FileNamePart(path));
    file.work = work;
    files.push_back(file);
  }
}

std::vector<StepFile> ConfDescFiles(RunState& state) {
  StepFile file = BoardRewrite(state.settings.WildcatDir, "CONFDESC.DAT");
  file.work = ConfDescWork;
  return {file};
}

std::vector<StepFile> MakeWildFiles(RunState& state) {
  StepFile file = InPlace(state.settings.WildcatDir, "makewild.dat", "MAKEWILD.DAT");
  file.work = MakeWildWork;
  return {file};
}

std::vector<StepFile> NodeInfoFiles(RunState& state) {
  StepFile file = InPlace(conferences::NodeDir(state.makeWildRecord), "NODEINFO.DAT", "NODEINFO.DAT");
  file.work = NodeInfoWork;
  return {file};
}

std::vector<StepFile> SecLevelFiles(RunState& state) {
  StepFile file = InPlace(state.settings.WildcatDir, "SECLEVEL.DAT", "SECLEVEL.DAT");
  file.work = SecLevelWork;
  return {file};
}

// Written anew with a backup when a conference is deleted, else in place
// (through a pre-image of each batch when there is no room for undo data).
std::vector<StepFile> AllUsersFiles(RunState& state) {
  const bool deletions = std::any_of(state.confList.begin(), state.confList.end(),
                                     [](const conferences::ConfNode& node) { return node.Deleted; });
  const std::string directory = conferences::UserDir(state.makeWildRecord);
  StepFile file = deletions ? BoardRewrite(directory, "ALLUSERS.DAT") : InPlace(directory, "ALLUSERS.DAT", "ALLUSERS.DAT");
  file.preImageWithoutUndo = !deletions;
  file.work = AllUsersWork;
  return {file};
}

std::vector<StepFile> NoFiles(RunState&) { return {}; }

std::vector<StepFile> TomcatFiles(RunState& state) {
  StepFile file = MailRewrite(state.settings.WildcatDir, "tomcat.cfg", "TOMCAT.CFG", OpenMode::kText, false);
  // The one exception: this temporary file is spelt as the file's name is
  // shown, in upper case.
  file.temporary = state.settings.WildcatDir + "TOMCAT.$$$";
  file.onlyIfThere = true;
  file.work = TomcatWork;
  return {file};
}

std::vector<StepFile> MailerFiles(RunState& state) {
  const config::Settings& settings = state.settings;
  std::vector<StepFile> files;
  const std::string& areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  if (settings.AREAS) {
    files.push_back(MailRewrite(areaDir, "AREAS.BBS", "AREAS.BBS", OpenMode::kText, true));
    if (settings.SORT) files.back().status = "Updating/Sorting AREAS.BBS";
    files.back().work = AreaWork;
  }
  if (settings.AREASFILE) {
    files.push_back(ListFile(settings.AreasFileList));
    AddListed(state, settings.AreasFileList, false, "DVN", AreaWork, files);
  }
  if (settings.WILDMAIL) {
    files.push_back(MailRewrite(settings.MailerDir, "wm.cfg", "WM.CFG", OpenMode::kText, true));
    files.back().work = NetmailWork;
  }
  if (settings.GOMAIL) {
    // A record file: opened for reading and writing, so a read-only one is
    // refused before its temporary file exists.
    files.push_back(MailRewrite(settings.GoMailDir, "gomail.dat", "GOMAIL.DAT", OpenMode::kRecord, true));
    files.back().work = GoMailWork;
  }
  return files;
}

std::vector<StepFile> TnetFiles(RunState& state) {
  const config::Settings& settings = state.settings;
  std::vector<StepFile> files;
  if (settings.TNET) {
    files.push_back(MailRewrite(settings.WildcatDir, "TNET.CFG", "TNET.CFG", OpenMode::kText, true));
    files.back().work = TnetWork;
  }
  if (settings.TNETFILE) {
    files.push_back(ListFile(settings.TnetFileList));
    AddListed(state, settings.TnetFileList, true, "dvn", TnetWork, files);
  }
  return files;
}

// CONFDESC.DAT's rewrite leaves out the deleted conferences: the user file
// is then written anew.
void SettleDeletions(RunState& state) {
  state.DeletionsMade = std::any_of(state.confList.begin(), state.confList.end(),
                                    [](const conferences::ConfNode& node) { return node.Deleted; });
}

}  // namespace

const std::vector<Step>& ProcessingSteps() {
  static const std::vector<Step> kSteps = {
      {"UpdateConfDesc", "CONFDESC.DAT", " Status ", WindowAt::kAfterOpenUnlessDone, ConfDescFiles, SettleDeletions},
      {"UpdateMakeWild", "MAKEWILD.DAT", " Updating MAKEWILD.DAT ", WindowAt::kFirst, MakeWildFiles},
      {"UpdateNodeInfo", "NODEINFO.DAT", " Updating NODEINFO.DAT ", WindowAt::kAfterOpen, NodeInfoFiles},
      {"UpdateSecLevels", "SECLEVEL.DAT", " Updating SECURITY.DAT ", WindowAt::kAfterOpen, SecLevelFiles},
      {"UpdateAllUsers", "ALLUSERS.DAT", " Updating USERINFO.DAT ", WindowAt::kAfterOpen, AllUsersFiles},
      {kMessageBaseStep, "the message base files", nullptr, WindowAt::kFirst, NoFiles, nullptr, true},
      {"UpdateTomcatFile", "TOMCAT.CFG", " Updating TomCat! File ", WindowAt::kFirst, TomcatFiles},
      {"UpdateMailerFiles", "the mailer files", " Updating Mailer Files ", WindowAt::kFirst, MailerFiles},
      {"UpdateTnetFiles", "the TNet! files", " Updating TNet! Files ", WindowAt::kFirst, TnetFiles},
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
