#include "board/message_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <memory>
#include <set>

#include "board/progress.h"
#include "board/updaters.h"
#include "dos/host_files.h"
#include "dos/keep.h"
#include "dos/name_case.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"

namespace board {

namespace {

// "005" for 5: the number in a message-base file name.
std::string MsgFileNumber(uint16_t n) { return dos::PadLeft(dos::Decimal(n), 3, '0'); }

// The final and temporary names of one message-base file, before and after
// the number, as the step spells them (lower case when the file renamed is
// named in lower case, name_case.h).
struct MessageFile {
  const char* finalPrefix;
  const char* finalSuffix;
  const char* temporaryPrefix;
  const char* temporarySuffix;
};

// In the order the files are renamed.
constexpr std::array<MessageFile, 5> kRenamed = {{
    {"MSG", ".DAT", "MSG", ".$AT"},
    {"MSG", ".DIA", "MSG", ".$IA"},
    {"MSG", ".IX", "MSG", ".$X"},
    {"origin.", "", "orig$$.", ""},
    {"MSG", ".CRC", "MSG", ".$RC"},
}};

// In the order the files of a deleted or cleared conference are deleted.
constexpr std::array<std::pair<const char*, const char*>, 5> kDeleted = {{
    {"msg", ".dat"},
    {"msg", ".dia"},
    {"msg", ".ix"},
    {"msg", ".crc"},
    {"origin.", ""},
}};

std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The name part of a DOS path, as written.
std::string DosFileName(const std::string& path) {
  std::size_t start = path.find_last_of("\\/");
  start = start == std::string::npos ? 0 : start + 1;
  if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
  return path.substr(start);
}

struct Entry {
  uint64_t inode = 0;
  bool directory = false;
  bool readOnly = false;  // a plain file whose write bits are all off
  int openable = -1;      // -1: not asked yet
};

// One directory as the step will find it, changed as the step would change
// it: names matched without regard to case, an exact spelling first.
struct DirectoryModel {
  std::string host;  // empty: the directory cannot be found
  std::map<std::string, Entry> entries;
  std::map<std::string, std::set<std::string>> byFold;
  std::set<std::string> keptNames;  // names taken in its DORVANE.UND

  void Insert(const std::string& name, const Entry& entry) {
    entries[name] = entry;
    byFold[Fold(name)].insert(name);
  }
  void Erase(const std::string& name) {
    entries.erase(name);
    auto folded = byFold.find(Fold(name));
    folded->second.erase(name);
    if (folded->second.empty()) byFold.erase(folded);
  }
  // The spelling the lookup finds; empty when none.
  std::string Match(const std::string& name) const {
    if (entries.count(name) != 0) return name;
    auto folded = byFold.find(Fold(name));
    return folded == byFold.end() ? std::string() : *folded->second.begin();
  }
};

struct Planner {
  conferences::RunState& state;
  MessagePlan plan;
  std::map<std::string, std::unique_ptr<DirectoryModel>> models;
  std::set<std::string> changed;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;

  // The model of the directory a DOS path's file lies in, and the name.
  DirectoryModel& ModelOf(const std::string& dosPath, std::string& name) {
    name = DosFileName(dosPath);
    const std::string resolved = dos::ResolvePath(state.dos, dosPath);
    const std::string directory = resolved.empty() ? std::string() : dos::host::DirectoryOf(resolved);
    std::unique_ptr<DirectoryModel>& model = models[directory];
    if (model == nullptr) {
      model = std::make_unique<DirectoryModel>();
      model->host = directory;
      if (!directory.empty()) Read(*model);
    }
    return *model;
  }

