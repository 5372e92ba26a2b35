// The report of one board.
#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>

#include "dos/host/board_lock.h"
#include "dos/host/file_holders.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "inspector/inspector.h"
#include "inspector/text_columns.h"
#include "shell/board_in_use.h"

namespace inspector {

// Longest list of conference numbers in a table cell.
constexpr std::size_t kNarrowCell = 24;
constexpr std::size_t kWideCell = 48;

static std::string KeywordsLine(const config::Settings& settings) {
  std::vector<std::string> words;
  if (settings.AREAS) words.push_back("AREAS");
  if (settings.AREASFILE) words.push_back("AREASFILE " + settings.AreasFileList);
  if (settings.SORT) words.push_back("SORT");
  if (settings.WILDMAIL) words.push_back("WILDMAIL " + settings.MailerDir);
  if (settings.WILDMAIL3) words.push_back("WILDMAIL3 " + settings.MailerDir);
  if (settings.GOMAIL) words.push_back("GOMAIL " + settings.GoMailDir);
  if (settings.TNET) words.push_back("TNET");
  if (settings.TNETFILE) words.push_back("TNETFILE " + settings.TnetFileList);
  if (settings.LogActions) words.push_back("LOG");
  return words.empty() ? "(no mail program keyword, no LOG)" : Join(words, ", ");
}

static std::string HeaderSection(const Board& board) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"Board", board.Directory});
  rows.push_back({"DORVANE.CFG", board.ConfigPath});
  for (const auto& [letter, directory] : board.Dos.Drives)
    rows.push_back({std::string("Drive ") + letter + ":", directory});
  rows.push_back({"WildCat!", board.Settings.WildcatDir});
  rows.push_back({"Users", board.UserDir});
  rows.push_back({"Nodes", board.NodeDir});
  rows.push_back({"Keywords", KeywordsLine(board.Settings)});
  std::string text = RenderTable(rows, {});
  // The header reads flush left, the sections below are indented.
  std::string flush;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    flush += text.substr(at + 2, end - at - 2) + "\n";
    at = end + 1;
  }
  return flush;
}

static std::string MessageFilesText(unsigned present) {
  std::vector<std::string> parts;
  for (int kind = 0; kind < kMessageFileKinds; ++kind) {
    std::string label = kMessageFileLabels[kind];
    parts.push_back((present & (1u << kind)) ? label : std::string(label.size(), '-'));
  }
  return Join(parts, " ");
}

static std::string MostCommonMsgPath(const Board& board) {
  std::map<std::string, std::size_t> counts;
  for (const Conference& conference : board.Conferences) ++counts[dos::UpperText(conference.MsgPath)];
  std::string best;
  std::size_t bestCount = 0;
  for (const auto& [path, count] : counts)
    if (count > bestCount) best = path, bestCount = count;
  return best;
}

static std::string ConferencesSection(const Board& board) {
  std::size_t activeMakeWild = 0, activeNodeInfo = 0;
  for (const Conference& conference : board.Conferences) {
    activeMakeWild += conference.ActiveMakeWild;
    activeNodeInfo += conference.ActiveNodeInfo;
  }
  std::string text = "Conferences: " + std::to_string(board.Conferences.size()) +
                     " in CONFDESC.DAT, MAKEWILD.DAT counts " + std::to_string(board.MakeWildCount) +
                     "; active: " + std::to_string(activeMakeWild) + " in MAKEWILD.DAT, " +
                     (board.NodeInfoRead ? std::to_string(activeNodeInfo) : "?") + " in NODEINFO.DAT\n";
  if (board.Conferences.empty()) return text + "  (none)\n";
  std::string common = MostCommonMsgPath(board);
  text += "  Message bases in " + (common.empty() ? std::string("(empty path)") : common) + " unless shown\n";
  std::vector<std::vector<std::string>> rows = {{"Conf", "Name", "MAKEWILD", "NODEINFO", "Message base files"}};
  for (const Conference& conference : board.Conferences) {
    std::string files = MessageFilesText(conference.MessageFiles);
    if (dos::UpperText(conference.MsgPath) != common) files += "  in " + conference.MsgPath;
    if (conference.Number != conference.Position) files += "  stored as " + std::to_string(conference.Number) + "!";
    rows.push_back({std::to_string(conference.Position), Printable(conference.Name),
                    conference.ActiveMakeWild ? "active" : "-",
                    board.NodeInfoRead ? (conference.ActiveNodeInfo ? "active" : "-") : "?", files});
  }
  return text + RenderTable(rows, {true});
}

