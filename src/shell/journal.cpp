#include "shell/journal.h"

#include <sstream>

#include "dos/host_files.h"
#include "dos/run_time_error.h"

namespace shell {

namespace {

constexpr const char* kHeader = "DORVANE JOURNAL 2";
// A journal of the version before, which does not name its board: read,
// and checked against the board by the paths it names.
constexpr const char* kEarlierHeader = "DORVANE JOURNAL 1";
constexpr const char* kTemporaryName = "DORVANE.JN$";

// Texts go into the journal as hexadecimal digits, so that any byte of a
// name or path survives a line of blank-separated words; "-" is empty.
std::string Hex(const std::string& text) {
  if (text.empty()) return "-";
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool Unhex(const std::string& hex, std::string& text) {
  text.clear();
  if (hex == "-") return true;
  if (hex.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The settings' flags and texts in one fixed order.
struct SettingsFields {
  bool* flags[10];
  std::string* texts[5];
};
SettingsFields FieldsOf(config::Settings& s) {
  return {{&s.AREAS, &s.SORT, &s.LogActions, &s.AREASFILE, &s.WILDCAT, &s.WILDMAIL, &s.WILDMAIL3, &s.GOMAIL, &s.TNET,
           &s.TNETFILE},
          {&s.AreasFileList, &s.WildcatDir, &s.MailerDir, &s.GoMailDir, &s.TnetFileList}};
}

// The moves' paths go in as names in a directory, given once on a
// "movedir" line for the moves after it ("-": the names are whole paths).
std::string_view MoveDirectoryOf(const board::MessageMove& move) {
  const std::size_t slash = move.from.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string_view directory = std::string_view(move.from).substr(0, slash + 1);
  return move.to.starts_with(directory) && move.to.size() > directory.size() && move.from.size() > directory.size()
             ? directory.substr(0, slash)
             : std::string_view();
}

std::string InDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string LogLine(const char* kind, const actionlog::LogState& log) {
  std::ostringstream out;
  out << kind << " " << log.existed << " " << log.size << " " << Hex(log.tail);
  return out.str();
}

}  // namespace

std::string UndoLogLine(const actionlog::LogState& log) { return LogLine("undolog", log); }

std::string LeftLines(const std::map<std::string, dos::Identity>& left) {
  std::ostringstream out;
  for (const auto& [hostPath, id] : left) {
    if (out.tellp() > 0) out << "\n";
    out << "left " << Hex(hostPath) << " " << id.exists << " " << id.device << " " << id.inode << " " << id.size
        << " " << id.modified << " " << id.regular;
  }
  return out.str();
}

std::string ReinodeLine(uint64_t before, uint64_t now) {
  return "reinode " + std::to_string(before) + " " + std::to_string(now);
}

std::string JournalText(const RunJournal& journal) {
  std::ostringstream out;
  out << kHeader << "\n";
  out << "date " << journal.date.year << " " << journal.date.month << " " << journal.date.day << "\n";
  for (const auto& [letter, directory] : journal.drives) out << "drive " << Hex(std::string(1, letter)) << " " << Hex(directory) << "\n";
  config::Settings settings = journal.settings;
  const SettingsFields fields = FieldsOf(settings);
  out << "settings";
  for (bool* flag : fields.flags) out << " " << (*flag ? 1 : 0);
  for (std::string* text : fields.texts) out << " " << Hex(*text);
  out << "\n";
  out << "initial " << journal.initialConfCount << "\n";
  for (const JournalConference& conf : journal.conferences)
    out << "conf " << conf.number << " " << conf.deleted << " " << conf.cleared << " " << Hex(conf.name) << " "
        << Hex(conf.msgPath) << "\n";
  for (const JournalFile& file : journal.files) {
    const dos::Identity& id = file.identity;
    out << "file " << Hex(file.step) << " " << Hex(file.dosPath) << " " << Hex(file.hostPath) << " " << file.primary
        << " " << id.exists << " " << id.device << " " << id.inode << " " << id.size
        << " " << id.modified << "\n";
  }
  std::string_view moveDirectory;
  for (const board::MessageMove& move : journal.messages.moves) {
    const std::string_view directory = MoveDirectoryOf(move);
    if (directory != moveDirectory) out << "movedir " << Hex(std::string(directory)) << "\n";
    moveDirectory = directory;
    const std::size_t skip = directory.empty() ? 0 : directory.size() + 1;
    out << "move " << Hex(move.from.substr(skip)) << " " << Hex(move.to.substr(skip)) << " " << move.inode << " "
        << move.conference << " " << static_cast<int>(move.stage) << "\n";
  }
  for (const std::string& directory : journal.messages.directories) out << "msgdir " << Hex(directory) << "\n";
  for (const board::MessageShow& show : journal.messages.shows)
    out << "show " << show.before << " " << show.conference << " " << static_cast<int>(show.stage) << "\n";
  out << LogLine("log", journal.log) << "\n";
  for (const std::string& directory : journal.dropDirectories) out << "drop " << Hex(directory) << "\n";
  for (const std::string& directory : journal.keepDirectories) out << "keep " << Hex(directory) << "\n";
  for (const auto& [directory, names] : journal.dropEntries)
    for (const auto& [name, entry] : names) {
      const dos::Identity& id = entry.identity;
      out << "dropentry " << Hex(directory) << " " << Hex(name) << " " << static_cast<int>(entry.check) << " "
          << id.exists << " " << id.device << " " << id.inode << " " << id.size << " " << id.modified << " "
          << id.regular << "\n";
    }
  out << "undokept " << journal.undoKept << "\n";
  if (!journal.boardDirectory.empty()) out << "board " << Hex(journal.boardDirectory) << "\n";
  if (!journal.logPath.empty()) out << "logpath " << Hex(journal.logPath) << "\n";
  out << "begin\n";
  if (!journal.left.empty()) out << LeftLines(journal.left) << "\n";
  for (const std::string& unit : journal.done) out << "done " << unit << "\n";
  if (journal.complete) out << "complete\n";
  if (journal.undoing) out << "undo\n";
  if (journal.undoLog) out << UndoLogLine(*journal.undoLog) << "\n";
  for (const auto& [before, now] : journal.reinode) out << ReinodeLine(before, now) << "\n";
  return out.str();
}

std::optional<RunJournal> ParseJournal(const std::string& text) {
  RunJournal journal;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || (line != kHeader && line != kEarlierHeader)) return std::nullopt;
  bool begun = false;
  std::string moveDirectory;
  std::size_t consumed = line.size() + 1;
  while (std::getline(in, line)) {
    consumed += line.size() + 1;
    // A last line without its line end was cut short: it never happened.
    if (consumed > text.size() && (text.empty() || text.back() != '\n')) break;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    bool ok = true;
    std::string a, b;
    if (kind == "date") {
      words >> journal.date.year >> journal.date.month >> journal.date.day;
    } else if (kind == "drive") {
      words >> a >> b;
      std::string letter, directory;
      ok = Unhex(a, letter) && Unhex(b, directory) && letter.size() == 1;
      if (ok) journal.drives[letter[0]] = directory;
    } else if (kind == "settings") {
      const SettingsFields fields = FieldsOf(journal.settings);
      for (bool* flag : fields.flags) {
        int value = 0;
        words >> value;
        *flag = value != 0;
      }
      for (std::string* field : fields.texts) {
        words >> a;
        ok = ok && Unhex(a, *field);
      }
    } else if (kind == "initial") {
      words >> journal.initialConfCount;
    } else if (kind == "conf") {
      JournalConference conf;
      words >> conf.number >> conf.deleted >> conf.cleared >> a >> b;
      ok = Unhex(a, conf.name) && Unhex(b, conf.msgPath);
      journal.conferences.push_back(conf);
    } else if (kind == "file") {
      JournalFile file;
      dos::Identity& id = file.identity;
      std::string c;
      words >> a >> b >> c >> file.primary >> id.exists >> id.device >> id.inode >> id.size >> id.modified;
      ok = Unhex(a, file.step) && Unhex(b, file.dosPath) && Unhex(c, file.hostPath);
      journal.files.push_back(file);
    } else if (kind == "move") {
      board::MessageMove move;
      int stage = 0;
      words >> a >> b >> move.inode >> move.conference >> stage;
      move.stage = static_cast<board::MoveStage>(stage);
      ok = Unhex(a, move.from) && Unhex(b, move.to);
      move.from = InDirectory(moveDirectory, move.from);
      move.to = InDirectory(moveDirectory, move.to);
      journal.messages.moves.push_back(move);
    } else if (kind == "movedir") {
      words >> a;
      ok = Unhex(a, moveDirectory);
    } else if (kind == "show") {
      board::MessageShow show;
      int stage = 0;
      words >> show.before >> show.conference >> stage;
      show.stage = static_cast<board::MoveStage>(stage);
      journal.messages.shows.push_back(show);
    } else if (kind == "msgdir" || kind == "drop" || kind == "keep") {
      words >> a;
      std::string directory;
      ok = Unhex(a, directory);
      (kind == "msgdir" ? journal.messages.directories
                        : kind == "drop" ? journal.dropDirectories : journal.keepDirectories)
          .push_back(directory);
    } else if (kind == "log" || kind == "undolog") {
      actionlog::LogState log;
      words >> log.existed >> log.size >> a;
      ok = Unhex(a, log.tail);
      if (kind == "log") journal.log = log;
      else journal.undoLog = log;
    } else if (kind == "undokept") {
      words >> journal.undoKept;
    } else if (kind == "dropentry") {
      KeptEntry entry;
      dos::Identity& id = entry.identity;
      int check = 0;
      words >> a >> b >> check >> id.exists >> id.device >> id.inode >> id.size >> id.modified >> id.regular;
      std::string directory, name;
      ok = Unhex(a, directory) && Unhex(b, name) && check >= 0 && check <= 2;
      entry.check = static_cast<KeptEntry::Check>(check);
      journal.dropEntries[directory][name] = entry;
    } else if (kind == "board" || kind == "logpath") {
      words >> a;
      ok = Unhex(a, kind == "board" ? journal.boardDirectory : journal.logPath);
    } else if (kind == "left") {
      dos::Identity id;
      words >> a >> id.exists >> id.device >> id.inode >> id.size >> id.modified >> id.regular;
      std::string hostPath;
      ok = Unhex(a, hostPath);
      journal.left[hostPath] = id;
    } else if (kind == "reinode") {
      uint64_t before = 0, now = 0;
      words >> before >> now;
      journal.reinode[before] = now;
    } else if (kind == "begin") {
      begun = true;
    } else if (kind == "done") {
      words >> a;
      journal.done.insert(a);
    } else if (kind == "complete") {
      journal.complete = true;
    } else if (kind == "undo") {
      journal.undoing = true;
    } else {
      ok = false;
    }
    if (!ok || words.fail()) return std::nullopt;
  }
  if (!begun) return std::nullopt;
  return journal;
}

std::string JournalPath(const dos::Dos& dos, const std::string& wildcatDir) {
  return dos::ResolvePath(dos, wildcatDir + kJournalName);
}

std::string JournalTemporaryPath(const std::string& hostPath) {
  return dos::host::DirectoryOf(hostPath) + "/" + kTemporaryName;
}

void WriteJournal(dos::Dos& dos, const std::string& hostPath, const RunJournal& journal) {
  const std::string temporary = JournalTemporaryPath(hostPath);
  const std::string text = JournalText(journal);
  {
    dos::OpenResult file = dos::CreateFile(dos, temporary);
    if (!file)
      dos::RaiseRunTimeError(dos::RunTimeCodeForCreate(file.failure.error),
                             dos::IoFailure{"create", file.failure.error, temporary});
    dos::Write(*file, text.data(), text.size());
    if (dos.durable) dos::Flush(*file);
    dos::Close(*file);
  }
  dos::RenameOver(dos, temporary, hostPath);
  if (dos.durable) dos::FlushHostDirectory(dos, dos::host::DirectoryOf(hostPath));
}

void AppendJournal(dos::Dos& dos, const std::string& hostPath, const std::string& line) {
  dos::OpenResult file = dos::OpenForAppend(dos, hostPath);
  if (!file) dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"open", file.failure.error, hostPath});
  const std::string text = line + "\n";
  dos::Write(*file, text.data(), text.size());
  if (dos.durable) dos::Flush(*file);
  dos::Close(*file);
}

std::optional<RunJournal> ReadJournal(dos::Dos& dos, const std::string& hostPath) {
  if (hostPath.empty() || !dos::IdentityOf(hostPath).exists) return std::nullopt;
  // Never through a link: a journal is a plain file of this board's.
  if (!dos::IdentityOf(hostPath).regular)
    dos::RaiseRunTimeError(dos::kReadError, dos::IoFailure{"read (not a journal)", ELOOP, hostPath});
  dos::OpenResult file = dos::OpenForReading(dos, hostPath);
  if (!file) dos::RaiseRunTimeError(dos::kAccessDenied, dos::IoFailure{"open", file.failure.error, hostPath});
  std::string text(dos::Size(*file), '\0');
  dos::ReadExact(*file, text.data(), text.size());
  dos::Close(*file);
  std::optional<RunJournal> journal = ParseJournal(text);
  if (!journal) dos::RaiseRunTimeError(dos::kReadError, dos::IoFailure{"read (not a journal)", EINVAL, hostPath});
  return journal;
}

}  // namespace shell
