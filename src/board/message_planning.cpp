#include "board/message_planning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "dos/name_case.h"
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
  std::string_view FinalPrefix;
  std::string_view FinalSuffix;
  std::string_view TemporaryPrefix;
  std::string_view TemporarySuffix;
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
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeleted = {{
    {"msg", ".dat"},
    {"msg", ".dia"},
    {"msg", ".ix"},
    {"msg", ".crc"},
    {"origin.", ""},
}};

// Where a message path's directory ends: after its last separator, or
// after "X:" when it has none. What follows is put before each file name.
std::size_t NamePrefixStart(const std::string& msgPath) {
  const std::size_t separator = msgPath.find_last_of("\\/");
  if (separator != std::string::npos) return separator + 1;
  return msgPath.size() >= 2 && msgPath[1] == ':' ? 2 : 0;
}

// One move of the two passes, by its names in its directory.
struct PassMove {
  const DirectoryModel* Model = nullptr;
  std::string From, To;  // `to` lies in the directory's DORVANE.UND when aside
  bool Aside = false;
  uint64_t Inode = 0;
  uint16_t Conference = 0;
  MoveStage Stage = MoveStage::kDeletion;
};

struct Planner {
  const conferences::ConfList& List;
  MessageDirectories& Directories;
  std::vector<PassMove> Moves;
  std::map<std::string, std::unique_ptr<DirectoryModel>> Models;
  // By the DOS directory part of a message path: its host directory.
  std::map<std::string, std::string, std::less<>> ResolvedDirectories;
  uint16_t Conference = 0;
  MoveStage Stage = MoveStage::kDeletion;
  std::size_t NamesAskedFor = 0;  // about how many names the passes look up
  // Made anew for each file, in room kept from the last.
  std::string SourceName{}, TargetName{}, OpenedPath{};

  // The model of the directory that a conference's message-base files lie
  // in, and what the message path puts before each file's own name (its
  // part after the last separator).
  DirectoryModel& ModelOf(const std::string& msgPath, std::string& namePrefix) {
    const std::size_t start = NamePrefixStart(msgPath);
    namePrefix = msgPath.substr(start);
    const std::string_view dosDirectory = std::string_view(msgPath).substr(0, start);
    auto known = ResolvedDirectories.find(dosDirectory);
    if (known == ResolvedDirectories.end()) {
      // Any file name does: only the directory part is resolved.
      const std::string anyFile = msgPath + std::string(kRenamed[0].FinalPrefix);
      known = ResolvedDirectories.emplace(std::string(dosDirectory), Directories.HostDirectoryOf(anyFile)).first;
    }
    const std::string& directory = known->second;
    std::unique_ptr<DirectoryModel>& model = Models[directory];
    if (model == nullptr) {
      model = std::make_unique<DirectoryModel>();
      model->Host = directory;
      if (!directory.empty()) Read(*model);
    }
    return *model;
  }

  void Read(DirectoryModel& model) {
    std::vector<ListedName> names;
    model.Listed = Directories.Read(model.Host, NamesAskedFor, names);
    if (model.Listed == nullptr) {
      model.Host.clear();
      return;
    }
    model.Fill(names);
  }

  // asTarget: the name is to be cleared for a file moved to it; a link
  // there is moved away as the name it is, never followed. A link at a
  // file's own name cannot be opened without following it: the file is
  // taken as one that cannot be opened.
  bool Openable(DirectoryModel& model, Spelling& spelling, bool asTarget = false) {
    Entry& entry = spelling.Entry;
    if (asTarget && S_ISLNK(entry.Status.Mode)) return true;
    // Asked of the file where it lies now, before any move: the same file.
    if (entry.Openable < 0) {
      HostPathInto(model, spelling.Name, false, OpenedPath);
      entry.Openable = model.Listed->CanOpen(OpenedPath, spelling.Name, entry.Status);
    }
    return entry.Openable == 1;
  }

