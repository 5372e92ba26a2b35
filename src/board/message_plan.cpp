#include "board/message_plan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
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

// The name with A to Z in lower case, into folded (its old contents gone).
void FoldInto(std::string_view name, std::string& folded) {
  folded.assign(name);
  for (char& letter : folded)
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
}

// Where a message path's directory ends: after its last separator, or
// after "X:" when it has none. What follows is put before each file name.
std::size_t NamePrefixStart(const std::string& msgPath) {
  const std::size_t separator = msgPath.find_last_of("\\/");
  if (separator != std::string::npos) return separator + 1;
  return msgPath.size() >= 2 && msgPath[1] == ':' ? 2 : 0;
}

struct Entry {
  dos::ListedStatus status;  // looked at when the name is first asked for
  bool looked = false;
  bool gone = false;  // looked at and not there
  int openable = -1;  // -1: not asked yet
  bool Directory() const { return S_ISDIR(status.mode); }
  // A plain file whose write bits are all off.
  bool ReadOnly() const { return dos::host::IsReadOnlyMode(status.mode); }
};

struct Spelling {
  std::string name;
  Entry entry;
};
using Spellings = std::pmr::vector<Spelling>;  // of one folded name, in byte order

// A name the model holds: its spellings and which of them.
struct Found {
  Spellings* spellings = nullptr;
  std::size_t index = 0;
  explicit operator bool() const { return spellings != nullptr; }
  Spelling& operator*() const { return (*spellings)[index]; }
  Spelling* operator->() const { return &(*spellings)[index]; }
};

// The spellings of a directory's names by their folded form. Open
// addressing over a small array of slots, the entries side by side in the
// order they were made: the passes look a name up four times per file
// moved, and a node-based table costs a cache miss more per lookup.
class FoldTable {
 public:
  struct Folded {
    std::string folded;
    Spellings spellings;
  };

  // The spellings of the name's folded form, made empty when there are none.
  Spellings& Get(std::string_view name) {
    std::size_t slot = Probe(name);
    if (slots_[slot].index == 0) {
      entries_.push_back({scratch_, Spellings(&arena_)});
      slots_[slot] = {static_cast<uint32_t>(hash_), static_cast<uint32_t>(entries_.size())};
      if (entries_.size() * 2 > slots_.size()) Grow();
      return entries_.back().spellings;
    }
    return entries_[slots_[slot].index - 1].spellings;
  }
  Spellings* Find(std::string_view name) {
    const std::size_t slot = Probe(name);
    return slots_[slot].index == 0 ? nullptr : &entries_[slots_[slot].index - 1].spellings;
  }
  // Room for this many folded names without growing.
  void Reserve(std::size_t names) {
    if (names * 2 > slots_.size()) Resize(std::bit_ceil(names * 2));
  }
  std::deque<Folded>& Entries() { return entries_; }

 private:
  struct Slot {
    uint32_t hash = 0;   // the low bits of the name's
    uint32_t index = 0;  // of the entry, plus one; 0: empty
  };

  // The slot holding the name's folded form, or the empty one it would go to.
  std::size_t Probe(std::string_view name) {
    if (slots_.empty()) Resize(64);
    FoldInto(name, scratch_);
    hash_ = std::hash<std::string_view>()(scratch_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash_ & mask;; slot = (slot + 1) & mask) {
      const Slot& at = slots_[slot];
      if (at.index == 0 || (at.hash == static_cast<uint32_t>(hash_) && entries_[at.index - 1].folded == scratch_))
        return slot;
    }
  }
  void Grow() { Resize(slots_.size() * 2); }
  void Resize(std::size_t count) {
    slots_.assign(count, Slot{});
    const std::size_t mask = count - 1;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      const std::size_t hash = std::hash<std::string_view>()(entries_[index].folded);
      std::size_t slot = hash & mask;
      while (slots_[slot].index != 0) slot = (slot + 1) & mask;
      slots_[slot] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(index + 1)};
    }
  }

  // The spellings' lists are all given back at once, with the table.
  std::pmr::monotonic_buffer_resource arena_;
  std::deque<Folded> entries_;  // never moved: the passes hold their spellings
  std::vector<Slot> slots_;    // a power of two of them, at most half used
  std::string scratch_;        // the folded form of the name last probed
  std::size_t hash_ = 0;       // and its hash
};