  static void Read(DirectoryModel& model) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(model.host.c_str()), ::closedir);
    if (dir == nullptr) {
      model.host.clear();
      return;
    }
    while (dirent* item = ::readdir(dir.get())) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat((model.host + "/" + name).c_str(), &st) != 0) continue;
      Entry entry;
      entry.inode = st.st_ino;
      entry.directory = S_ISDIR(st.st_mode);
      entry.readOnly = S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
      model.Insert(name, entry);
    }
  }

  bool Openable(DirectoryModel& model, Entry& entry, const std::string& name) {
    if (entry.openable < 0) {
      // Asked of the file where it lies now, before any move: the same file.
      entry.openable = dos::host::CanOpenRecord(state.dos, model.host + "/" + name) ? 1 : 0;
    }
    return entry.openable == 1;
  }

  void Move(DirectoryModel& model, const std::string& from, const std::string& to) {
    const Entry entry = model.entries.at(from);
    plan.moves.push_back({model.host + "/" + from, model.host + "/" + to, entry.inode, conference, stage});
    model.Erase(from);
    model.Insert(to, entry);
    changed.insert(model.host);
  }

  // A deleted file goes to DORVANE.UND under its own name (numbered on the
  // rare second use of a name).
  void MoveAside(DirectoryModel& model, const std::string& name) {
    std::string kept = name;
    for (int n = 1; model.keptNames.count(kept) != 0; ++n) kept = name + "." + std::to_string(n);
    model.keptNames.insert(kept);
    const Entry entry = model.entries.at(name);
    plan.moves.push_back({model.host + "/" + name, model.host + "/" + dos::kKeepDirectoryName + "/" + kept,
                          entry.inode, conference, stage});
    model.Erase(name);
    changed.insert(model.host);
  }

  // DeleteFile: a file that cannot be deleted is passed over.
  void Delete(const std::string& dosPath) {
    std::string name;
    DirectoryModel& model = ModelOf(dosPath, name);
    const std::string found = model.Match(name);
    if (found.empty()) return;
    const Entry& entry = model.entries.at(found);
    if (entry.directory || entry.readOnly) return;
    MoveAside(model, found);
  }

  // ReplaceFile: the target goes if it is there, then the source takes its
  // name if the source is there.
  void Replace(const std::string& sourcePath, const std::string& targetPath) {
    std::string sourceName, targetName;
    DirectoryModel& model = ModelOf(targetPath, targetName);
    ModelOf(sourcePath, sourceName);
    const std::string target = model.Match(targetName);
    const std::string source = model.Match(sourceName);
    const bool replacement = !source.empty() && Openable(model, model.entries.at(source), source);
    if (!source.empty() && !replacement) dos::RaiseRunTimeError(dos::kAccessDenied);
    const bool old = !target.empty() && Openable(model, model.entries.at(target), target);
    if (old) MoveAside(model, target);
    if (!replacement) return;
    // A new name is lower case when the file moved to it is named so.
    const std::string spelling = target.empty() ? dos::NameInCaseOf(targetName, source) : target;
    if (model.entries.count(spelling) != 0) dos::RaiseRunTimeError(dos::kAccessDenied);
    Move(model, source, spelling);
  }
};

const char* StageText(MoveStage stage) {
  switch (stage) {
    case MoveStage::kDeletion: return "Updating Deletions/Clearings";
    case MoveStage::kToTemporary: return "Creating TEMP Files";
    case MoveStage::kToFinal: return "Renaming TEMP Files";
  }
  return "";
}

// The conferences of the list by position.
std::vector<const conferences::ConfNode*> ListNodes(const conferences::ConfList& list) {
  std::vector<const conferences::ConfNode*> nodes;
  for (const conferences::ConfNode& node : list) nodes.push_back(&node);
  return nodes;
}

// Each changed directory's DORVANE.UND first, then the directory itself:
// a file moved aside is never without a name on disk.
void FlushChanged(conferences::RunState& state, const MessagePlan& plan) {
  if (!state.dos.durable) return;
  for (const std::string& directory : plan.directories) {
    const std::string kept = directory + "/" + dos::kKeepDirectoryName;
    if (dos::IdentityOf(kept).exists) dos::FlushHostDirectory(state.dos, kept);
  }
  for (const std::string& directory : plan.directories) dos::FlushHostDirectory(state.dos, directory);
}

}  // namespace