  void Move(DirectoryModel& model, const Found& from, Spellings& toSpellings, const std::string& to) {
    const Entry entry = from->Entry;
    Moves.push_back({&model, from->Name, to, false, entry.Status.Inode, Conference, Stage});
    DirectoryModel::Erase(from);
    DirectoryModel::Insert(toSpellings, to, entry);
    model.Changed = true;
  }

  // A deleted file goes to DORVANE.UND under its own name (numbered on the
  // rare second use of a name).
  void MoveAside(DirectoryModel& model, const Found& found) {
    const std::string& name = found->Name;
    std::string kept = name;
    for (int second = 1; model.KeptNames.count(kept) != 0; ++second) kept = name + "." + std::to_string(second);
    model.KeptNames.insert(kept);
    Moves.push_back({&model, name, kept, true, found->Entry.Status.Inode, Conference, Stage});
    DirectoryModel::Erase(found);
    model.Changed = true;
  }

  // DeleteFile: a file that cannot be deleted is passed over.
  void Delete(DirectoryModel& model, const std::string& name) {
    const Found found = model.Match(model.FindSpellings(name), name);
    if (!found || found->Entry.Directory() || found->Entry.ReadOnly()) return;
    MoveAside(model, found);
  }

  // A file taking another name: the target goes if it is there, then the
  // source takes its name if the source is there. The two names differ in
  // more than case (a '$' stands in one for a letter of the other), so
  // their spellings are listed apart.
  void Replace(DirectoryModel& model, const std::string& sourceName, const std::string& targetName) {
    Spellings& targetSpellings = model.SpellingsOf(targetName);
    const Found target = model.Match(&targetSpellings, targetName);
    const Found source = model.Match(model.FindSpellings(sourceName), sourceName);
    const bool replacement = source && Openable(model, *source);
    if (source && !replacement)
      dos::RaiseRunTimeError(dos::kAccessDenied,
                             dos::IoFailure{"open", EACCES, HostPathOf(model, source->Name, false)});
    // A new name is lower case when the file moved to it is named so; it
    // folds as the target's name does.
    const std::string spelling =
        target ? target->Name : (replacement ? dos::NameInCaseOf(targetName, source->Name) : std::string());
    if (target && Openable(model, *target, true)) MoveAside(model, target);
    if (!replacement) return;
    if (model.Holds(targetSpellings, spelling))
      dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"rename", EEXIST, HostPathOf(model, spelling, false)});
    Move(model, source, targetSpellings, spelling);
  }

  // Each message-base file of a conference from one number and kind of
  // name to another, in the order the files are renamed.
  static constexpr bool kFinal = false, kTemporary = true;
  void ReplaceFiles(DirectoryModel& model, const std::string& prefix, const std::string& fromNumber, bool fromTemporary,
                    const std::string& toNumber, bool toTemporary) {
    auto name = [&](const MessageFile& file, const std::string& number, bool temporary, std::string& into) {
      into.assign(prefix)
          .append(temporary ? file.TemporaryPrefix : file.FinalPrefix)
          .append(number)
          .append(temporary ? file.TemporarySuffix : file.FinalSuffix);
    };
    for (const MessageFile& file : kRenamed) {
      name(file, fromNumber, fromTemporary, SourceName);
      name(file, toNumber, toTemporary, TargetName);
      Replace(model, SourceName, TargetName);
    }
  }

  // The two passes over the conferences: the files of deleted and cleared
  // conferences first per conference, then each moved conference's files
  // to temporary names, then to their final names.
  void PlanTwoPasses() {
    uint16_t counter = 0;
    uint16_t position = 0;
    std::string prefix;
    // Each conference with work asks for up to fifteen names.
    for (const conferences::ConfNode& node : List) {
      if (node.Deleted || node.Cleared || counter != node.Number) NamesAskedFor += 3 * kRenamed.size();
      if (!node.Deleted) ++counter;
    }
    // And makes about two moves of each file it has: one to a temporary
    // name and one to the final name, or one aside.
    Moves.reserve(NamesAskedFor * 2 / 3);
    counter = 0;
    for (const conferences::ConfNode& node : List) {
      Conference = position++;
      const std::string oldNumber = MsgFileNumber(node.Number);
      if (node.Deleted || node.Cleared) {
        DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
        Stage = MoveStage::kDeletion;
        for (const auto& [first, last] : kDeleted) {
          SourceName.assign(prefix).append(first).append(oldNumber).append(last);
          Delete(model, SourceName);
        }
        if (node.Cleared) ++counter;
      } else {
        if (counter != node.Number) {
          DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
          Stage = MoveStage::kToTemporary;
          ReplaceFiles(model, prefix, oldNumber, kFinal, MsgFileNumber(counter), kTemporary);
        }
        ++counter;
      }
    }
    counter = 0;
    position = 0;
    for (const conferences::ConfNode& node : List) {
      Conference = position++;
      if (node.Deleted) continue;
      if (!node.Cleared && counter != node.Number) {
        DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
        Stage = MoveStage::kToFinal;
        const std::string newNumber = MsgFileNumber(counter);
        ReplaceFiles(model, prefix, newNumber, kTemporary, newNumber, kFinal);
      }
      ++counter;
    }
  }

  std::vector<std::string> ChangedDirectories() const {
    std::vector<std::string> changed;
    for (const auto& [directory, model] : Models)
      if (model->Changed) changed.push_back(directory);
    return changed;
  }

  // The texts in the order the two passes show them.
  std::vector<MessageShow> Shows() const {
    std::vector<MessageShow> shows;
    for (std::size_t index = 0; index < Moves.size(); ++index) {
      const PassMove& move = Moves[index];
      if (index == 0 || move.Conference != Moves[index - 1].Conference || move.Stage != Moves[index - 1].Stage)
        shows.push_back({index, move.Conference, move.Stage});
    }
    return shows;
  }

  MessagePlan TwoPassPlan() const {
    MessagePlan plan;
    plan.Moves.reserve(Moves.size());
    for (const PassMove& move : Moves)
      plan.Moves.push_back({HostPathOf(*move.Model, move.From, false), HostPathOf(*move.Model, move.To, move.Aside),
                            move.Inode, move.Conference, move.Stage});
    plan.Directories = ChangedDirectories();
    plan.Shows = Shows();
    return plan;
  }
};