// One directory as the step will find it, changed as the step would change
// it: names matched without regard to case, an exact spelling first. Each
// name is looked at on disk when it is first asked for, before any move of
// the plan has touched it.
struct DirectoryModel {
  std::string host;  // empty: the directory cannot be found
  std::unique_ptr<dos::HeldDirectory> held;  // where its names are looked up
  std::optional<uid_t> ownerBitsDecide;  // dos::OwnerBitsDecide
  // A name moved away leaves its empty list behind.
  FoldTable byFold;
  std::unordered_set<std::string> keptNames;  // names taken in its DORVANE.UND
  bool changed = false;                       // a move is planned in it

  // The spellings of the name's folded form, an empty list when none.
  Spellings& SpellingsOf(std::string_view name) { return byFold.Get(name); }
  Spellings* FindSpellings(std::string_view name) { return byFold.Find(name); }

  static void Insert(Spellings& spellings, const std::string& name, const Entry& entry) {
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

  // Whether a name is there spelt exactly so, among its folded form's.
  bool Holds(Spellings& spellings, const std::string& name) {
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
  Found Match(Spellings* spellings, const std::string& name) {
    if (spellings == nullptr) return {};
    for (;;) {
      if (spellings->empty()) return {};
      std::size_t index = 0;
      for (std::size_t other = 0; other < spellings->size(); ++other)
        if ((*spellings)[other].name == name) index = other;
      Spelling& spelling = (*spellings)[index];
      if (spelling.entry.looked || Look(spelling)) return {spellings, index};
      spellings->erase(spellings->begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

 private:
  bool Look(Spelling& spelling) const {
    if (spelling.entry.gone) return false;
    const int directory = held->fd();
    const std::string path = directory >= 0 ? spelling.name : host + "/" + spelling.name;
    spelling.entry.looked = dos::StatListed(directory >= 0 ? directory : AT_FDCWD, path.c_str(), spelling.entry.status);
    return spelling.entry.looked;
  }
};

// One move of the two passes, by its names in its directory.
struct PassMove {
  const DirectoryModel* model = nullptr;
  std::string from, to;  // `to` lies in the directory's DORVANE.UND when aside
  bool aside = false;
  uint64_t inode = 0;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;
};

std::string HostPathOf(const DirectoryModel& model, std::string_view name, bool aside) {
  std::string path;
  path.reserve(model.host.size() + name.size() + (aside ? 1 + std::strlen(dos::kKeepDirectoryName) : 0) + 1);
  path.append(model.host).append("/");
  if (aside) path.append(dos::kKeepDirectoryName).append("/");
  path.append(name);
  return path;
}

struct Planner {
  conferences::RunState& state;
  std::vector<PassMove> moves;
  std::map<std::string, std::unique_ptr<DirectoryModel>> models;
  // By the DOS directory part of a message path: its host directory.
  std::map<std::string, std::string, std::less<>> resolvedDirectories;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;
  std::size_t namesAskedFor = 0;  // about how many names the passes look up

  // The model of the directory that a conference's message-base files lie
  // in, and what the message path puts before each file's own name (its
  // part after the last separator).
  DirectoryModel& ModelOf(const std::string& msgPath, std::string& namePrefix) {
    const std::size_t start = NamePrefixStart(msgPath);
    namePrefix = msgPath.substr(start);
    const std::string_view dosDirectory = std::string_view(msgPath).substr(0, start);
    auto known = resolvedDirectories.find(dosDirectory);
    if (known == resolvedDirectories.end()) {
      // Any file name does: only the directory part is resolved.
      const std::string anyFile = msgPath + kRenamed[0].finalPrefix;
      known = resolvedDirectories.emplace(std::string(dosDirectory), dos::ResolveDirectoryOf(state.dos, anyFile)).first;
    }
    const std::string& directory = known->second;
    std::unique_ptr<DirectoryModel>& model = models[directory];
    if (model == nullptr) {
      model = std::make_unique<DirectoryModel>();
      model->host = directory;
      if (!directory.empty()) Read(*model, namesAskedFor);
    }
    return *model;
  }

  // Its names; when the passes will ask for most of them, each is looked
  // at now, side by side, rather than one by one as it is asked for.
  static void Read(DirectoryModel& model, std::size_t namesAskedFor) {
    std::optional<std::vector<std::string>> names = dos::ListNames(model.host);
    if (!names) {
      model.host.clear();
      return;
    }
    model.held = std::make_unique<dos::HeldDirectory>(model.host);
    if (model.held->fd() >= 0) model.ownerBitsDecide = dos::OwnerBitsDecide(model.held->fd());
    model.byFold.Reserve(names->size() * 2);
    for (const std::string& name : *names) DirectoryModel::Insert(model.SpellingsOf(name), name, Entry{});
    if (model.held->fd() < 0 || namesAskedFor * 2 < names->size()) return;
    std::vector<Spelling*> spellings;
    std::vector<const char*> looked;
    spellings.reserve(names->size());
    looked.reserve(names->size());
    for (FoldTable::Folded& folded : model.byFold.Entries())
      for (Spelling& spelling : folded.spellings) {
        spellings.push_back(&spelling);
        looked.push_back(spelling.name.c_str());
      }
    const std::vector<std::optional<dos::ListedStatus>> statuses = dos::StatListedMany(model.held->fd(), looked);
    for (std::size_t index = 0; index < spellings.size(); ++index) {
      Entry& entry = spellings[index]->entry;
      entry.looked = statuses[index].has_value();
      entry.gone = !entry.looked;
      if (entry.looked) entry.status = *statuses[index];
    }
  }

  // asTarget: the name is to be cleared for a file moved to it; a link
  // there is moved away as the name it is, never followed. A link at a
  // file's own name cannot be opened without following it: the file is
  // taken as one that cannot be opened.
  bool Openable(DirectoryModel& model, Spelling& spelling, bool asTarget = false) {
    Entry& entry = spelling.entry;
    if (asTarget && S_ISLNK(entry.status.mode)) return true;
    if (entry.openable < 0) {
      // Asked of the file where it lies now, before any move: the same file.
      const std::string path = HostPathOf(model, spelling.name, false);
      const int directory = model.held->fd();
      entry.openable = (directory >= 0 ? dos::CanOpenListedRecord(state.dos, path, directory, spelling.name.c_str(),
                                                                  entry.status, model.ownerBitsDecide)
                                       : dos::host::CanOpenRecord(state.dos, path))
                           ? 1
                           : 0;
    }
    return entry.openable == 1;
  }

  void Move(DirectoryModel& model, const Found& from, Spellings& toSpellings, const std::string& to) {
    const Entry entry = from->entry;
    moves.push_back({&model, from->name, to, false, entry.status.inode, conference, stage});
    DirectoryModel::Erase(from);
    DirectoryModel::Insert(toSpellings, to, entry);
    model.changed = true;
  }

  // A deleted file goes to DORVANE.UND under its own name (numbered on the
  // rare second use of a name).
  void MoveAside(DirectoryModel& model, const Found& found) {
    const std::string& name = found->name;
    std::string kept = name;
    for (int second = 1; model.keptNames.count(kept) != 0; ++second) kept = name + "." + std::to_string(second);
    model.keptNames.insert(kept);
    moves.push_back({&model, name, kept, true, found->entry.status.inode, conference, stage});
    DirectoryModel::Erase(found);
    model.changed = true;
  }

  // DeleteFile: a file that cannot be deleted is passed over.
  void Delete(DirectoryModel& model, const std::string& name) {
    const Found found = model.Match(model.FindSpellings(name), name);
    if (!found || found->entry.Directory() || found->entry.ReadOnly()) return;
    MoveAside(model, found);
  }

  // ReplaceFile: the target goes if it is there, then the source takes its
  // name if the source is there. The two names differ in more than case
  // (a '$' stands in one for a letter of the other), so their spellings
  // are listed apart.
  void Replace(DirectoryModel& model, const std::string& sourceName, const std::string& targetName) {
    Spellings& targetSpellings = model.SpellingsOf(targetName);
    const Found target = model.Match(&targetSpellings, targetName);
    const Found source = model.Match(model.FindSpellings(sourceName), sourceName);
    const bool replacement = source && Openable(model, *source);
    if (source && !replacement)
      dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"open", EACCES, HostPathOf(model, source->name, false)});
    // A new name is lower case when the file moved to it is named so; it
    // folds as the target's name does.
    const std::string spelling =
        target ? target->name : (replacement ? dos::NameInCaseOf(targetName, source->name) : std::string());
    if (target && Openable(model, *target, true)) MoveAside(model, target);
    if (!replacement) return;
    if (model.Holds(targetSpellings, spelling))
      dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"rename", EEXIST, HostPathOf(model, spelling, false)});
    Move(model, source, targetSpellings, spelling);
  }

  // Each message-base file of a conference from one number and kind of
  // name to another, in the order the files are renamed.
  static constexpr bool kFinal = false, kTemporary = true;
  void ReplaceFiles(DirectoryModel& model, const std::string& prefix, const std::string& fromNumber,
                    bool fromTemporary, const std::string& toNumber, bool toTemporary) {
    auto name = [&](const MessageFile& file, const std::string& number, bool temporary) {
      return prefix + (temporary ? file.temporaryPrefix : file.finalPrefix) + number +
             (temporary ? file.temporarySuffix : file.finalSuffix);
    };
    for (const MessageFile& file : kRenamed)
      Replace(model, name(file, fromNumber, fromTemporary), name(file, toNumber, toTemporary));
  }

  // The two passes over the conferences: the files of deleted and cleared
  // conferences first per conference, then each moved conference's files
  // to temporary names, then to their final names.
  void PlanTwoPasses() {
    uint16_t counter = 0;
    uint16_t position = 0;
    std::string prefix;
    // Each conference with work asks for up to fifteen names.
    for (const conferences::ConfNode& node : state.confList) {
      if (node.Deleted || node.Cleared || counter != node.Number) namesAskedFor += 3 * kRenamed.size();
      if (!node.Deleted) ++counter;
    }
    // And makes about two moves of each file it has: one to a temporary
    // name and one to the final name, or one aside.
    moves.reserve(namesAskedFor * 2 / 3);
    counter = 0;
    for (const conferences::ConfNode& node : state.confList) {
      conference = position++;
      const std::string oldNumber = MsgFileNumber(node.Number);
      if (node.Deleted || node.Cleared) {
        DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
        stage = MoveStage::kDeletion;
        for (const auto& [first, last] : kDeleted) Delete(model, prefix + first + oldNumber + last);
        if (node.Cleared) ++counter;
      } else {
        if (counter != node.Number) {
          DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
          stage = MoveStage::kToTemporary;
          ReplaceFiles(model, prefix, oldNumber, kFinal, MsgFileNumber(counter), kTemporary);
        }
        ++counter;
      }
    }
    counter = 0;
    position = 0;
    for (const conferences::ConfNode& node : state.confList) {
      conference = position++;
      if (node.Deleted) continue;
      if (!node.Cleared && counter != node.Number) {
        DirectoryModel& model = ModelOf(node.MsgPath.Str(), prefix);
        stage = MoveStage::kToFinal;
        const std::string newNumber = MsgFileNumber(counter);
        ReplaceFiles(model, prefix, newNumber, kTemporary, newNumber, kFinal);
      }
      ++counter;
    }
  }

  std::vector<std::string> ChangedDirectories() const {
    std::vector<std::string> directories;
    for (const auto& [directory, model] : models)
      if (model->changed) directories.push_back(directory);
    return directories;
  }

  // The texts in the order the two passes show them.
  std::vector<MessageShow> Shows() const {
    std::vector<MessageShow> shows;
    for (std::size_t index = 0; index < moves.size(); ++index) {
      const PassMove& move = moves[index];
      if (index == 0 || move.conference != moves[index - 1].conference || move.stage != moves[index - 1].stage)
        shows.push_back({index, move.conference, move.stage});
    }
    return shows;
  }

  MessagePlan TwoPassPlan() const {
    MessagePlan plan;
    plan.moves.reserve(moves.size());
    for (const PassMove& move : moves)
      plan.moves.push_back({HostPathOf(*move.model, move.from, false), HostPathOf(*move.model, move.to, move.aside),
                            move.inode, move.conference, move.stage});
    plan.directories = ChangedDirectories();
    plan.shows = Shows();
    return plan;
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
  planner.PlanTwoPasses();
  return planner.TwoPassPlan();
}

namespace {

// Where one file of the two passes starts and ends (views of the passes'
// names, which outlive the making of the plan).
struct NetMove {
  const DirectoryModel* model = nullptr;
  std::string_view origin, end;
  std::string_view temporary;  // the name the two passes gave it on the way
  bool aside = false;          // it ends in the DORVANE.UND of its directory
  uint64_t inode = 0;
  uint16_t conference = 0;
  MoveStage stage = MoveStage::kDeletion;  // of its last move
  std::size_t last = 0;                    // index of its last move
};

// A file by its directory and inode.
struct FileKey {
  const DirectoryModel* model = nullptr;
  uint64_t inode = 0;
  bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const {
    return std::hash<const void*>()(key.model) ^ (std::hash<uint64_t>()(key.inode) * 31);
  }
};

// The files of the two passes with where each starts and ends, in the
// order of their last moves.
std::vector<NetMove> NetMoves(const std::vector<PassMove>& passes) {
  std::vector<NetMove> nets;
  nets.reserve(passes.size());
  std::pmr::monotonic_buffer_resource arena;  // the table's nodes, given back at once
  std::pmr::unordered_map<FileKey, std::size_t, FileKeyHash> byFile(&arena);
  byFile.reserve(passes.size());
  for (std::size_t index = 0; index < passes.size(); ++index) {
    const PassMove& move = passes[index];
    // A file moves within its directory or into the DORVANE.UND beside it.
    auto [at, fresh] = byFile.try_emplace({move.model, move.inode}, nets.size());
    if (fresh) {
      nets.push_back({move.model, move.from, move.to, move.to, move.aside, move.inode, move.conference, move.stage,
                      index});
    } else {
      NetMove& net = nets[at->second];
      net.end = move.to;
      net.aside = move.aside;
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
  std::pmr::monotonic_buffer_resource arena;  // the tables' nodes, given back at once
  std::pmr::unordered_map<std::string_view, std::size_t> byOrigin(&arena), byEnd(&arena);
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
    const NetMove& net = *renames[index];
    moves.push_back(
        {HostPathOf(*net.model, from, false), HostPathOf(*net.model, to, false), net.inode, net.conference, stage});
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
  Planner planner{state, {}, {}, {}};
  planner.PlanTwoPasses();
  const std::vector<PassMove>& passes = planner.moves;
  MessagePlan plan;
  plan.directories = planner.ChangedDirectories();
  const std::vector<NetMove> nets = NetMoves(passes);
  plan.moves.reserve(nets.size() + nets.size() / 8);
  // What goes first, so that its names are free.
  std::map<const DirectoryModel*, std::vector<const NetMove*>> renames;
  for (const NetMove& net : nets) {
    if (net.aside)
      plan.moves.push_back({HostPathOf(*net.model, net.origin, false), HostPathOf(*net.model, net.end, true),
                            net.inode, net.conference, net.stage});
    else if (net.end != net.origin)
      renames[net.model].push_back(&net);
  }
  // The directories in the order the two passes first rename in them.
  std::vector<std::pair<std::size_t, const std::vector<const NetMove*>*>> order;
  for (const auto& [model, list] : renames) order.emplace_back(list.front()->last, &list);
  std::sort(order.begin(), order.end());
  for (const auto& [first, list] : order)
    if (!PlanRenames(*list, plan.moves)) return planner.TwoPassPlan();
  // The same texts in the same order, spread over the fewer moves.
  const std::size_t before = passes.size(), after = plan.moves.size();
  for (const MessageShow& show : planner.Shows())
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

bool IsSetAside(const MessageMove& move) { return DirectoryPart(move.to) != DirectoryPart(move.from); }

bool AtEarlierName(const MessagePlan& plan, std::size_t index) {
  const uint64_t inode = plan.moves[index].inode;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (plan.moves[earlier].inode != inode) continue;
    const dos::Identity at = dos::IdentityOf(plan.moves[earlier].from);
    if (at.exists && at.inode == inode) return true;
  }
  return false;
}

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
    const bool aside = IsSetAside(move);
    if (aside && !moveAside) {
      // Deleted outright when no undo is kept: only while the name still
      // holds the file the plan found there, for a run finished after a
      // cut may find a later move's file under that name already.
      dos::RemoveFileHolding(state.dos, move.from, move.inode);
      continue;
    }
    if (aside) {
      const std::string kept = dos::host::DirectoryOf(move.to);
      if (keepDirectories.insert(kept).second) dos::MakeDirectory(state.dos, kept);
    }
    if (move.stage == MoveStage::kDeletion) {
      // A deleted conference's file that cannot be moved away stays, as a
      // file that cannot be deleted does.
      try {
        if (!moveAside)
          dos::RemoveFileHolding(state.dos, move.from, move.inode);
        else
          dos::MoveFile(state.dos, move.from, move.to, move.inode, check, &held.Of(move.from));
      } catch (const dos::RunTimeError&) {
      }
      continue;
    }
    if (dos::MoveFile(state.dos, move.from, move.to, move.inode, check, &held.Of(move.from)) ==
            dos::MoveResult::kMissing &&
        !MovedFurther(plan, index, move))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"rename", ENOENT, move.from});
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
    if (result != dos::MoveResult::kMissing) {
      ++moved;
      continue;
    }
    // A cut run's file that never came this far stands at an earlier name
    // of its own; anywhere else it is lost (the undo checked it first).
    const std::size_t index = static_cast<std::size_t>(plan.moves.rend() - move) - 1;
    if (!AtEarlierName(plan, index)) dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"move back", ENOENT, move->to});
  }
  FlushChanged(state, plan);
  return moved;
}

}  // namespace board
