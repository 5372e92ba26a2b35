/*
 * Lays out the processing run as an ordered table of steps and supplies what they need. A step's
 * function turns the settings and board data in RunState into StepFile entries: paths, open mode,
 * backup, temporary file and a Work function. The executor calls Work later, when it reaches the
 * file, so the transform is built from state.Board as the earlier steps left it. The conference
 * list there is the common source of the new numbers, and the MAKEWILD.DAT step also stores its
 * record there, which later steps use to find their directories. For that reason the order of the
 * table matters.
 */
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

// A file rewritten where it stands.
StepFile InPlace(const std::string& directory, const char* name, const char* shown) {
  // The directory is joined to the name with no separator, so it must already end in one. Backup
  // and Temporary stay empty, and AllUsersWork takes an empty Backup as the sign of an in-place
  // update.
  StepFile file;
  file.Path = directory + name;
  file.ShownName = directory + shown;
  file.Required = true;
  return file;
}

// A whole-file rewrite writes the new file first under the same name with
// the extension $$$ and keeps the old one as its backup: a board record file
// as NAME.DVN, a mail file as its name in lower case with the extension dvn.
StepFile Rewritten(const std::string& directory, const char* name, const char* shown, OpenMode mode, bool required,
                   const std::string& backup) {
  // Starts from the in-place entry, then overrides Required, which InPlace sets to true. The
  // backup is passed as a bare name and placed in the same directory as the file.
  StepFile file = InPlace(directory, name, shown);
  file.Mode = mode;
  file.Required = required;
  file.Backup = directory + backup;
  file.Temporary = directory + mailers::ForceExtension(name, kTemporaryExtension);
  return file;
}

StepFile BoardRewrite(const std::string& directory, const char* name) {
  return Rewritten(directory, name, name, OpenMode::kRecord, true, mailers::ForceExtension(name, "DVN"));
}

// A mail file's status line names it as it is shown.
StepFile MailRewrite(const std::string& directory, const char* name, const char* shown, OpenMode mode, bool required) {
  // The backup takes the lower-case name but the temporary file keeps the case of name: AREAS.BBS
  // is backed up as areas.dvn and written first as AREAS.$$$.
  StepFile file =
      Rewritten(directory, name, shown, mode, required, mailers::ForceExtension(dos::AsciiLowerText(name), "dvn"));
  file.Status = std::string("Updating ") + shown;
  return file;
}

// The entry for the list itself. It has no Work, backup or temporary file, because the files named
// in the list are what gets rewritten; AddListed makes their entries.
StepFile ListFile(const std::string& path) {
  StepFile file;
  file.Path = path;
  file.ShownName = path;
  file.Mode = OpenMode::kText;
  file.Required = true;
  file.Touched = false;
  return file;
}

// The transforms, made as the executor reaches each file.

FileWork ConfDescWork(RunState& state, const StepFile&) {
  // The closure holds state by reference, so the RunState must outlive the work, and the
  // conference list is read when the work runs.
  return PickedRecordWork{[&state](const board::RecordSource& readAt, const board::RecordSink& write) {
    board::RenumberConfDesc(state.Board.ConfList, readAt, write, state.Screen);
  }};
}

FileWork MakeWildWork(RunState& state, const StepFile&) {
  namespace makewild = conferences::makewild;
  FirstRecordWork work;
  work.Size = makewild::kRecordSize;
  work.Change = [&state](uint8_t* record) { board::RemapMakeWild(record, state.Board.ConfList, state.Screen); };
  // The later steps find the node and user directories and the count of
  // live conferences in it.
  work.Keep = [&state](const uint8_t* record) {
    std::memcpy(state.Board.MakeWildRecord.Bytes.data(), record, makewild::kRecordSize);
    // Replaces the live count with the one in the record. AllUsersWork later sizes the new user
    // records from it, while InitialConfCount still gives the old size.
    state.Board.ConfCount = conferences::GetU16(record + makewild::kConfCount);
  };
  return work;
}