// Where one file of the two passes starts and ends (views of the passes'
// names, which outlive the making of the plan).
struct NetMove {
  const DirectoryModel* Model = nullptr;
  std::string_view Origin, End;
  std::string_view Temporary;  // the name the two passes gave it on the way
  bool Aside = false;          // it ends in the DORVANE.UND of its directory
  uint64_t Inode = 0;
  uint16_t Conference = 0;
  MoveStage Stage = MoveStage::kDeletion;  // of its last move
  std::size_t Last = 0;                    // index of its last move
  // The low bits of the names' hashes, for a file renamed.
  uint32_t OriginHash = 0, EndHash = 0, TemporaryHash = 0;
};

uint32_t NameHash(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>()(name)); }

// The files of the two passes by their directory and inode: open
// addressing over a power of two of slots, at most half used.
class FileIndex {
 public:
  explicit FileIndex(std::size_t files) : slots_(std::bit_ceil(std::max<std::size_t>(files * 2, 2))) {}

  // The index of the file, or a fresh one (`fresh`) when it is not there.
  std::size_t Find(const DirectoryModel* model, uint64_t inode, std::size_t fresh) {
    const std::size_t mask = slots_.size() - 1;
    const uint64_t hash = (inode ^ reinterpret_cast<std::uintptr_t>(model)) * 0x9E3779B97F4A7C15u;
    for (std::size_t slot = (hash >> 32) & mask;; slot = (slot + 1) & mask) {
      Slot& at = slots_[slot];
      if (at.Index == 0) {
        at = {model, inode, fresh + 1};
        return fresh;
      }
      if (at.Inode == inode && at.Model == model) return at.Index - 1;
    }
  }

 private:
  struct Slot {
    const DirectoryModel* Model = nullptr;
    uint64_t Inode = 0;
    std::size_t Index = 0;  // of the file, plus one; 0: empty
  };
  std::vector<Slot> slots_;
};

