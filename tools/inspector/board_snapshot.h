// A read-only picture of a board as Dorvane sees it: DORVANE.CFG, the
// board's record files, the mail program files, backups and leftovers.
// Nothing here ever writes, renames or deletes.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "conferences/layouts.h"
#include "config/settings.h"
#include "dos/dos.h"

namespace inspector {

using ConfBitMap = std::array<uint8_t, conferences::kConfBitMapSize>;
bool TestBit(const ConfBitMap& map, unsigned n);
std::vector<unsigned> SetBits(const ConfBitMap& map);

// Which state of the files to read: the files as they are, or, for every
// file that Dorvane keeps a .DVN backup of, that backup instead.
enum class Source { kCurrent, kBackups };

// The five message-base files, in this order.
constexpr int kMessageFileKinds = 5;
extern const char* const kMessageFileLabels[kMessageFileKinds];

struct Conference {
  uint16_t Position = 0;  // record position in CONFDESC.DAT
  uint16_t Number = 0;    // as stored in the record
  std::string Name;
  std::string MsgPath;
  std::vector<uint8_t> Record;  // the whole record
  bool ActiveMakeWild = false;
  bool ActiveNodeInfo = false;
  unsigned MessageFiles = 0;  // bit k: kMessageFileLabels[k] present
};

struct SecurityLevel {
  std::string Name;
  ConfBitMap Map{};
};

struct User {
  uint64_t Position = 0;   // record position in ALLUSERS.DAT (header is 0)
  uint32_t FirstWord = 0;  // not 0: Dorvane passes the record over
  std::string Name;
  ConfBitMap Map1{};
  ConfBitMap Map2{};
  uint16_t ConferenceField = 0;
  std::vector<uint8_t> Entries;  // 4 bytes per conference
};

// A text or record file the inspector looked for.
struct FileRef {
  std::string DosPath;   // as Dorvane names it
  std::string HostPath;  // empty when it cannot be resolved
  bool Present = false;
  bool FromBackup = false;  // read from its .DVN (Source::kBackups)
  // Source::kBackups: the .DVN is there but older than this run's
  // CONFDESC.DVN, so an earlier run made it; the file itself was read.
  bool StaleBackup = false;
};

struct MailLine {
  std::string Text;
  // The line names a conference by number, as the updater reads it.
  bool Reference = false;
  std::string Word;                // the number as written
  std::optional<uint16_t> Number;  // when the word can name a conference
};

enum class MailKind { kAreas, kWildMail, kGoMail, kTnet, kTomcat };

struct MailFile {
  MailKind Kind = MailKind::kAreas;
  std::string Label;  // "AREAS.BBS", "WM.CFG", ...
  FileRef File;
  FileRef Backup;     // the .DVN Dorvane leaves beside it
  FileRef Temporary;  // the $$$ of an interrupted run
  std::vector<MailLine> Lines;
  std::optional<uint16_t> GoMailConf;  // GOMAIL.DAT only
  std::string Problem;                 // why it could not be read, when present but unreadable
};

struct UserFile {
  FileRef File;
  uint16_t CountForRecords = 0;  // conference count the record length follows
  std::size_t RecordSize = 0;
  uint64_t Size = 0;
  bool HeaderComplete = false;
  uint32_t HeaderValue = 0;  // offset 12 of the header record
  uint64_t UserRecords = 0;
  uint64_t TrailingBytes = 0;
};

struct BackupFile {
  std::string Label;
  FileRef File;
  std::string Made;  // when the backup took its name, local time "yyyy-mm-dd hh:mm"
};

struct Board {
  std::string Directory;   // host directory of DORVANE.CFG
  std::string ConfigPath;  // host path of DORVANE.CFG
  dos::Dos Dos;
  config::Settings Settings;
  inspector::Source Source = Source::kCurrent;

  FileRef ConfDesc;
  double BackupRunTime = 0;  // Source::kBackups: when CONFDESC.DVN was made
  uint64_t ConfDescTrailingBytes = 0;
  std::vector<Conference> Conferences;

  FileRef MakeWild;
  uint16_t MakeWildCount = 0;
  ConfBitMap MakeWildMap{};
  std::string UserDir, NodeDir;

  FileRef NodeInfo;
  bool NodeInfoRead = false;
  ConfBitMap NodeInfoMap{};

  FileRef SecLevel;
  bool SecLevelRead = false;
  std::vector<SecurityLevel> Levels;

  UserFile Users;
  std::vector<MailFile> MailFiles;
  std::vector<BackupFile> Backups;
  std::vector<std::string> Leftovers;  // DOS paths of temporary files
  std::vector<std::string> Notes;      // what looks wrong, in sysop words
};

// path: a board directory holding DORVANE.CFG, or a DORVANE.CFG itself.
// Ends through dos::FatalError, naming what is wrong, when DORVANE.CFG,
// CONFDESC.DAT or MAKEWILD.DAT cannot be read.
Board LoadBoard(const std::string& path, Source source);

// Host path for a DOS path named in the board's files; a relative path is
// taken from the directory of DORVANE.CFG. Empty when it cannot be resolved.
std::string HostPath(const Board& board, const std::string& dosPath);

// Streams the user records of board.users (the header record skipped).
struct UserReader {
  std::ifstream Stream;
  std::size_t RecordSize = 0;
  uint64_t Next = 1;
  std::vector<uint8_t> Buffer;
};
bool OpenUsers(const Board& board, UserReader& reader);
// False at the end (a trailing part-record ends it, as it ends Dorvane's loop).
bool ReadUser(UserReader& reader, User& user);

// The three digits of a message-base file name: 5 gives 005.
std::string MsgFileNumber(unsigned n);

}  // namespace inspector