FileWork NodeInfoWork(RunState& state, const StepFile&) {
  namespace nodeinfo = conferences::nodeinfo;
  FirstRecordWork work;
  work.Size = nodeinfo::kRecordSize;
  work.Change = [&state](uint8_t* record) { board::RemapNodeInfo(record, state.Board.ConfList, state.Screen); };
  work.Keep = [&state](const uint8_t* record) {
    std::memcpy(state.Board.NodeInfoRecord.data(), record, nodeinfo::kRecordSize);
  };
  return work;
}

FileWork SecLevelWork(RunState& state, const StepFile&) {
  constexpr std::size_t kSize = conferences::seclevel::kRecordSize;
  // The table is made once for the whole file and shared with the closure, which runs after this
  // function has returned.
  auto renumbering = std::make_shared<const board::Renumbering>(board::MakeRenumbering(state.Board.ConfList));
  RecordWork work;
  work.RecordSize = kSize;
  work.Shape = [renumbering, &state](uint8_t* record, board::RecordPieces& pieces) {
    const bool changed = board::RemapSecLevel(record, *renumbering, state.Screen);
    // The record is passed on whole whether or not it changed; the returned flag alone tells the
    // two cases apart.
    pieces.Add(record, kSize);
    return changed;
  };
  return work;
}

// The user file's remap with the renumbering it goes by.
struct UserJob {
  // Must stay declared before Remap: members are initialised in declaration order, and Remap's
  // constructor is handed this table.
  board::Renumbering Renumbering;
  board::UserRemap Remap;
  UserJob(RunState& state, std::size_t inLength, std::size_t outLength)
      : Renumbering(board::MakeRenumbering(state.Board.ConfList)),
        Remap(Renumbering, inLength, outLength, state.Screen) {}
};

FileWork AllUsersWork(RunState& state, const StepFile& file) {
  namespace allusers = conferences::allusers;
  // AllUsersFiles sets a backup just when a conference is deleted, so this repeats its choice
  // without testing the list again.
  const bool rewrite = !file.Backup.empty();
  const std::size_t oldLength = allusers::RecordLength(state.Board.InitialConfCount);
  // An in-place update must keep the record length, or the records after the first would no longer
  // lie where they are read. A rewrite may change it, as the length follows the conference count.
  const std::size_t newLength = rewrite ? allusers::RecordLength(state.Board.ConfCount) : oldLength;
  // One job serves both closures below, so the header and the user records go through the same
  // UserRemap.
  auto job = std::make_shared<UserJob>(state, oldLength, newLength);
  RecordWork work;
  // The header takes up the length of one user record, so it changes size along with the records.
  work.HeaderIn = oldLength;
  work.HeaderOut = newLength;
  work.RecordSize = oldLength;
  if (rewrite) {
    // The header is renewed inside this buffer, so it must hold the old and the new form,
    // whichever is longer, and never less than kUserHeaderWorkArea.
    work.HeaderWorkArea = std::max({board::kUserHeaderWorkArea, oldLength, newLength});
    work.RenewHeader = [job](uint8_t* header) { job->Remap.RenewHeader(header); };
  }
  work.Shape = [job](uint8_t* record, board::RecordPieces& pieces) { return job->Remap.Shape(record, pieces); };
  return work;
}

FileWork TomcatWork(RunState& state, const StepFile&) {
  // The number table is built here and moved into the closure, so the line rewrite needs nothing
  // more from state.
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.Board.ConfList)](const mailers::LineSource& in,
                                                                                    const mailers::LineSink& out) {
    mailers::RewriteShortnameLines(in, out, numbers);
  }};
}

FileWork AreaWork(RunState& state, const StepFile&) {
  // Unlike the other line works this one also keeps state, for the SORT setting and the memory
  // pool it passes on when it runs.
  return LineWork{[&state, numbers = conferences::MakeNewNumberTable(state.Board.ConfList)](
                      const mailers::LineSource& in, const mailers::LineSink& out) {
    mailers::RewriteAreaLines(in, out, numbers, state.Settings.SORT, &state.Pool);
  }};
}