// Which numbers name a conference.
using NumberSet = std::vector<bool>;

static NumberSet ConferenceNumbers(const Board& board) {
  NumberSet numbers(65536, false);
  for (const Conference& conference : board.Conferences) numbers[conference.Number] = true;
  return numbers;
}

static std::vector<unsigned> MissingIn(const std::vector<unsigned>& bits, const NumberSet& numbers) {
  std::vector<unsigned> missing;
  for (unsigned n : bits)
    if (!numbers[n]) missing.push_back(n);
  return missing;
}

static std::string LevelsSection(const Board& board, std::vector<std::string>& notes) {
  if (!board.SecLevelRead) return "Security levels: SECLEVEL.DAT cannot be read\n";
  std::string text = "Security levels: " + std::to_string(board.Levels.size()) + " in SECLEVEL.DAT\n";
  if (board.Levels.empty()) return text + "  (none)\n";
  NumberSet numbers = ConferenceNumbers(board);
  std::vector<std::vector<std::string>> rows = {{"Level", "Allows", "Conferences"}};
  std::vector<std::string> stray;
  for (const SecurityLevel& level : board.Levels) {
    std::vector<unsigned> bits = SetBits(level.Map);
    std::vector<unsigned> missing = MissingIn(bits, numbers);
    rows.push_back({Printable(level.Name), std::to_string(bits.size() - missing.size()), Ranges(bits, kWideCell)});
    if (!missing.empty()) stray.push_back(Printable(level.Name) + " (" + Ranges(missing) + ")");
  }
  if (!stray.empty())
    notes.push_back("Security levels allow conferences that do not exist: " + Join(stray, ", ") +
                    "; Dorvane drops those bits");
  return text + RenderTable(rows, {false, true});
}

static std::string UsersSection(const Board& board, const ReportOptions& options, std::vector<std::string>& notes) {
  const UserFile& users = board.Users;
  if (!users.File.Present) return "Users: " + users.File.DosPath + " not found\n";
  std::string text = "Users: " + std::to_string(users.UserRecords) + " in ALLUSERS.DAT (records of " +
                     std::to_string(users.RecordSize) + " bytes for " + std::to_string(users.CountForRecords) +
                     " conferences; header value at offset 12: " + std::to_string(users.HeaderValue) + ")\n";
  UserReader reader;
  if (!OpenUsers(board, reader)) return text;
  NumberSet numbers = ConferenceNumbers(board);
  std::vector<std::vector<std::string>> rows = {{"Rec", "User", "Conf", "Map 1", "Map 2"}};
  uint64_t total = 0, passedOver = 0, strayBits = 0, strayField = 0;
  User user;
  while (ReadUser(reader, user)) {
    ++total;
    bool remapped = user.FirstWord == 0;
    if (!remapped) ++passedOver;
    std::vector<unsigned> map1 = SetBits(user.Map1), map2 = SetBits(user.Map2);
    bool fieldNamesNone = !numbers[user.ConferenceField];
    if (remapped && (!MissingIn(map1, numbers).empty() || !MissingIn(map2, numbers).empty())) ++strayBits;
    if (remapped && fieldNamesNone) ++strayField;
    if (total > options.Users) continue;
    std::string field = std::to_string(user.ConferenceField) + (remapped && fieldNamesNone ? "?" : "");
    std::string map2Text = Ranges(map2, kNarrowCell);
    if (!remapped) map2Text += "  (passed over: first word " + std::to_string(user.FirstWord) + ")";
    rows.push_back({std::to_string(user.Position), Printable(user.Name), field, Ranges(map1, kNarrowCell), map2Text});
  }
  text += "  " + std::to_string(total - passedOver) + " remapped by Dorvane, " + std::to_string(passedOver) +
          " passed over (first word not 0)\n";
  if (total > 0) text += RenderTable(rows, {true, false, true});
  if (total > options.Users)
    text += "  ... " + Count(total - options.Users, "more user", "more users") + " (--users N lists more)\n";
  if (strayField > 0)
    notes.push_back(Count(strayField, "user's", "users'") +
                    " conference field names no conference (marked ?): Dorvane sets it to 0");
  if (strayBits > 0)
    notes.push_back(Count(strayBits, "user has", "users have") +
                    " map bits for conferences that do not exist: Dorvane drops them");
  return text;
}