// The files of the two passes with where each starts and ends, in the
// order of their last moves.
std::vector<NetMove> NetMoves(const std::vector<PassMove>& passes) {
  std::vector<NetMove> nets;
  nets.reserve(passes.size());
  FileIndex byFile(passes.size());
  for (std::size_t index = 0; index < passes.size(); ++index) {
    const PassMove& move = passes[index];
    // A file moves within its directory or into the DORVANE.UND beside it.
    const std::size_t at = byFile.Find(move.Model, move.Inode, nets.size());
    if (at == nets.size()) {
      nets.push_back(
          {move.Model, move.From, move.To, move.To, move.Aside, move.Inode, move.Conference, move.Stage, index});
    } else {
      NetMove& net = nets[at];
      net.End = move.To;
      net.Aside = move.Aside;
      net.Conference = move.Conference;
      net.Stage = move.Stage;
      net.Last = index;
    }
  }
  // Each move is the last of one file at most: the files in that order.
  constexpr std::size_t kNoFile = SIZE_MAX;
  std::vector<std::size_t> byLast(passes.size(), kNoFile);
  for (std::size_t file = 0; file < nets.size(); ++file) byLast[nets[file].Last] = file;
  std::vector<NetMove> ordered;
  ordered.reserve(nets.size());
  for (const std::size_t file : byLast)
    if (file != kNoFile) ordered.push_back(nets[file]);
  return ordered;
}

// The files of one directory's renames by one of their names: open
// addressing over a power of two of slots, at most half used, each holding
// the name's hash and the file's index. Each file is looked up about eight
// times on its way; a node-based table costs a division and a cache miss
// more per lookup.
class RenameIndex {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  RenameIndex(const std::vector<const NetMove*>& renames, std::string_view NetMove::*name, uint32_t NetMove::*hash)
      : renames_(renames),
        name_(name),
        hash_(hash),
        slots_(std::bit_ceil(std::max<std::size_t>(renames.size() * 2, 2))) {}

  // The file of that index under its name; false when another file has it.
  bool Add(std::size_t index) {
    const std::string_view name = renames_[index]->*name_;
    const uint32_t hash = renames_[index]->*hash_;
    Slot& slot = slots_[Probe(name, hash)];
    if (slot.Index != 0) return false;
    slot = {hash, static_cast<uint32_t>(index + 1)};
    return true;
  }
  // The index of the file of that name (and NameHash), or kNone.
  std::size_t Find(std::string_view name, uint32_t hash) const {
    const Slot& slot = slots_[Probe(name, hash)];
    return slot.Index == 0 ? kNone : slot.Index - 1;
  }

 private:
  struct Slot {
    uint32_t Hash = 0;   // the low bits of the name's
    uint32_t Index = 0;  // of the file, plus one; 0: empty
  };

  std::size_t Probe(std::string_view name, uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const Slot& at = slots_[slot];
      if (at.Index == 0 || (at.Hash == hash && renames_[at.Index - 1]->*name_ == name)) return slot;
    }
  }

  const std::vector<const NetMove*>& renames_;
  std::string_view NetMove::*name_;
  uint32_t NetMove::*hash_;
  std::vector<Slot> slots_;
};