FileWork NetmailWork(RunState& state, const StepFile&) {
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.Board.ConfList)](const mailers::LineSource& in,
                                                                                    const mailers::LineSink& out) {
    mailers::RewriteNetmailLines(in, out, numbers);
  }};
}

FileWork GoMailWork(RunState& state, const StepFile&) {
  FirstRecordWork work;
  work.Size = conferences::gomail::kRecordSize;
  work.Change = [&state](uint8_t* record) { mailers::RenumberGoMailRecord(record, state.Board.ConfList); };
  return work;
}

FileWork TnetWork(RunState& state, const StepFile&) {
  return LineWork{[numbers = conferences::MakeNewNumberTable(state.Board.ConfList)](const mailers::LineSource& in,
                                                                                    const mailers::LineSink& out) {
    mailers::RewriteTnetBlocks(in, out, numbers);
  }};
}

// The files a list names, each rewritten with its own backup extension.
void AddListed(RunState& state, const std::string& list, bool tnetList, const char* backupExtension,
               FileWork (*work)(RunState&, const StepFile&), std::vector<StepFile>& files) {
  // The list is read while the step's files are being collected, so the entries reflect its
  // contents at that moment.
  for (const std::string& path : mailers::ListedFiles(state.Dos, list, tnetList, true)) {
    StepFile file;
    file.Path = path;
    file.ShownName = path;
    file.Mode = OpenMode::kText;
    file.Backup = mailers::ForceExtension(path, backupExtension);
    file.Temporary = mailers::ForceExtension(path, kTemporaryExtension);
    file.Status = "Updating " + dos::UpperText(mailers::FileNamePart(path));
    // Stores the function, not its result, so a separate transform is made for each listed file.
    file.Work = work;
    files.push_back(file);
  }
}

std::vector<StepFile> ConfDescFiles(RunState& state) {
  StepFile file = BoardRewrite(state.Settings.WildcatDir, "CONFDESC.DAT");
  file.Work = ConfDescWork;
  return {file};
}

std::vector<StepFile> MakeWildFiles(RunState& state) {
  StepFile file = InPlace(state.Settings.WildcatDir, "makewild.dat", "MAKEWILD.DAT");
  file.Work = MakeWildWork;
  return {file};
}

std::vector<StepFile> NodeInfoFiles(RunState& state) {
  // The directory comes from the stored MAKEWILD.DAT record, so this must be called after that
  // record is in state.Board.
  StepFile file = InPlace(conferences::NodeDir(state.Board.MakeWildRecord), "NODEINFO.DAT", "NODEINFO.DAT");
  file.Work = NodeInfoWork;
  return {file};
}

std::vector<StepFile> SecLevelFiles(RunState& state) {
  StepFile file = InPlace(state.Settings.WildcatDir, "SECLEVEL.DAT", "SECLEVEL.DAT");
  file.Work = SecLevelWork;
  return {file};
}

// Written anew with a backup when a conference is deleted, else in place
// (through a pre-image of each batch when there is no room for undo data).
std::vector<StepFile> AllUsersFiles(RunState& state) {
  const bool deletions = std::any_of(state.Board.ConfList.begin(), state.Board.ConfList.end(),
                                     [](const conferences::ConfNode& node) { return node.Deleted; });
  const std::string directory = conferences::UserDir(state.Board.MakeWildRecord);
  StepFile file =
      deletions ? BoardRewrite(directory, "ALLUSERS.DAT") : InPlace(directory, "ALLUSERS.DAT", "ALLUSERS.DAT");
  // A rewrite already keeps the old file as its backup, so the pre-image is asked for only when
  // updating in place.
  file.PreImageWithoutUndo = !deletions;
  file.Work = AllUsersWork;
  return {file};
}

