// The run journal, DORVANE.JNL in the board's WildCat! directory. Written
// and flushed before processing changes anything, it holds what is needed
// to carry the run to its end without the operator (the edited list, the
// settings, the files the run touches as it found them, the moves of the
// message-base files) and which units of work are done. A completed run's
// journal stays as the record the undo works from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/message_plan.h"
#include "config/settings.h"
#include "dos/dos.h"
#include "dos/run/keep.h"
#include "log/action_log.h"

namespace shell {

inline constexpr const char* kJournalName = "DORVANE.JNL";

struct JournalConference {
  uint16_t Number = 0;
  bool Deleted = false;
  bool Cleared = false;
  std::string Name;
  std::string MsgPath;
};

// A name the run may replace, create or delete, as it was found.
struct JournalFile {
  std::string Step;     // the step that touches it
  std::string DosPath;  // as the step names it
  std::string HostPath;
  dos::Identity Identity;
  bool Primary = true;  // the file the step rewrites (not its backup or temporary file)
};

// What a name in a DORVANE.UND directory must be when it is there.
struct KeptEntry {
  enum class Check : uint8_t { kIdentity, kInode, kPlainFile };
  Check Rule = Check::kPlainFile;
  dos::Identity Identity;  // kIdentity: all of it; kInode: its inode
};
// By DORVANE.UND directory (host path), then by name in it.
using KeptEntries = std::map<std::string, std::map<std::string, KeptEntry>>;

struct RunJournal {
  // As the run began.
  dos::Date Date{};
  std::map<char, std::string> Drives;
  config::Settings Settings;
  uint16_t InitialConfCount = 0;
  std::vector<JournalConference> Conferences;
  std::vector<JournalFile> Files;
  board::MessagePlan Messages;
  // DORVANE.LOG as the run found it, so a cut log step starts again from it.
  actionlog::LogState Log;
  // DORVANE.UND directories of an earlier run, dropped first, and those
  // this run keeps its undo data in.
  std::vector<std::string> DropDirectories;
  std::vector<std::string> KeepDirectories;
  // What the earlier run made in its DORVANE.UND directories: all that is
  // removed of them.
  KeptEntries DropEntries;
  bool UndoKept = true;
  // The board as the run resolved it: the real path of its WildCat!
  // directory and the host path of DORVANE.LOG. A journal that names
  // another board is never carried out on this one.
  std::string BoardDirectory;
  std::string LogPath;

  // Progress, appended as each unit of work completes.
  std::set<std::string> Done;
  bool Complete = false;
  bool Undoing = false;
  // DORVANE.LOG as the undo found it, before it wrote its block.
  std::optional<actionlog::LogState> UndoLog;
  // What each finished step left under each name it touches (and each
  // message-base file it set aside), by host path.
  std::map<std::string, dos::Identity> Left;
  // The undo's word, before it moved anything, of the inode that now stands
  // under the name each message-base file ended at (a message packer may
  // have written it anew since): old inode to new.
  std::map<uint64_t, uint64_t> Reinode;
};

// The journal's text: a header with its version, then one line a record,
// its kind and its fields as key=value; "begin" ends what the run began
// with, and the progress lines follow it.

// The progress lines that record what a step left under each name.
std::string LeftLines(const std::map<std::string, dos::Identity>& left);
// The line that records a message-base file now under a new inode.
std::string ReinodeLine(uint64_t before, uint64_t now);
// The line that records a unit of work done.
std::string DoneLine(const std::string& unit);
// The line that records whether the run keeps undo data (it stops keeping
// them where the file system keeps no second names).
std::string UndoKeptLine(bool kept);

// Host path of the journal of a board (its WildCat! directory).
std::string JournalPath(const dos::Dos& dos, const std::string& wildcatDir);

// Where the journal is written before it takes its name.
std::string JournalTemporaryPath(const std::string& hostPath);

// Writes the journal anew and flushes it and its directory.
void WriteJournal(dos::Dos& dos, const std::string& hostPath, const RunJournal& journal);
// Appends one progress line (a unit done, "complete", "undo") and flushes it.
void AppendJournal(dos::Dos& dos, const std::string& hostPath, const std::string& line);
// The journal at the path; nullopt when there is none. A journal that
// cannot be read as one is the read error.
std::optional<RunJournal> ReadJournal(dos::Dos& dos, const std::string& hostPath);

// The progress line that records the log as the undo found it.
std::string UndoLogLine(const actionlog::LogState& log);

// The text form, for the tests.
std::string JournalText(const RunJournal& journal);
std::optional<RunJournal> ParseJournal(const std::string& text);

}  // namespace shell
