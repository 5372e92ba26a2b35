#include "board/message_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "board/progress.h"
#include "board/updaters.h"
#include "dos/host_files.h"
#include "dos/keep.h"
#include "dos/name_case.h"
#include "dos/open_check.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"

namespace board {

namespace {

// "005" for 5: the number in a message-base file name.
std::string MsgFileNumber(uint16_t number) { return dos::PadLeft(dos::Decimal(number), 3, '0'); }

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

// The directory part of a host path, without copying it.
std::string_view DirectoryPart(std::string_view hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : hostPath.substr(0, slash);
}

std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& letter : folded)
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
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
  dos::ListedStatus status;  // looked at when the name is first asked for
  bool looked = false;
  int openable = -1;  // -1: not asked yet
  bool Directory() const { return S_ISDIR(status.mode); }
  // A plain file whose write bits are all off.
  bool ReadOnly() const { return S_ISREG(status.mode) && (status.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }
};

struct Spelling {
  std::string name;
  Entry entry;
};
using Spellings = std::vector<Spelling>;  // of one folded name, in byte order

// A name the model holds: its spellings and which of them.
struct Found {
  Spellings* spellings = nullptr;
  std::size_t index = 0;
  explicit operator bool() const { return spellings != nullptr; }
  Spelling& operator*() const { return (*spellings)[index]; }
  Spelling* operator->() const { return &(*spellings)[index]; }
};

// One directory as the step will find it, changed as the step would change
// it: names matched without regard to case, an exact spelling first. Each
// name is looked at on disk when it is first asked for, before any move of
// the plan has touched it.
struct DirectoryModel {
  std::string host;  // empty: the directory cannot be found
  std::unique_ptr<dos::HeldDirectory> held;  // where its names are looked up
  bool modeDecidesAccess = false;
  // By the folded name; a name moved away leaves its empty list behind.
  std::unordered_map<std::string, Spellings> byFold;
  std::unordered_set<std::string> keptNames;  // names taken in its DORVANE.UND
  bool changed = false;                       // a move is planned in it