static std::string NameOf(const Board& board, unsigned number) {
  for (const Conference& conference : board.Conferences)
    if (conference.Number == number) return Printable(conference.Name);
  return "no such conference";
}

static const char* DropWord(MailKind kind) {
  switch (kind) {
    case MailKind::kAreas: return "drops those lines";
    case MailKind::kWildMail: return "turns those lines into comments";
    case MailKind::kTnet: return "removes those blocks";
    case MailKind::kTomcat: return "removes those lines";
    case MailKind::kGoMail: break;
  }
  return "leaves it unchanged";
}

static std::string MailNamed(const Board& board, const MailFile& mail, std::vector<std::string>& notes) {
  if (!mail.File.Present) return "not found";
  if (!mail.Problem.empty()) return mail.Problem;
  NumberSet numbers = ConferenceNumbers(board);
  if (mail.Kind == MailKind::kGoMail) {
    unsigned n = *mail.GoMailConf;
    if (!numbers[n])
      notes.push_back(mail.File.DosPath + ": GoMailConf " + std::to_string(n) +
                      " names no conference; Dorvane leaves it unchanged");
    return "GoMailConf " + std::to_string(n) + " (" + NameOf(board, n) + ")";
  }
  std::vector<unsigned> named;
  std::vector<std::string> none;
  std::size_t references = 0;
  for (const MailLine& line : mail.Lines) {
    if (!line.Reference) continue;
    ++references;
    if (line.Number && numbers[*line.Number])
      named.push_back(*line.Number);
    else
      none.push_back(line.Word.empty() ? "(no number)" : line.Word);
  }
  const char* keyword = mail.Kind == MailKind::kWildMail ? "NETMAIL "
                        : mail.Kind == MailKind::kTnet   ? "CONF "
                        : mail.Kind == MailKind::kTomcat ? "SHORTNAME "
                                                         : "";
  std::string unit = mail.Kind == MailKind::kTnet ? "block" : "line";
  std::string text;
  if (references == 0) {
    text = "no conference lines";
  } else if (references == 1 && named.size() == 1) {
    text = keyword + std::to_string(named[0]) + " (" + NameOf(board, named[0]) + ")";
  } else {
    text = keyword + Ranges(named, kWideCell) + " (" + Count(references, unit, unit + "s") + ")";
  }
  if (!none.empty()) {
    text += "; no conference: " + Join(none, ", ");
    notes.push_back(mail.File.DosPath + ": " + Count(none.size(), unit, unit + "s") +
                    (none.size() == 1 ? " names" : " name") + " no conference (" + Join(none, ", ") + "); Dorvane " +
                    DropWord(mail.Kind) + " on its next run");
  }
  return text;
}

static std::string MailSection(const Board& board, std::vector<std::string>& notes) {
  if (board.MailFiles.empty()) return "Mail program files: none switched on, no TOMCAT.CFG\n";
  std::vector<std::vector<std::string>> rows = {{"File", "Path", "Conferences named"}};
  for (const MailFile& mail : board.MailFiles)
    rows.push_back({mail.Label, mail.File.DosPath, MailNamed(board, mail, notes)});
  return "Mail program files\n" + RenderTable(rows, {});
}

static std::string BackupsSection(const Board& board) {
  std::string text = "Backups (.DVN)";
  if (board.Backups.empty()) return text + ": none (no run has replaced these files, or the backups were removed)\n";
  std::vector<std::vector<std::string>> rows = {{"Of", "Backup", "Made"}};
  for (const BackupFile& backup : board.Backups) rows.push_back({backup.Label, backup.File.DosPath, backup.Made});
  text += "\n" + RenderTable(rows, {});
  if (board.Backups.size() > 0 && board.Users.File.Present &&
      std::none_of(board.Backups.begin(), board.Backups.end(),
                   [](const BackupFile& backup) { return backup.Label == "ALLUSERS.DAT"; }))
    text += "  (ALLUSERS.DAT gets a backup only in a run that deletes a conference)\n";
  return text;
}

