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
  uint16_t position = 0;  // record position in CONFDESC.DAT
  uint16_t number = 0;    // as stored in the record
  std::string name;
  std::string msgPath;
  std::vector<uint8_t> record;  // the whole record
  bool activeMakeWild = false;
  bool activeNodeInfo = false;
  unsigned messageFiles = 0;  // bit k: kMessageFileLabels[k] present
};

struct SecurityLevel {
  std::string name;
  ConfBitMap map{};
};

struct User {
  uint64_t position = 0;  // record position in ALLUSERS.DAT (header is 0)
  uint32_t firstWord = 0; // not 0: Dorvane passes the record over
  std::string name;
  ConfBitMap map1{};
  ConfBitMap map2{};
  uint16_t conferenceField = 0;
  std::vector<uint8_t> entries;  // 4 bytes per conference
};

// A text or record file the inspector looked for.
struct FileRef {
  std::string dosPath;   // as Dorvane names it
  std::string hostPath;  // empty when it cannot be resolved
  bool present = false;
  bool fromBackup = false;  // read from its .DVN (Source::kBackups)
  // Source::kBackups: the .DVN is there but older than this run's
  // CONFDESC.DVN, so an earlier run made it; the file itself was read.
  bool staleBackup = false;
};

struct MailLine {
  std::string text;
  // The line names a conference by number, as the updater reads it.
  bool reference = false;
  std::string word;                 // the number as written
  std::optional<uint16_t> number;   // when the word can name a conference
};

enum class MailKind { kAreas, kWildMail, kGoMail, kTnet, kTomcat };

struct MailFile {
  MailKind kind = MailKind::kAreas;
  std::string label;  // "AREAS.BBS", "WM.CFG", ...
  FileRef file;
  FileRef backup;     // the .DVN Dorvane leaves beside it
  FileRef temporary;  // the $$$ of an interrupted run
  std::vector<MailLine> lines;
  std::optional<uint16_t> goMailConf;  // GOMAIL.DAT only
  std::string problem;  // why it could not be read, when present but unreadable
};

struct UserFile {
  FileRef file;
  uint16_t countForRecords = 0;  // conference count the record length follows
  std::size_t recordSize = 0;
  uint64_t size = 0;
  bool headerComplete = false;
  uint32_t headerValue = 0;  // offset 12 of the header record
  uint64_t userRecords = 0;
  uint64_t trailingBytes = 0;
};

struct BackupFile {
  std::string label;
  FileRef file;
  std::string made;  // when the backup took its name, local time "yyyy-mm-dd hh:mm"
};

struct Board {
  std::string directory;   // host directory of DORVANE.CFG
  std::string configPath;  // host path of DORVANE.CFG
  dos::Dos dos;
  config::Settings settings;
  Source source = Source::kCurrent;

  FileRef confDesc;
  double backupRunTime = 0;  // Source::kBackups: when CONFDESC.DVN was made
  uint64_t confDescTrailingBytes = 0;
  std::vector<Conference> conferences;

  FileRef makeWild;
  uint16_t makeWildCount = 0;
  ConfBitMap makeWildMap{};
  std::string userDir, nodeDir;

  FileRef nodeInfo;
  bool nodeInfoRead = false;
  ConfBitMap nodeInfoMap{};

  FileRef secLevel;
  bool secLevelRead = false;
  std::vector<SecurityLevel> levels;

  UserFile users;
  std::vector<MailFile> mailFiles;
  std::vector<BackupFile> backups;
  std::vector<std::string> leftovers;  // DOS paths of temporary files
  std::vector<std::string> notes;      // what looks wrong, in sysop words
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
  std::ifstream stream;
  std::size_t recordSize = 0;
  uint64_t next = 1;
  std::vector<uint8_t> buffer;
};
bool OpenUsers(const Board& board, UserReader& reader);
// False at the end (a trailing part-record ends it, as it ends Dorvane's loop).
bool ReadUser(UserReader& reader, User& user);

// The three digits of a message-base file name: 5 gives 005.
std::string MsgFileNumber(unsigned n);

}  // namespace inspector