MessagePlan PlanMessageBase(conferences::RunState& state) {
  Planner planner{state, {}, {}, {}};
  uint16_t counter = 0;
  uint16_t position = 0;
  for (const conferences::ConfNode& node : state.confList) {
    planner.conference = position++;
    const std::string path = node.MsgPath.Str();
    const std::string o = MsgFileNumber(node.Number);
    if (node.Deleted || node.Cleared) {
      planner.stage = MoveStage::kDeletion;
      for (const auto& [prefix, suffix] : kDeleted) planner.Delete(path + prefix + o + suffix);
      if (node.Cleared) ++counter;
    } else {
      if (counter != node.Number) {
        planner.stage = MoveStage::kToTemporary;
        const std::string m = MsgFileNumber(counter);
        for (const MessageFile& file : kRenamed)
          planner.Replace(path + file.finalPrefix + o + file.finalSuffix,
                          path + file.temporaryPrefix + m + file.temporarySuffix);
      }
      ++counter;
    }
  }
  counter = 0;
  position = 0;
  for (const conferences::ConfNode& node : state.confList) {
    planner.conference = position++;
    if (node.Deleted) continue;
    if (!node.Cleared && counter != node.Number) {
      planner.stage = MoveStage::kToFinal;
      const std::string path = node.MsgPath.Str();
      const std::string m = MsgFileNumber(counter);
      for (const MessageFile& file : kRenamed)
        planner.Replace(path + file.temporaryPrefix + m + file.temporarySuffix,
                        path + file.finalPrefix + m + file.finalSuffix);
    }
    ++counter;
  }
  planner.plan.directories.assign(planner.changed.begin(), planner.changed.end());
  return std::move(planner.plan);
}

namespace {

// A run finished after a crash finds a file that a later move of the plan
// has taken on already (to its final name from its temporary one).
bool MovedFurther(const MessagePlan& plan, std::size_t index, const MessageMove& move) {
  for (std::size_t later = index + 1; later < plan.moves.size(); ++later) {
    if (plan.moves[later].inode != move.inode) continue;
    const dos::Identity at = dos::IdentityOf(plan.moves[later].to);
    if (at.exists && at.inode == move.inode) return true;
  }
  return false;
}

}  // namespace

void CarryOutMessagePlan(conferences::RunState& state, const MessagePlan& plan) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating Message Base Files ");
  if (window == nullptr) return;
  const std::vector<const conferences::ConfNode*> nodes = ListNodes(state.confList);
  // Removed files are moved aside while the run keeps its undo data.
  const bool moveAside = state.dos.run != nullptr && state.dos.run->keepForUndo;
  std::set<std::string> keepDirectories;
  int shownConference = -1;
  MoveStage shownStage = MoveStage::kDeletion;
  for (std::size_t index = 0; index < plan.moves.size(); ++index) {
    const MessageMove& move = plan.moves[index];
    if (static_cast<int>(move.conference) != shownConference || move.stage != shownStage) {
      shownConference = move.conference;
      shownStage = move.stage;
      if (move.conference < nodes.size())
        ShowProgress(state.screen, StageText(move.stage), "Conf: " + nodes[move.conference]->Name.Str());
    }
    if (dos::host::DirectoryOf(move.to) != dos::host::DirectoryOf(move.from)) {
      // Moved aside for the undo; deleted outright when no undo is kept.
      if (!moveAside) {
        dos::RemoveFile(state.dos, move.from);
        continue;
      }
      const std::string kept = dos::host::DirectoryOf(move.to);
      if (keepDirectories.insert(kept).second) dos::MakeDirectory(state.dos, kept);
    }
    if (move.stage == MoveStage::kDeletion) {
      // A deleted conference's file that cannot be moved away stays, as a
      // file that cannot be deleted does.
      try {
        if (!moveAside)
          dos::RemoveFile(state.dos, move.from);
        else
          dos::MoveFile(state.dos, move.from, move.to, move.inode);
      } catch (const dos::RunTimeError&) {
      }
      continue;
    }
    if (dos::MoveFile(state.dos, move.from, move.to, move.inode) == dos::MoveResult::kMissing &&
        !MovedFurther(plan, index, move))
      dos::RaiseRunTimeError(dos::kFileNotFound);
  }
  FlushChanged(state, plan);
  screen::CloseStatusWindow(state.screen, window);
}

std::size_t UndoMessagePlan(conferences::RunState& state, const MessagePlan& plan) {
  std::size_t moved = 0;
  for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
    const dos::MoveResult result = dos::MoveFile(state.dos, move->to, move->from, move->inode);
    if (result != dos::MoveResult::kMissing) ++moved;
  }
  FlushChanged(state, plan);
  return moved;
}

}  // namespace board