// Used by the message base step, which lists no StepFile; its row sets a final flag that the other
// rows leave at its default.
std::vector<StepFile> NoFiles(RunState&) { return {}; }

std::vector<StepFile> TomcatFiles(RunState& state) {
  StepFile file = MailRewrite(state.Settings.WildcatDir, "tomcat.cfg", "TOMCAT.CFG", OpenMode::kText, false);
  // The one exception: this temporary file is spelt as the file's name is
  // shown, in upper case.
  file.Temporary = state.Settings.WildcatDir + "TOMCAT.$$$";
  file.OnlyIfThere = true;
  file.Work = TomcatWork;
  return {file};
}

std::vector<StepFile> MailerFiles(RunState& state) {
  const config::Settings& settings = state.Settings;
  std::vector<StepFile> files;
  // Either WildMail setting takes precedence: with WILDMAIL and GOMAIL both on, AREAS.BBS is
  // looked for in MailerDir.
  const std::string& areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  if (settings.AREAS) {
    files.push_back(MailRewrite(areaDir, "AREAS.BBS", "AREAS.BBS", OpenMode::kText, true));
    // Must follow the push, since MailRewrite has already set the plain "Updating AREAS.BBS".
    if (settings.SORT) files.back().Status = "Updating/Sorting AREAS.BBS";
    files.back().Work = AreaWork;
  }
  if (settings.AREASFILE) {
    // The list goes in ahead of its files. With AREAS, a list of two files and WILDMAIL, the order
    // is AREAS.BBS, the list, the two files, WM.CFG.
    files.push_back(ListFile(settings.AreasFileList));
    AddListed(state, settings.AreasFileList, false, "DVN", AreaWork, files);
  }
  if (settings.WILDMAIL) {
    files.push_back(MailRewrite(settings.MailerDir, "wm.cfg", "WM.CFG", OpenMode::kText, true));
    files.back().Work = NetmailWork;
  }
  if (settings.GOMAIL) {
    // A record file: opened for reading and writing, so a read-only one is
    // refused before its temporary file exists.
    files.push_back(MailRewrite(settings.GoMailDir, "gomail.dat", "GOMAIL.DAT", OpenMode::kRecord, true));
    files.back().Work = GoMailWork;
  }
  return files;
}

std::vector<StepFile> TnetFiles(RunState& state) {
  const config::Settings& settings = state.Settings;
  std::vector<StepFile> files;
  if (settings.TNET) {
    files.push_back(MailRewrite(settings.WildcatDir, "TNET.CFG", "TNET.CFG", OpenMode::kText, true));
    files.back().Work = TnetWork;
  }
  if (settings.TNETFILE) {
    files.push_back(ListFile(settings.TnetFileList));
    AddListed(state, settings.TnetFileList, true, "dvn", TnetWork, files);
  }
  // Empty when neither TNet! setting is on.
  return files;
}

// CONFDESC.DAT's rewrite leaves out the deleted conferences: the user file
// is then written anew.
void SettleDeletions(RunState& state) {
  // False for an empty list. AllUsersFiles makes the same test on the list itself and does not
  // read this flag.
  state.Board.DeletionsMade = std::any_of(state.Board.ConfList.begin(), state.Board.ConfList.end(),
                                          [](const conferences::ConfNode& node) { return node.Deleted; });
}

}  // namespace

const std::vector<Step>& ProcessingSteps() {
  // Built on the first call and kept for the rest of the program, so references into it stay
  // valid. MAKEWILD.DAT must stay ahead of NODEINFO.DAT and ALLUSERS.DAT, whose directories come
  // from its record.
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

// Finds a step by its exact name: "UpdateMakeWild" gives 1. An unknown name gives the size of the
// table, so check the result before using it as an index.
std::size_t StepIndex(const std::string& name) {
  const std::vector<Step>& steps = ProcessingSteps();
  std::size_t index = 0;
  while (index < steps.size() && name != steps[index].Name) ++index;
  return index;
}

}  // namespace shell
