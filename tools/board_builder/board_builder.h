// Builds consistent sample boards for the tests, the README's start command
// and the benchmark. Everything is made in code: no binary fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct BoardOptions {
  int conferences = 10;
  int users = 5;
  int securityLevels = 4;
  // Board paths inside the board's files (WildcatDir in DORVANE.CFG,
  // UserDir and NodeDir in MAKEWILD.DAT, MsgPath in CONFDESC.DAT): DOS paths
  // on drive `drive` mapped by a DRIVE line to the board directory, or host
  // absolute paths.
  bool dosPaths = true;
  char drive = 'C';
  // NODEINFO.DAT in its own subdirectory (NodeDir differs from WildcatDir).
  bool separateNodeDir = true;
  // One conference keeps its message base in a directory of its own.
  bool separateMsgPath = true;
  // Which message-base files to leave out: every conference k with
  // k % 4 == 3 lacks its .CRC file, k % 5 == 4 lacks origin.nnn.
  bool allMessageFiles = false;
  // Mail program files and the DORVANE.CFG keywords that switch them on.
  bool mailers = false;   // AREAS.BBS + WM.CFG (WILDMAIL) + GOMAIL.DAT (GOMAIL)
  bool areasFile = false; // AREASFILE list instead of AREAS (several files)
  bool tnet = false;      // TNET.CFG (TNET)
  bool tnetFile = false;  // TNETFILE list instead of TNET
  bool tomcat = false;    // TOMCAT.CFG (no keyword)
  bool sort = false;      // SORT
  bool log = false;       // LOG
  uint32_t seed = 1;
};

// Writes the board under dir (created if missing) and its DORVANE.CFG as
// dir + "/DORVANE.CFG". Returns the DORVANE.CFG text written.
std::string BuildBoard(const std::string& dir, const BoardOptions& options);

// The text of a DORVANE.CFG for the board at dir.
std::string ConfigurationText(const std::string& dir, const BoardOptions& options);

// Record sizes of the board's files, for tests that check bytes.
constexpr std::size_t kConfDescRecord = 600;
constexpr std::size_t kMakeWildRecord = 5379;
constexpr std::size_t kNodeInfoRecord = 238;
constexpr std::size_t kSecLevelRecord = 592;
constexpr std::size_t UserRecordSize(int conferences) { return 870 + 4 * static_cast<std::size_t>(conferences); }

}  // namespace builder
