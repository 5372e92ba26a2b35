// What a run keeps so that it can be finished after a crash or undone:
// the originals of the files it replaces, kept as hard links (or moved) into
// a DORVANE.UND directory beside them, and moves of single files that can be
// told done or not done by the file's inode. Everything takes host paths.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dos {

inline constexpr const char* kKeepDirectoryName = "DORVANE.UND";

// Enough of a file to tell later whether it is still the same one.
struct Identity {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t Modified = 0;    // nanoseconds since the epoch
  bool Regular = true;     // a plain file (not a link, a directory, ...)
  bool Directory = false;  // a directory
  bool operator==(const Identity&) const = default;
};

// True when now is the very file recorded: there, not a directory, of the
// same kind, and with the recorded device, inode, size and modification
// time (a kept file Dorvane left, not one put in its place).
bool IsRecordedFile(const Identity& now, const Identity& recorded);

// lstat of the name; exists is false when there is none.
Identity IdentityOf(const std::string& hostPath);
// The same of a name in a directory (a descriptor).
Identity IdentityIn(int directory, const char* name);

// "dir/DORVANE.UND" for "dir/NAME", and "dir/DORVANE.UND/NAME".
std::string KeepDirectoryOf(const std::string& hostPath);
std::string KeptPathOf(const std::string& hostPath);
// Where a file rewritten in place is written anew before it takes the
// file's name: "dir/DORVANE.UND/DORVANE.NEW".
std::string ReplacementPathOf(const std::string& hostPath);
// Where a file rewritten in place keeps the records it is about to
// overwrite: "dir/DORVANE.UND/DORVANE.PRE".
std::string PreImagePathOf(const std::string& hostPath);

// The run under way, as the steps see it: which files it found where, so a
// step finishing an interrupted run passes over a file it has replaced.
struct RunRecord {
  std::map<std::string, Identity> Originals;  // by host path
  // False for a run without room for its undo data: nothing is kept, the
  // files of deleted conferences are deleted, and the user file is
  // rewritten in place through a pre-image of each batch.
  bool KeepForUndo = true;
  // The run is being finished after a cut: its moves may be done already.
  bool Finishing = false;
};

// True while a run is recorded and the file that dosPath names is no longer
// the one the run found there.
bool AlreadyReplaced(const Dos& dos, std::string_view dosPath);

// For a step that rewrites a file whole (its name and its temporary file):
// true, after removing the temporary file a cut run left, when the run
// being finished has put the new file in place already.
bool ReplacedByCutRun(Dos& dos, std::string_view name, std::string_view temporary);

// Makes the directory when it is missing.
void MakeDirectory(Dos& dos, const std::string& hostDirectory,
                   std::source_location where = std::source_location::current());

// A second name for the file in the DORVANE.UND directory beside it (made
// when needed); an entry there of another file is replaced. False when the
// file system keeps no second names.
bool KeepLink(Dos& dos, const std::string& hostPath, std::source_location where = std::source_location::current());

// A directory held open while files are moved within it and into the
// DORVANE.UND beside them, so that each move looks up only the names in it.
// Not open (fd -1) when it cannot be opened: moves then take whole paths.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& hostDirectory);
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  int Fd() const { return fd_; }
  // The part of a host path after the directory ("NAME", "DORVANE.UND/NAME");
  // nullptr when the path lies elsewhere.
  const char* NameOf(const std::string& hostPath) const;

 private:
  std::string prefix_;  // the directory with its trailing slash
  int fd_ = -1;
};

enum class MoveResult { kMoved, kAlreadyThere, kMissing };
// How a move tells whether it is done. kByInode looks at both names first,
// as a run finished after a cut must. kTrustPlan renames straight away, for
// a run that has made no move of its plan before; only when the rename
// fails are the names looked at, so the answer is the same either way.
enum class MoveCheck { kByInode, kTrustPlan };
// Moves the file with that inode from one name to another of the same file
// system, never over an existing file. Done already when the target holds
// it (a second name of it at the source is removed); kMissing when neither
// name holds it. With a held directory, both names are found in it.
MoveResult MoveFile(Dos& dos, const std::string& from, const std::string& to, uint64_t inode,
                    MoveCheck check = MoveCheck::kByInode, const HeldDirectory* directory = nullptr,
                    std::source_location where = std::source_location::current());

// Puts the file at replacement in the place of the one at name in one step
// (an exchange where the file system has it); the old file's name at
// replacement is removed afterwards. The old file must be kept elsewhere
// (KeepLink) by the caller. Takes the old file's permission bits and owner.
void SwapIn(Dos& dos, const std::string& nameHost, const std::string& replacementHost,
            std::source_location where = std::source_location::current());

// Renames, replacing a file at the target (the journal taking its name).
void RenameOver(Dos& dos, const std::string& from, const std::string& to,
                std::source_location where = std::source_location::current());

// Deletes a plain file that is there; false when there is none.
bool RemoveFile(Dos& dos, const std::string& hostPath, std::source_location where = std::source_location::current());

// Deletes the file at the name only while it is a plain file with that
// inode (what a replayed deletion may act on); false when it is not.
bool RemoveFileHolding(Dos& dos, const std::string& hostPath, uint64_t inode,
                       std::source_location where = std::source_location::current());

// Removes the named entries of a DORVANE.UND directory (never following a
// link, never a directory), then the directory itself when nothing else is
// in it. False when other entries keep it; true when it is gone or was
// never there.
bool RemoveKeptEntries(Dos& dos, const std::string& hostDirectory, const std::vector<std::string>& names,
                       std::source_location where = std::source_location::current());

// fsync of a directory (its host path), a run-time error when it fails.
void FlushHostDirectory(Dos& dos, const std::string& hostDirectory,
                        std::source_location where = std::source_location::current());

}  // namespace dos
