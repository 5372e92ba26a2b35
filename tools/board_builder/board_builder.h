// Builds consistent sample boards for the tests, the README's start command
// and the benchmark. Everything is made in code: no binary fixtures.
//
// Layout of a board built at dir (host directories):
//   dir/DORVANE.CFG        the configuration (DRIVE + WILDCAT, mail lines, SORT, LOG)
//   dir/WC/                CONFDESC.DAT, MAKEWILD.DAT, SECLEVEL.DAT
//                          (TNET.CFG and TOMCAT.CFG when switched on)
//   dir/WC/NODES/          NODEINFO.DAT (in dir/WC/ without SeparateNodeDir)
//   dir/WC/USERS/          ALLUSERS.DAT
//   dir/WC/MSGS/           message bases MSGnnn.DAT/.DIA/.IX/.CRC, origin.nnn
//   dir/WC/MSGS2/          the message base of conference kSeparateMsgConference
//                          when SeparateMsgPath
//   dir/MAIL/              mail program files
// With DosPaths the board's files name these as C:\WC\, C:\WC\USERS\ ...
// and DORVANE.CFG maps the drive by "DRIVE C: <dir>"; otherwise every path
// in the files is the host absolute path (dir + "/WC/USERS/" ...).
//
// Record layouts: conferences/layouts.h.
// Contents (every byte the program does not interpret is non-zero filler
// derived from seed, file, record and offset, so "carried unchanged" shows):
//   CONFDESC.DAT  record k: Name "<topic> k", MsgPath, Number k.
//   MAKEWILD.DAT  one record: UserDir, NodeDir, count = conferences, active
//                 map = ActiveInMakeWild(k) plus bit `conferences` (a number
//                 past the last conference).
//   NODEINFO.DAT  kNodeInfoRecords records; record 0's map is
//                 ActiveInNodeInfo(k), the others have every conference set.
//   SECLEVEL.DAT  SecurityLevels records named "Level <n>"; level l allows
//                 conference k when AllowedByLevel(l, k).
//   ALLUSERS.DAT  header record (its value the record length) and `users`
//                 user records; user u (from 0) is record u + 1: a name,
//                 maps UserMapBit(u, 0|1, k), conference field
//                 UserConferenceField(u, conferences), entries UserEntry(u, k);
//                 user kPassedOverUser (when there are that many) has a
//                 non-zero first word. TrailingBytes filler bytes follow.
//   messages      "conf <k> <EXT>" in each file (EXT: DAT DIA IX CRC ORIGIN);
//                 unless AllMessageFiles, k % 4 == 3 lacks .CRC and
//                 k % 5 == 4 lacks origin.nnn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct BoardOptions {
  int Conferences = 10;
  int Users = 5;
  int SecurityLevels = 4;
  // Board paths inside the board's files (WildcatDir in DORVANE.CFG,
  // UserDir and NodeDir in MAKEWILD.DAT, MsgPath in CONFDESC.DAT): DOS paths
  // on drive `drive` mapped by a DRIVE line to the board directory, or host
  // absolute paths.
  bool DosPaths = true;
  char Drive = 'C';
  // NODEINFO.DAT in its own subdirectory (NodeDir differs from WildcatDir).
  bool SeparateNodeDir = true;
  // One conference keeps its message base in a directory of its own.
  bool SeparateMsgPath = true;
  // Which message-base files to leave out: every conference k with
  // k % 4 == 3 lacks its .CRC file, k % 5 == 4 lacks origin.nnn.
  bool AllMessageFiles = false;
  // No message-base files at all (large boards for record-file tests).
  bool MessageFiles = true;
  // Mail program files and the DORVANE.CFG keywords that switch them on.
  bool Mailers = false;    // AREAS.BBS + WM.CFG (WILDMAIL) + GOMAIL.DAT (GOMAIL)
  bool AreasFile = false;  // AREASFILE list instead of AREAS (several files)
  bool Tnet = false;       // TNET.CFG (TNET)
  bool TnetFile = false;   // TNETFILE list instead of TNET
  bool Tomcat = false;     // TOMCAT.CFG (no keyword)
  bool Sort = false;       // SORT
  bool Log = false;        // LOG
  // Bytes of a part-record appended to ALLUSERS.DAT.
  int TrailingBytes = 0;
  uint32_t Seed = 1;
};

// Writes the board under dir (created if missing) and its DORVANE.CFG as
// dir + "/DORVANE.CFG". Returns the DORVANE.CFG text written.
std::string BuildBoard(const std::string& dir, const BoardOptions& options);

// The board's own lines of a DORVANE.CFG for the board at dir (DRIVE,
// WILDCAT, SORT, LOG); BuildBoard adds the lines of the mail program files.
std::string ConfigurationText(const std::string& dir, const BoardOptions& options);

// A directory of the board as its files name it: relative is a path below
// dir in DOS form ("WC\USERS\"); gives "C:\WC\USERS\" with DosPaths, else
// dir + "/WC/USERS/". An empty relative gives the board's root.
std::string BoardPath(const std::string& dir, const BoardOptions& options, const std::string& relative);

// Host directories of a board built at dir, each ending in "/".
std::string WildcatHostDir(const std::string& dir);
std::string NodeHostDir(const std::string& dir, const BoardOptions& options);
std::string UserHostDir(const std::string& dir);
std::string MessageHostDir(const std::string& dir, const BoardOptions& options, int conference);
std::string MailHostDir(const std::string& dir);

// The data rules the builder follows, for tests that check bytes.
constexpr int kSeparateMsgConference = 1;
constexpr int kNodeInfoRecords = 3;
constexpr int kPassedOverUser = 2;
std::string ConferenceName(int conference);
std::string UserName(int user);
bool ActiveInMakeWild(int conference);
bool ActiveInNodeInfo(int conference);
bool AllowedByLevel(int level, int conference);
bool UserMapBit(int user, int map, int conference);
uint16_t UserConferenceField(int user, int conferences);
uint32_t UserEntry(int user, int conference);
// Content of a message-base file ("DAT", "DIA", "IX", "CRC", "ORIGIN").
std::string MessageFileContent(int conference, const std::string& extension);
bool HasMessageFile(const BoardOptions& options, int conference, const std::string& extension);
// "MSG007.DAT" or "origin.007" as the builder spells them on disk.
std::string MessageFileName(int conference, const std::string& extension);

}  // namespace builder
