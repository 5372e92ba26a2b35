/*
 * Works out which names a run's journal accounts for in the DORVANE.UND directories, then checks
 * or removes exactly those. KeptEntriesOf builds the table the other functions take: directory,
 * then name, then what must stand there. The two Find functions change nothing and stop at the
 * first trouble; RemoveUndoData deletes. It passes on bare names without testing their rules,
 * which FindForeignUndoData does.
 */
#include "shell/undo_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "dos/host_files.h"
#include "dos/name_case.h"
#include "dos/run/confine.h"

namespace shell {

namespace {

// Working files of a run in each of its DORVANE.UND directories.
constexpr const char* kWorkingNames[] = {"DORVANE.NEW", "DORVANE.PRE"};

// A missing name or a directory fails under every rule. The inode rule compares the number alone,
// for a file of which nothing more was recorded.
bool Matches(const KeptEntry& entry, const dos::Identity& now) {
  if (!now.Exists || now.Directory) return false;
  switch (entry.Rule) {
    case KeptEntry::Check::kIdentity: return dos::IsRecordedFile(now, entry.Identity);
    case KeptEntry::Check::kInode: return now.Inode == entry.Identity.Inode;
    case KeptEntry::Check::kPlainFile: return now.Regular;
  }
  return false;
}

// The DORVANE.UND as found beneath the board: 0 with its descriptor, ENOENT
// when there is none, another error when it is not Dorvane's.
int Open(const dos::Dos& dos, const std::string& directory, dos::host::Beneath& beneath) {
  // The X is a filler last part: it makes DORVANE.UND the parent directory, and so the one whose
  // descriptor is handed back.
  return dos::host::TryLocate(dos, directory + "/X", beneath);
}

}  // namespace

KeptEntries KeptEntriesOf(const RunJournal& journal) {
  KeptEntries entries;
  for (const std::string& directory : journal.KeepDirectories)
    for (const char* name : kWorkingNames) entries[directory][name] = {};
  // A file the run itself created had no original, so it gets no entry.
  for (const JournalFile& file : journal.Files)
    if (file.Identity.Exists)
      entries[dos::KeepDirectoryOf(file.HostPath)][std::string(dos::LastName(file.HostPath))] = {
          KeptEntry::Check::kIdentity, file.Identity};
  for (const board::MessageMove& move : journal.Messages.Moves) {
    if (!board::IsSetAside(move)) continue;
    KeptEntry entry{KeptEntry::Check::kInode, {}};
    entry.Identity.Inode = move.Inode;
    // A move knows just the inode; where the journal noted what was left under the new name, that
    // fuller identity is demanded instead.
    if (auto left = journal.Left.find(move.To); left != journal.Left.end() && left->second.Exists)
      entry = {KeptEntry::Check::kIdentity, left->second};
    entries[dos::host::DirectoryOf(move.To)][std::string(dos::LastName(move.To))] = entry;
  }
  return entries;
}

std::optional<std::string> FindForeignUndoData(const dos::Dos& dos, const KeptEntries& named,
                                               const KeptEntries& planned) {
  std::set<std::string> directories;
  for (const auto& [directory, names] : named) directories.insert(directory);
  for (const auto& [directory, names] : planned) directories.insert(directory);
  static const std::map<std::string, KeptEntry> kNone;
  for (const std::string& directory : directories) {
    dos::host::Beneath keep{AT_FDCWD, {}};
    const int error = Open(dos, directory, keep);
    // No directory means nothing of either table is there. Any other error makes the directory
    // itself the foreign path.
    if (error == ENOENT) continue;
    if (error != 0) return directory;
    auto namedIn = named.find(directory);
    const std::map<std::string, KeptEntry>& ours = namedIn == named.end() ? kNone : namedIn->second;
    for (const auto& [name, entry] : ours) {
      const dos::Identity now = dos::IdentityIn(keep.Directory, name.c_str());
      // An absent name passes, since a cut run may not have come as far as making it.
      if (now.Exists && !Matches(entry, now)) return directory + "/" + name;
    }
    auto plannedIn = planned.find(directory);
    if (plannedIn == planned.end()) continue;
    for (const auto& [name, entry] : plannedIn->second) {
      // A name in both tables was already judged by its rule above; a name that is just planned
      // must still be free.
      if (ours.count(name) != 0) continue;
      if (dos::IdentityIn(keep.Directory, name.c_str()).Exists) return directory + "/" + name;
    }
  }
  return std::nullopt;
}

std::optional<RemovalProblem> FindUnremovableUndoData(const dos::Dos& dos, const KeptEntries& named) {
  for (const auto& [directory, names] : named) {
    dos::host::Beneath keep{AT_FDCWD, {}};
    if (Open(dos, directory, keep) != 0) continue;
    // With none of the names present nothing is deleted inside, so the directory's own permissions
    // do not matter.
    bool any = false;
    for (const auto& [name, entry] : names) any = any || dos::IdentityIn(keep.Directory, name.c_str()).Exists;
    if (any && ::faccessat(keep.Directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return RemovalProblem{directory, errno};
    // Removing the emptied directory changes its parent, which therefore has to be writable and
    // searchable too.
    const dos::host::Beneath parent = dos::host::Locate(dos, directory);
    if (::faccessat(parent.Directory, ".", W_OK | X_OK, AT_EACCESS) != 0)
      return RemovalProblem{dos::host::DirectoryOf(directory), errno};
  }
  return std::nullopt;
}

std::vector<std::string> RemoveUndoData(dos::Dos& dos, const KeptEntries& named) {
  std::vector<std::string> kept;
  for (const auto& [directory, names] : named) {
    std::vector<std::string> list;
    for (const auto& [name, entry] : names) list.push_back(name);
    if (!dos::RemoveKeptEntries(dos, directory, list)) kept.push_back(directory);
  }
  return kept;
}

}  // namespace shell