  void Insert(const std::string& name, const Entry& entry) {
    Spellings& spellings = byFold[Fold(name)];
    auto at = std::lower_bound(spellings.begin(), spellings.end(), name,
                               [](const Spelling& spelling, const std::string& key) { return spelling.name < key; });
    if (at != spellings.end() && at->name == name)
      at->entry = entry;
    else
      spellings.insert(at, {name, entry});
  }
  static void Erase(const Found& found) {
    found.spellings->erase(found.spellings->begin() + static_cast<std::ptrdiff_t>(found.index));
  }
  // Whether a name is there spelt exactly so.
  bool Holds(const std::string& name) {
    auto folded = byFold.find(Fold(name));
    if (folded == byFold.end()) return false;
    Spellings& spellings = folded->second;
    for (auto at = spellings.begin(); at != spellings.end(); ++at) {
      if (at->name != name) continue;
      if (at->entry.looked || Look(*at)) return true;
      spellings.erase(at);
      return false;
    }
    return false;
  }
  // The spelling the lookup finds; none when no name matches. A name that
  // is gone from disk by the time it is looked at is not there.
  Found Match(const std::string& name) {
    auto folded = byFold.find(Fold(name));
    if (folded == byFold.end()) return {};
    Spellings& spellings = folded->second;
    for (;;) {
      if (spellings.empty()) return {};
      std::size_t index = 0;
      for (std::size_t other = 0; other < spellings.size(); ++other)
        if (spellings[other].name == name) index = other;
      Spelling& spelling = spellings[index];
      if (spelling.entry.looked || Look(spelling)) return {&spellings, index};
      spellings.erase(spellings.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

 private:
  bool Look(Spelling& spelling) const {
    const int directory = held->fd();
    const std::string path = directory >= 0 ? spelling.name : host + "/" + spelling.name;
    spelling.entry.looked = dos::StatListed(directory >= 0 ? directory : AT_FDCWD, path.c_str(), spelling.entry.status);
    return spelling.entry.looked;
  }
};

struct Planner {
  conferences::RunState& state;
  MessagePlan plan;
  std::map<std::string, std::unique_ptr<DirectoryModel>> models;
  // By the DOS directory part of a path: its host directory. Resolving a
  // path finds its directory before and apart from the name in it.
  std::map<std::string, std::string, std::less<>> resolvedDirectories;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;

  // The model of the directory a DOS path's file lies in, and the name.
  DirectoryModel& ModelOf(const std::string& dosPath, std::string& name) {
    name = DosFileName(dosPath);
    const std::string_view dosDirectory = std::string_view(dosPath).substr(0, dosPath.size() - name.size());
    auto known = resolvedDirectories.find(dosDirectory);
    if (known == resolvedDirectories.end())
      known = resolvedDirectories.emplace(std::string(dosDirectory), dos::ResolveDirectoryOf(state.dos, dosPath)).first;
    const std::string& directory = known->second;
    std::unique_ptr<DirectoryModel>& model = models[directory];
    if (model == nullptr) {
      model = std::make_unique<DirectoryModel>();
      model->host = directory;
      if (!directory.empty()) Read(*model);
    }
    return *model;
  }

  static void Read(DirectoryModel& model) {
    std::optional<std::vector<std::string>> names = dos::ListNames(model.host);
    if (!names) {
      model.host.clear();
      return;
    }
    model.held = std::make_unique<dos::HeldDirectory>(model.host);
    model.modeDecidesAccess = model.held->fd() >= 0 && dos::ModeDecidesAccess(model.held->fd());
    model.byFold.reserve(names->size() * 2);
    for (const std::string& name : *names) model.Insert(name, Entry{});
  }

  bool Openable(DirectoryModel& model, Spelling& spelling) {
    Entry& entry = spelling.entry;
    if (entry.openable < 0) {
      // Asked of the file where it lies now, before any move: the same file.
      const std::string path = model.host + "/" + spelling.name;
      const int directory = model.held->fd();
      entry.openable = (directory >= 0 ? dos::CanOpenListedRecord(state.dos, path, directory, spelling.name.c_str(),
                                                                  entry.status, model.modeDecidesAccess)
                                       : dos::host::CanOpenRecord(state.dos, path))
                           ? 1
                           : 0;
    }
    return entry.openable == 1;
  }

  void Move(DirectoryModel& model, const Found& from, const std::string& to) {
    const Entry entry = from->entry;
    plan.moves.push_back({model.host + "/" + from->name, model.host + "/" + to, entry.status.inode, conference, stage});
    DirectoryModel::Erase(from);
    model.Insert(to, entry);
    model.changed = true;
  }

  // A deleted file goes to DORVANE.UND under its own name (numbered on the
  // rare second use of a name).
  void MoveAside(DirectoryModel& model, const Found& found) {
    const std::string& name = found->name;
    std::string kept = name;
    for (int second = 1; model.keptNames.count(kept) != 0; ++second) kept = name + "." + std::to_string(second);
    model.keptNames.insert(kept);
    plan.moves.push_back({model.host + "/" + name, model.host + "/" + dos::kKeepDirectoryName + "/" + kept,
                          found->entry.status.inode, conference, stage});
    DirectoryModel::Erase(found);
    model.changed = true;
  }

  // DeleteFile: a file that cannot be deleted is passed over.
  void Delete(const std::string& dosPath) {
    std::string name;
    DirectoryModel& model = ModelOf(dosPath, name);
    const Found found = model.Match(name);
    if (!found || found->entry.Directory() || found->entry.ReadOnly()) return;
    MoveAside(model, found);
  }

  // ReplaceFile: the target goes if it is there, then the source takes its
  // name if the source is there.
  void Replace(const std::string& sourcePath, const std::string& targetPath) {
    std::string sourceName, targetName;
    DirectoryModel& model = ModelOf(targetPath, targetName);
    ModelOf(sourcePath, sourceName);
    const Found target = model.Match(targetName);
    Found source = model.Match(sourceName);
    const bool replacement = source && Openable(model, *source);
    if (source && !replacement) dos::RaiseRunTimeError(dos::kAccessDenied);
    // A new name is lower case when the file moved to it is named so.
    const std::string spelling =
        target ? target->name : (replacement ? dos::NameInCaseOf(targetName, source->name) : std::string());
    if (target && Openable(model, *target)) {
      MoveAside(model, target);
      // The source's place among the spellings of its folded name moves up.
      if (replacement && source.spellings == target.spellings && source.index > target.index) --source.index;
    }
    if (!replacement) return;
    if (model.Holds(spelling)) dos::RaiseRunTimeError(dos::kAccessDenied);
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

MessagePlan PlanTwoPasses(conferences::RunState& state) {
  Planner planner{state, {}, {}, {}};
  uint16_t counter = 0;
  uint16_t position = 0;
  for (const conferences::ConfNode& node : state.confList) {
    planner.conference = position++;
    const std::string path = node.MsgPath.Str();
    const std::string oldNumber = MsgFileNumber(node.Number);
    if (node.Deleted || node.Cleared) {
      planner.stage = MoveStage::kDeletion;
      for (const auto& [prefix, suffix] : kDeleted) planner.Delete(path + prefix + oldNumber + suffix);
      if (node.Cleared) ++counter;
    } else {
      if (counter != node.Number) {
        planner.stage = MoveStage::kToTemporary;
        const std::string newNumber = MsgFileNumber(counter);
        for (const MessageFile& file : kRenamed)
          planner.Replace(path + file.finalPrefix + oldNumber + file.finalSuffix,
                          path + file.temporaryPrefix + newNumber + file.temporarySuffix);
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
      const std::string newNumber = MsgFileNumber(counter);
      for (const MessageFile& file : kRenamed)
        planner.Replace(path + file.temporaryPrefix + newNumber + file.temporarySuffix,
                        path + file.finalPrefix + newNumber + file.finalSuffix);
    }
    ++counter;
  }
  for (const auto& [directory, model] : planner.models)
    if (model->changed) planner.plan.directories.push_back(directory);
  MessagePlan& plan = planner.plan;
  for (std::size_t index = 0; index < plan.moves.size(); ++index) {
    const MessageMove& move = plan.moves[index];
    if (index == 0 || move.conference != plan.moves[index - 1].conference ||
        move.stage != plan.moves[index - 1].stage)
      plan.shows.push_back({index, move.conference, move.stage});
  }
  return std::move(planner.plan);
}

namespace {

// Where one file of the two passes starts and ends (views of the passes'
// paths, which outlive the making of the plan).
struct NetMove {
  std::string_view origin, end;
  std::string_view temporary;  // the name the two passes gave it on the way
  uint64_t inode = 0;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;  // of its last move
  std::size_t last = 0;                    // index of its last move
};

// A file by its directory and inode.
struct FileKey {
  std::string_view directory;
  uint64_t inode = 0;
  bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const {
    return std::hash<std::string_view>()(key.directory) ^ (std::hash<uint64_t>()(key.inode) * 31);
  }
};

// The files of the two passes with where each starts and ends, in the
// order of their last moves.
std::vector<NetMove> NetMoves(const MessagePlan& passes) {
  std::vector<NetMove> nets;
  std::unordered_map<FileKey, std::size_t, FileKeyHash> byFile;
  byFile.reserve(passes.moves.size());
  for (std::size_t index = 0; index < passes.moves.size(); ++index) {
    const MessageMove& move = passes.moves[index];
    // A file moves within its directory or into the DORVANE.UND beside it.
    auto [at, fresh] = byFile.try_emplace({DirectoryPart(move.from), move.inode}, nets.size());
    if (fresh) {
      nets.push_back({move.from, move.to, move.to, move.inode, move.conference, move.stage, index});
    } else {
      NetMove& net = nets[at->second];
      net.end = move.to;
      net.conference = move.conference;
      net.stage = move.stage;
      net.last = index;
    }
  }
  std::sort(nets.begin(), nets.end(),
            [](const NetMove& left, const NetMove& right) { return left.last < right.last; });
  return nets;
}

// Renames the files of one directory, each straight to its end: a chain
// of names from its free end, a cycle through one temporary name. False
// when the names do not make chains and cycles of the two passes' kind.
bool PlanRenames(const std::vector<const NetMove*>& renames, std::vector<MessageMove>& moves) {
  std::unordered_map<std::string_view, std::size_t> byOrigin, byEnd;
  byOrigin.reserve(renames.size());
  byEnd.reserve(renames.size());
  for (std::size_t index = 0; index < renames.size(); ++index) {
    if (!byOrigin.emplace(renames[index]->origin, index).second || !byEnd.emplace(renames[index]->end, index).second)
      return false;
  }
  for (const NetMove* net : renames)
    if (byOrigin.count(net->temporary) != 0 || byEnd.count(net->temporary) != 0) return false;
  std::vector<bool> done(renames.size(), false);
  auto add = [&](std::size_t index, std::string_view from, std::string_view to, MoveStage stage) {
    moves.push_back({std::string(from), std::string(to), renames[index]->inode, renames[index]->conference, stage});
  };
  // Moves the file whose end is `name`, then the one whose end is the name
  // that move freed, and so on back along the chain, stopping before `stop`.
  auto back = [&](std::string_view name, std::size_t stop) {
    for (auto at = byEnd.find(name); at != byEnd.end() && at->second != stop && !done[at->second];
         at = byEnd.find(name)) {
      const std::size_t index = at->second;
      add(index, renames[index]->origin, renames[index]->end, MoveStage::kToFinal);
      done[index] = true;
      name = renames[index]->origin;
    }
  };
  for (std::size_t first = 0; first < renames.size(); ++first) {
    if (done[first]) continue;
    // Forward to the chain's free end, or round to where it began.
    std::size_t index = first;
    bool cycle = false;
    for (;;) {
      auto next = byOrigin.find(renames[index]->end);
      if (next == byOrigin.end() || done[next->second]) break;
      index = next->second;
      if (index == first) {
        cycle = true;
        break;
      }
    }
    if (!cycle) {
      back(renames[index]->end, renames.size());
      continue;
    }
    add(first, renames[first]->origin, renames[first]->temporary, MoveStage::kToTemporary);
    done[first] = true;
    back(renames[first]->origin, first);
    add(first, renames[first]->temporary, renames[first]->end, MoveStage::kToFinal);
  }
  return true;
}

}  // namespace

MessagePlan PlanMessageBase(conferences::RunState& state) {
  MessagePlan passes = PlanTwoPasses(state);
  MessagePlan plan;
  plan.directories = passes.directories;
  const std::vector<NetMove> nets = NetMoves(passes);
  plan.moves.reserve(nets.size() + nets.size() / 8);
  // What goes first, so that its names are free.
  std::map<std::string_view, std::vector<const NetMove*>> renames;
  for (const NetMove& net : nets) {
    const std::string_view directory = DirectoryPart(net.origin);
    if (DirectoryPart(net.end) != directory)
      plan.moves.push_back({std::string(net.origin), std::string(net.end), net.inode, net.conference, net.stage});
    else if (net.end != net.origin)
      renames[directory].push_back(&net);
  }
  // The directories in the order the two passes first rename in them.
  std::vector<std::pair<std::size_t, const std::vector<const NetMove*>*>> order;
  for (const auto& [directory, list] : renames) order.emplace_back(list.front()->last, &list);
  std::sort(order.begin(), order.end());
  for (const auto& [first, list] : order)
    if (!PlanRenames(*list, plan.moves)) return passes;
  // The same texts in the same order, spread over the fewer moves.
  const std::size_t before = passes.moves.size(), after = plan.moves.size();
  for (const MessageShow& show : passes.shows)
    plan.shows.push_back({before == 0 ? 0 : show.before * after / before, show.conference, show.stage});
  return plan;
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

namespace {

// The directories the moves are made in, each held open once.
class HeldDirectories {
 public:
  const dos::HeldDirectory& Of(const std::string& hostPath) {
    const std::string_view directory = DirectoryPart(hostPath);
    if (last_ == nullptr || directory != lastDirectory_) {
      std::unique_ptr<dos::HeldDirectory>& held = held_[std::string(directory)];
      if (held == nullptr) held = std::make_unique<dos::HeldDirectory>(std::string(directory));
      last_ = held.get();
      lastDirectory_ = directory;
    }
    return *last_;
  }

 private:
  std::map<std::string, std::unique_ptr<dos::HeldDirectory>, std::less<>> held_;
  const dos::HeldDirectory* last_ = nullptr;
  std::string lastDirectory_;
};

}  // namespace

void CarryOutMessagePlan(conferences::RunState& state, const MessagePlan& plan) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating Message Base Files ");
  if (window == nullptr) return;
  const std::vector<const conferences::ConfNode*> nodes = ListNodes(state.confList);
  // Removed files are moved aside while the run keeps its undo data.
  const bool moveAside = state.dos.run != nullptr && state.dos.run->keepForUndo;
  std::set<std::string> keepDirectories;
  auto show = [&](uint16_t conference, MoveStage stage) {
    if (conference < nodes.size())
      ShowProgress(state.screen, StageText(stage), "Conf: " + nodes[conference]->Name.Str());
  };
  std::size_t nextShow = 0;
  auto showUpTo = [&](std::size_t index) {
    for (; nextShow < plan.shows.size() && plan.shows[nextShow].before <= index; ++nextShow)
      show(plan.shows[nextShow].conference, plan.shows[nextShow].stage);
  };
  int shownConference = -1;
  MoveStage shownStage = MoveStage::kDeletion;
  // A run finished after a cut may find moves done; a fresh one has made none.
  const dos::MoveCheck check = state.dos.run != nullptr && state.dos.run->finishing ? dos::MoveCheck::kByInode
                                                                                    : dos::MoveCheck::kTrustPlan;
  HeldDirectories held;
  for (std::size_t index = 0; index < plan.moves.size(); ++index) {
    const MessageMove& move = plan.moves[index];
    if (!plan.shows.empty()) {
      showUpTo(index);
    } else if (static_cast<int>(move.conference) != shownConference || move.stage != shownStage) {
      shownConference = move.conference;
      shownStage = move.stage;
      show(move.conference, move.stage);
    }
    if (DirectoryPart(move.to) != DirectoryPart(move.from)) {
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
          dos::MoveFile(state.dos, move.from, move.to, move.inode, check, &held.Of(move.from));
      } catch (const dos::RunTimeError&) {
      }
      continue;
    }
    if (dos::MoveFile(state.dos, move.from, move.to, move.inode, check, &held.Of(move.from)) ==
            dos::MoveResult::kMissing &&
        !MovedFurther(plan, index, move))
      dos::RaiseRunTimeError(dos::kFileNotFound);
  }
  showUpTo(plan.moves.size());
  FlushChanged(state, plan);
  screen::CloseStatusWindow(state.screen, window);
}

std::size_t UndoMessagePlan(conferences::RunState& state, const MessagePlan& plan) {
  std::size_t moved = 0;
  HeldDirectories held;
  for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
    const dos::MoveResult result =
        dos::MoveFile(state.dos, move->to, move->from, move->inode, dos::MoveCheck::kByInode, &held.Of(move->from));
    if (result != dos::MoveResult::kMissing) ++moved;
  }
  FlushChanged(state, plan);
  return moved;
}

}  // namespace board
