// The message-base directories as the plan sees them: what one holds on
// disk (asked through MessageDirectories, answered from the disk or from
// memory), and the model of its names that the plan changes move by move.
#pragma once

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dos/host/open_check.h"
#include "dos/host_files.h"

namespace board {

// One name of a directory as it was read; looked at already or not.
struct ListedName {
  std::string Name;
  enum class Looked : uint8_t { kNotYet, kThere, kGone } Looked = Looked::kNotYet;
  dos::ListedStatus Status;  // when there
};

// One directory that the plan reads: each name looked at when it is first
// asked for, before any move of the plan has touched it.
class ListedDirectory {
 public:
  virtual ~ListedDirectory() = default;
  // What the name is now; false when it is gone.
  virtual bool Look(const std::string& name, dos::ListedStatus& status) = 0;
  // Look of the name of that index among the names read.
  virtual bool LookListed(std::size_t /*index*/, const std::string& name, dos::ListedStatus& status) {
    return Look(name, status);
  }
  // Whether the file of that name, found so, can be opened as a record file.
  virtual bool CanOpen(const std::string& hostPath, const std::string& name, const dos::ListedStatus& status) = 0;
};

// Where the plan's directories lie and what they hold.
class MessageDirectories {
 public:
  virtual ~MessageDirectories() = default;
  // The host directory a DOS file path lies in; empty when it cannot be found.
  virtual std::string HostDirectoryOf(const std::string& dosFile) = 0;
  // The directory's names, into names; null when it cannot be read.
  // namesAskedFor: about how many names the plan will ask for, so that a
  // reader may look at all of them at once when that is most.
  virtual std::unique_ptr<ListedDirectory> Read(const std::string& hostDirectory, std::size_t namesAskedFor,
                                                std::vector<ListedName>& names) = 0;
};

// The name with A to Z in lower case, into folded (its old contents gone).
void FoldInto(std::string_view name, std::string& folded);

struct Entry {
  dos::ListedStatus Status;  // looked at when the name is first asked for
  bool Looked = false;
  bool Gone = false;     // looked at and not there
  int8_t Openable = -1;  // -1: not asked yet
  uint32_t Listed = 0;   // its index among the names read, while not looked at
  bool Directory() const { return S_ISDIR(Status.Mode); }
  // A plain file whose write bits are all off.
  bool ReadOnly() const { return dos::host::IsReadOnlyMode(Status.Mode); }
};

struct Spelling {
  std::string Name;
  board::Entry Entry;
};
using Spellings = std::pmr::vector<Spelling>;  // of one folded name, in byte order

// A name the model holds: its spellings and which of them.
struct Found {
  board::Spellings* Spellings = nullptr;
  std::size_t Index = 0;
  explicit operator bool() const { return Spellings != nullptr; }
  Spelling& operator*() const { return (*Spellings)[Index]; }
  Spelling* operator->() const { return &(*Spellings)[Index]; }
};

// The spellings of a directory's names by their folded form. Open
// addressing over a small array of slots, the entries side by side in the
// order they were made: the passes look a name up four times per file
// moved, and a node-based table costs a cache miss more per lookup.
class FoldTable {
 public:
  struct Folded {
    std::string Folded;
    board::Spellings Spellings;
  };

  // The spellings of the name's folded form, made empty when there are none.
  Spellings& Get(std::string_view name) {
    std::size_t slot = Probe(name);
    if (slots_[slot].Index == 0) {
      entries_.push_back({scratch_, Spellings(&arena_)});
      slots_[slot] = {static_cast<uint32_t>(hash_), static_cast<uint32_t>(entries_.size())};
      if (entries_.size() * 2 > slots_.size()) Resize(slots_.size() * 2);
      return entries_.back().Spellings;
    }
    return entries_[slots_[slot].Index - 1].Spellings;
  }
  Spellings* Find(std::string_view name) {
    const std::size_t slot = Probe(name);
    return slots_[slot].Index == 0 ? nullptr : &entries_[slots_[slot].Index - 1].Spellings;
  }
  // Room for this many folded names without growing.
  void Reserve(std::size_t names) {
    if (names * 2 > slots_.size()) Resize(std::bit_ceil(names * 2));
  }
  std::deque<Folded>& Entries() { return entries_; }

 private:
  struct Slot {
    uint32_t Hash = 0;   // the low bits of the name's
    uint32_t Index = 0;  // of the entry, plus one; 0: empty
  };

  // The slot holding the name's folded form, or the empty one it would go to.
  std::size_t Probe(std::string_view name) {
    if (slots_.empty()) Resize(64);
    FoldInto(name, scratch_);
    hash_ = std::hash<std::string_view>()(scratch_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash_ & mask;; slot = (slot + 1) & mask) {
      const Slot& at = slots_[slot];
      if (at.Index == 0 || (at.Hash == static_cast<uint32_t>(hash_) && entries_[at.Index - 1].Folded == scratch_))
        return slot;
    }
  }
  void Resize(std::size_t count);

  // The spellings' lists are all given back at once, with the table.
  std::pmr::monotonic_buffer_resource arena_;
  std::deque<Folded> entries_;  // never moved: the passes hold their spellings
  std::vector<Slot> slots_;     // a power of two of them, at most half used
  std::string scratch_;         // the folded form of the name last probed
  std::size_t hash_ = 0;        // and its hash
};

// One directory as the step will find it, changed as the step would change
// it: names matched without regard to case, an exact spelling first.
struct DirectoryModel {
  std::string Host;                         // empty: the directory cannot be found
  std::unique_ptr<ListedDirectory> Listed;  // where its names are looked at
  // A name moved away leaves its empty list behind.
  FoldTable ByFold;
  std::unordered_set<std::string> KeptNames;  // names taken in its DORVANE.UND
  bool Changed = false;                       // a move is planned in it

  // Its names as read, in place of any it had.
  void Fill(std::vector<ListedName>& names);

  // The spellings of the name's folded form, an empty list when none.
  Spellings& SpellingsOf(std::string_view name) { return ByFold.Get(name); }
  Spellings* FindSpellings(std::string_view name) { return ByFold.Find(name); }

  static void Insert(Spellings& spellings, const std::string& name, const Entry& entry);
  static void Erase(const Found& found) {
    found.Spellings->erase(found.Spellings->begin() + static_cast<std::ptrdiff_t>(found.Index));
  }

  // Whether a name is there spelt exactly so, among its folded form's.
  bool Holds(Spellings& spellings, const std::string& name);
  // The spelling the lookup finds; none when no name matches. A name that
  // is gone from disk by the time it is looked at is not there.
  Found Match(Spellings* spellings, const std::string& name);

 private:
  bool Look(Spelling& spelling) const;
};

// The host path of a name in the model's directory, or in the DORVANE.UND
// beside it when aside.
std::string HostPathOf(const DirectoryModel& model, std::string_view name, bool aside);
// The same into path, its old contents gone.
void HostPathInto(const DirectoryModel& model, std::string_view name, bool aside, std::string& path);

}  // namespace board