static std::string LeftoversSection(const Board& board) {
  if (board.Leftovers.empty()) return "";
  std::string text = "Temporary files left behind\n";
  for (const std::string& path : board.Leftovers) text += "  " + path + "\n";
  return text;
}

static std::string NotesSection(const std::vector<std::string>& notes) {
  if (notes.empty()) return "Notes: none\n";
  std::string text = "Notes\n";
  for (const std::string& note : notes) text += "  ! " + note + "\n";
  return text;
}

static void MapNotes(const Board& board, std::vector<std::string>& notes) {
  NumberSet numbers = ConferenceNumbers(board);
  std::vector<unsigned> stray = MissingIn(SetBits(board.MakeWildMap), numbers);
  if (!stray.empty())
    notes.push_back("MAKEWILD.DAT marks " + Ranges(stray) +
                    " active, which is no conference: Dorvane drops those bits");
  if (board.NodeInfoRead) {
    stray = MissingIn(SetBits(board.NodeInfoMap), numbers);
    if (!stray.empty())
      notes.push_back("NODEINFO.DAT marks " + Ranges(stray) +
                      " active, which is no conference: Dorvane drops those bits");
  }
}

// What Dorvane would find using the board: another Dorvane holding the
// board's lock, other programs holding its files open.
static void InUseNotes(Board& board, std::vector<std::string>& notes) {
  struct stat status {};
  const std::string wildcat = HostPath(board, board.Settings.WildcatDir);
  if (!wildcat.empty() && ::stat(wildcat.c_str(), &status) == 0) {
    if (pid_t holder = dos::FlockHolder(status.st_dev, status.st_ino); holder > 0)
      notes.push_back("Dorvane (process " + std::to_string(holder) +
                      ") is working on this board: another Dorvane refuses it until that one ends");
  }
  std::vector<std::string> msgPaths;
  for (const Conference& conference : board.Conferences) msgPaths.push_back(conference.MsgPath);
  std::vector<std::string> places;
  try {
    places = shell::BoardPlaces(board.Dos, board.Settings, board.UserDir, board.NodeDir, msgPaths);
  } catch (const dos::RunTimeError&) {
    // A list file that cannot be read: the files it lists are left out,
    // the report says elsewhere what is wrong with it.
    config::Settings unlisted = board.Settings;
    unlisted.AREASFILE = unlisted.TNETFILE = false;
    places = shell::BoardPlaces(board.Dos, unlisted, board.UserDir, board.NodeDir, msgPaths);
    if (board.Settings.AREASFILE) places.push_back(board.Settings.AreasFileList);
    if (board.Settings.TNETFILE) places.push_back(board.Settings.TnetFileList);
  }
  std::vector<std::string> hostPaths;
  for (const std::string& place : places) hostPaths.push_back(HostPath(board, place));
  const dos::HolderScan scan = dos::FindFileHolders(hostPaths);
  if (scan.Holders.empty()) return;
  std::vector<std::string> held;
  for (const dos::FileHolder& holder : scan.Holders)
    held.push_back(holder.Program + " (process " + std::to_string(holder.Pid) + ") holds " +
                   shell::BoardFileName(places, holder));
  std::string note = "The board is in use: " + Join(held, ", ");
  if (scan.Unreadable > 0)
    note += "; " + Count(scan.Unreadable, "process", "processes") + " of other users could not be checked";
  notes.push_back(note + "; Dorvane refuses the board until it is taken down");
}

std::string InspectBoard(const std::string& path, const ReportOptions& options) {
  Board board = LoadBoard(path, Source::kCurrent);
  std::vector<std::string> notes = board.Notes;
  MapNotes(board, notes);
  InUseNotes(board, notes);
  std::string text = HeaderSection(board) + "\n" + ConferencesSection(board) + "\n";
  text += LevelsSection(board, notes) + "\n";
  text += UsersSection(board, options, notes) + "\n";
  text += MailSection(board, notes) + "\n";
  text += BackupsSection(board) + "\n";
  std::string leftovers = LeftoversSection(board);
  if (!leftovers.empty()) text += leftovers + "\n";
  text += NotesSection(notes);
  return text;
}

}  // namespace inspector