// Renames the files of one directory, each straight to its end: a chain
// of names from its free end, a cycle through one temporary name. False
// when the names do not make chains and cycles of the two passes' kind.
bool PlanRenames(const std::vector<const NetMove*>& renames, std::vector<MessageMove>& moves) {
  RenameIndex byOrigin(renames, &NetMove::Origin, &NetMove::OriginHash);
  RenameIndex byEnd(renames, &NetMove::End, &NetMove::EndHash);
  for (std::size_t index = 0; index < renames.size(); ++index)
    if (!byOrigin.Add(index) || !byEnd.Add(index)) return false;
  for (const NetMove* net : renames)
    if (byOrigin.Find(net->Temporary, net->TemporaryHash) != RenameIndex::kNone ||
        byEnd.Find(net->Temporary, net->TemporaryHash) != RenameIndex::kNone)
      return false;
  std::vector<bool> done(renames.size(), false);
  auto add = [&](std::size_t index, std::string_view from, std::string_view to, MoveStage stage) {
    const NetMove& net = *renames[index];
    moves.push_back(
        {HostPathOf(*net.Model, from, false), HostPathOf(*net.Model, to, false), net.Inode, net.Conference, stage});
  };
  // Moves the file whose end is `name`, then the one whose end is the name
  // that move freed, and so on back along the chain, stopping before `stop`.
  auto back = [&](std::string_view name, uint32_t hash, std::size_t stop) {
    for (std::size_t index = byEnd.Find(name, hash); index != RenameIndex::kNone && index != stop && !done[index];
         index = byEnd.Find(name, hash)) {
      add(index, renames[index]->Origin, renames[index]->End, MoveStage::kToFinal);
      done[index] = true;
      name = renames[index]->Origin;
      hash = renames[index]->OriginHash;
    }
  };
  for (std::size_t first = 0; first < renames.size(); ++first) {
    if (done[first]) continue;
    // Forward to the chain's free end, or round to where it began.
    std::size_t index = first;
    bool cycle = false;
    for (;;) {
      const std::size_t next = byOrigin.Find(renames[index]->End, renames[index]->EndHash);
      if (next == RenameIndex::kNone || done[next]) break;
      index = next;
      if (index == first) {
        cycle = true;
        break;
      }
    }
    if (!cycle) {
      back(renames[index]->End, renames[index]->EndHash, renames.size());
      continue;
    }
    add(first, renames[first]->Origin, renames[first]->Temporary, MoveStage::kToTemporary);
    done[first] = true;
    back(renames[first]->Origin, renames[first]->OriginHash, first);
    add(first, renames[first]->Temporary, renames[first]->End, MoveStage::kToFinal);
  }
  return true;
}

}  // namespace

MessagePlan PlanTwoPasses(const conferences::ConfList& list, MessageDirectories& directories) {
  Planner planner{list, directories, {}, {}, {}};
  planner.PlanTwoPasses();
  return planner.TwoPassPlan();
}

MessagePlan PlanMessageBase(const conferences::ConfList& list, MessageDirectories& directories) {
  Planner planner{list, directories, {}, {}, {}};
  planner.PlanTwoPasses();
  const std::vector<PassMove>& passes = planner.Moves;
  MessagePlan plan;
  plan.Directories = planner.ChangedDirectories();
  std::vector<NetMove> nets = NetMoves(passes);
  plan.Moves.reserve(nets.size() + nets.size() / 8);
  // What goes first, so that its names are free.
  std::map<const DirectoryModel*, std::vector<const NetMove*>> renames;
  for (NetMove& net : nets) {
    if (net.Aside) {
      plan.Moves.push_back({HostPathOf(*net.Model, net.Origin, false), HostPathOf(*net.Model, net.End, true), net.Inode,
                            net.Conference, net.Stage});
    } else if (net.End != net.Origin) {
      net.OriginHash = NameHash(net.Origin);
      net.EndHash = NameHash(net.End);
      net.TemporaryHash = NameHash(net.Temporary);
      renames[net.Model].push_back(&net);
    }
  }
  // The directories in the order the two passes first rename in them.
  std::vector<std::pair<std::size_t, const std::vector<const NetMove*>*>> order;
  for (const auto& [model, files] : renames) order.emplace_back(files.front()->Last, &files);
  std::sort(order.begin(), order.end());
  for (const auto& [first, files] : order)
    if (!PlanRenames(*files, plan.Moves)) return planner.TwoPassPlan();
  // The same texts in the same order, spread over the fewer moves.
  const std::size_t before = passes.size(), after = plan.Moves.size();
  for (const MessageShow& show : planner.Shows())
    plan.Shows.push_back({before == 0 ? 0 : show.Before * after / before, show.Conference, show.Stage});
  return plan;
}

}  // namespace board
