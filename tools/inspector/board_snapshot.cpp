#include "inspector/board_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "conferences/board_settings.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "config/read_configuration.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "mailers/line_rules.h"

namespace inspector {

namespace fs = std::filesystem;

const char* const kMessageFileLabels[kMessageFileKinds] = {"DAT", "DIA", "IX", "CRC", "origin"};

namespace seclevel = conferences::seclevel;
namespace allusers = conferences::allusers;
namespace gomail = conferences::gomail;

bool TestBit(const ConfBitMap& map, unsigned n) { return n / 8 < map.size() && (map[n / 8] & (1u << (n % 8))) != 0; }

std::vector<unsigned> SetBits(const ConfBitMap& map) {
  std::vector<unsigned> bits;
  for (unsigned n = 0; n < map.size() * 8; ++n)
    if (TestBit(map, n)) bits.push_back(n);
  return bits;
}

std::string MsgFileNumber(unsigned n) { return dos::PadLeft(dos::Decimal(n), 3, '0'); }

static ConfBitMap MapAt(const uint8_t* bytes) {
  ConfBitMap map;
  std::copy(bytes, bytes + map.size(), map.begin());
  return map;
}

template <std::size_t N>
static std::string TextField(const uint8_t* field) {
  dos::PascalText<N> text;
  text.FromField(field);
  return text.Str();
}

static bool IsAbsoluteDosPath(std::string_view path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

std::string HostPath(const Board& board, const std::string& dosPath) {
  if (dosPath.empty()) return board.Directory;
  if (IsAbsoluteDosPath(dosPath)) return dos::ResolvePath(board.Dos, dosPath);
  return dos::ResolvePath(board.Dos, board.Directory + "/" + dosPath);
}

static bool IsPlainFile(const std::string& hostPath) {
  std::error_code error;
  return !hostPath.empty() && fs::is_regular_file(hostPath, error);
}

static FileRef Locate(const Board& board, const std::string& dosPath) {
  FileRef ref;
  ref.DosPath = dosPath;
  ref.HostPath = HostPath(board, dosPath);
  ref.Present = IsPlainFile(ref.HostPath);
  return ref;
}

// When a file took its name (its status change time: a rename or a new
// link sets it), in seconds.
static double ChangeTime(const std::string& hostPath) {
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) return 0;
  return static_cast<double>(status.st_ctim.tv_sec) + static_cast<double>(status.st_ctim.tv_nsec) / 1e9;
}

// A run makes CONFDESC.DVN first and every other backup after it; one older
// than that by more than this is from an earlier run.
constexpr double kBackupSlack = 5;

// The file, or under Source::kBackups its backup when there is one from
// the run that made CONFDESC.DVN.
static FileRef LocateForSource(const Board& board, const std::string& dosPath, const std::string& backupPath) {
  if (board.Source == Source::kBackups) {
    FileRef backup = Locate(board, backupPath);
    if (backup.Present && board.BackupRunTime > 0 && ChangeTime(backup.HostPath) < board.BackupRunTime - kBackupSlack) {
      FileRef file = Locate(board, dosPath);
      file.StaleBackup = true;
      return file;
    }
    if (backup.Present) {
      backup.DosPath = dosPath;
      backup.FromBackup = true;
      return backup;
    }
  }
  return Locate(board, dosPath);
}

static std::optional<std::vector<uint8_t>> ReadBytes(const std::string& hostPath, uint64_t limit = UINT64_MAX) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (bytes.size() < limit) {
    in.read(chunk, static_cast<std::streamsize>(std::min<uint64_t>(sizeof chunk, limit - bytes.size())));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Lines as Dorvane reads a DOS text file: CR LF, LF or a lone CR ends a
// line, Ctrl-Z ends the text, a line keeps its first 255 characters.
// The lines of a text file as Dorvane reads them (line ends, Ctrl-Z, the
// 255-character cut); nullopt when it cannot be read.
static std::optional<std::vector<std::string>> ReadTextLines(const std::string& hostPath) {
  try {
    dos::Dos dos;
    std::optional<dos::File> opened = dos::OpenForReading(dos, hostPath);
    if (!opened) return std::nullopt;
    dos::TextReader reader = dos::MakeTextReader(*opened);
    std::vector<std::string> lines;
    std::string line;
    while (dos::ReadLine(reader, line)) lines.push_back(line);
    return lines;
  } catch (const dos::RunTimeError&) {
    return std::nullopt;
  }
}

static std::optional<std::vector<std::string>> ReadLines(const FileRef& file) {
  if (!file.Present) return std::nullopt;
  return ReadTextLines(file.HostPath);
}

static std::string Made(const std::string& hostPath) {
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) return "";
  std::tm local{};
  localtime_r(&status.st_ctime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

static void FindConfiguration(const std::string& path, Board& board) {
  std::error_code error;
  fs::path given(path);
  if (fs::is_directory(given, error)) {
    board.Directory = fs::absolute(given, error).lexically_normal().string();
    for (const auto& entry : fs::directory_iterator(board.Directory, error)) {
      if (dos::UpperText(entry.path().filename().string()) == "DORVANE.CFG" && entry.is_regular_file(error)) {
        board.ConfigPath = entry.path().string();
        break;
      }
    }
    if (board.ConfigPath.empty()) dos::FatalError("No DORVANE.CFG in " + board.Directory);
  } else {
    if (!fs::is_regular_file(given, error)) dos::FatalError("Cannot read " + path + ": no such board or file");
    board.ConfigPath = fs::absolute(given, error).lexically_normal().string();
    board.Directory = fs::path(board.ConfigPath).parent_path().string();
  }
  while (board.Directory.size() > 1 && board.Directory.back() == '/') board.Directory.pop_back();
}

static void ReadConfigurationFile(Board& board) {
  auto lines = ReadTextLines(board.ConfigPath);
  if (!lines) dos::FatalError("Cannot read " + board.ConfigPath);
  int number = 0;
  for (const std::string& line : *lines) {
    ++number;
    if (!config::ApplyConfigurationLine(line, board.Settings, board.Dos))
      board.Notes.push_back("DORVANE.CFG: " + config::UnknownKeywordMessage({config::KeywordOf(line), number}) +
                            " Dorvane's configuration check fails");
  }
  if (!board.Settings.WILDCAT) dos::FatalError(board.ConfigPath + " names no WILDCAT directory");
}

static void NoteUnresolved(Board& board, const FileRef& file) {
  if (!file.HostPath.empty()) return;
  std::string path = file.DosPath;
  if (path.size() >= 2 && path[1] == ':')
    board.Notes.push_back("Drive " + path.substr(0, 2) + " has no DRIVE line in DORVANE.CFG: " + path +
                          " cannot be found");
}

// Where an unreadable required file was looked for, or why it could not be.
static std::string WhereLooked(const FileRef& file) {
  if (!file.HostPath.empty()) return " (" + file.HostPath + ")";
  if (file.DosPath.size() >= 2 && file.DosPath[1] == ':')
    return ": drive " + file.DosPath.substr(0, 2) + " has no DRIVE line in DORVANE.CFG";
  return "";
}

static void ReadConfDesc(Board& board) {
  const std::string dir = board.Settings.WildcatDir;
  board.ConfDesc = LocateForSource(board, dir + "CONFDESC.DAT", dir + "CONFDESC.DVN");
  if (board.ConfDesc.FromBackup) board.BackupRunTime = ChangeTime(board.ConfDesc.HostPath);
  NoteUnresolved(board, board.ConfDesc);
  auto bytes = board.ConfDesc.Present ? ReadBytes(board.ConfDesc.HostPath) : std::nullopt;
  if (!bytes) dos::FatalError("Cannot read " + board.ConfDesc.DosPath + WhereLooked(board.ConfDesc));
  namespace cd = conferences::confdesc;
  std::size_t records = bytes->size() / cd::kRecordSize;
  board.ConfDescTrailingBytes = bytes->size() % cd::kRecordSize;
  for (std::size_t k = 0; k < records; ++k) {
    const uint8_t* record = bytes->data() + k * cd::kRecordSize;
    Conference conference;
    conference.Position = static_cast<uint16_t>(k);
    conference.Number = conferences::GetU16(record + cd::kNumber);
    conference.Name = TextField<cd::kNameLength>(record + cd::kName);
    conference.MsgPath = TextField<conferences::kPathLength>(record + cd::kMsgPath);
    conference.Record.assign(record, record + cd::kRecordSize);
    board.Conferences.push_back(std::move(conference));
  }
  if (board.ConfDescTrailingBytes != 0)
    board.Notes.push_back("CONFDESC.DAT ends with a partial record of " + dos::Decimal(board.ConfDescTrailingBytes) +
                          " bytes: Dorvane stops with a read error");
  int misnumbered = 0;
  for (const Conference& conference : board.Conferences) {
    if (conference.Number == conference.Position) continue;
    if (++misnumbered <= 3)
      board.Notes.push_back("CONFDESC.DAT record " + dos::Decimal(conference.Position) + " is stored as conference " +
                            dos::Decimal(conference.Number) + ": Dorvane refuses to process this board");
  }
  if (misnumbered > 3)
    board.Notes.push_back("... " + dos::Decimal(misnumbered - 3) + " more records stored under another number");
  if (board.Conferences.size() > 1000)
    board.Notes.push_back("More than 1000 conferences: Dorvane refuses to process this board");
}

static void ReadMakeWild(Board& board) {
  namespace mw = conferences::makewild;
  board.MakeWild = Locate(board, board.Settings.WildcatDir + "MAKEWILD.DAT");
  auto bytes = board.MakeWild.Present ? ReadBytes(board.MakeWild.HostPath, mw::kRecordSize) : std::nullopt;
  if (!bytes || bytes->size() < mw::kRecordSize)
    dos::FatalError("Cannot read the first record of " + board.MakeWild.DosPath + WhereLooked(board.MakeWild));
  const uint8_t* record = bytes->data();
  board.MakeWildCount = conferences::GetU16(record + mw::kConfCount);
  board.MakeWildMap = MapAt(record + mw::kActiveMap);
  board.UserDir = TextField<conferences::kPathLength>(record + mw::kUserDir);
  board.NodeDir = TextField<conferences::kPathLength>(record + mw::kNodeDir);
  if (board.Source == Source::kCurrent && board.MakeWildCount != board.Conferences.size())
    board.Notes.push_back("MAKEWILD.DAT counts " + dos::Decimal(board.MakeWildCount) +
                          " conferences, CONFDESC.DAT holds " + dos::Decimal(board.Conferences.size()));
}

static void ReadNodeInfo(Board& board) {
  namespace ni = conferences::nodeinfo;
  board.NodeInfo = Locate(board, board.NodeDir + "NODEINFO.DAT");
  NoteUnresolved(board, board.NodeInfo);
  auto bytes = board.NodeInfo.Present ? ReadBytes(board.NodeInfo.HostPath, ni::kRecordSize) : std::nullopt;
  if (bytes && bytes->size() == ni::kRecordSize) {
    board.NodeInfoRead = true;
    board.NodeInfoMap = MapAt(bytes->data() + ni::kActiveMap);
  } else {
    board.Notes.push_back("Cannot read the first record of " + board.NodeInfo.DosPath + ": Dorvane stops at the start");
  }
}

static void ReadSecLevels(Board& board) {
  board.SecLevel = Locate(board, board.Settings.WildcatDir + "SECLEVEL.DAT");
  auto bytes = board.SecLevel.Present ? ReadBytes(board.SecLevel.HostPath) : std::nullopt;
  if (!bytes) {
    board.Notes.push_back("Cannot read " + board.SecLevel.DosPath + ": Dorvane stops before the security levels");
    return;
  }
  board.SecLevelRead = true;
  for (std::size_t at = 0; at + seclevel::kRecordSize <= bytes->size(); at += seclevel::kRecordSize) {
    SecurityLevel level;
    level.Name = TextField<seclevel::kNameLength>(bytes->data() + at + seclevel::kName);
    level.Map = MapAt(bytes->data() + at + seclevel::kMap);
    board.Levels.push_back(level);
  }
  if (bytes->size() % seclevel::kRecordSize != 0)
    board.Notes.push_back("SECLEVEL.DAT ends with a partial record: Dorvane stops with a read error");
}

static void ReadUserFile(Board& board) {
  const std::string dir = board.UserDir;
  UserFile& users = board.Users;
  users.File = LocateForSource(board, dir + "ALLUSERS.DAT", dir + "ALLUSERS.DVN");
  NoteUnresolved(board, users.File);
  // A backup holds the records of the conference count before the run,
  // which CONFDESC.DVN still shows.
  users.CountForRecords = board.MakeWildCount;
  if (users.File.FromBackup && board.ConfDesc.FromBackup)
    users.CountForRecords = static_cast<uint16_t>(board.Conferences.size());
  users.RecordSize = allusers::RecordLength(users.CountForRecords);
  if (!users.File.Present) {
    board.Notes.push_back("Cannot find " + users.File.DosPath + ": Dorvane stops at the start");
    return;
  }
  std::error_code error;
  users.Size = fs::file_size(users.File.HostPath, error);
  if (users.File.FromBackup && users.Size % users.RecordSize != 0) {
    // Records of another conference count: the backup of an earlier run.
    users.File = Locate(board, dir + "ALLUSERS.DAT");
    users.File.StaleBackup = true;
    users.CountForRecords = board.MakeWildCount;
    users.RecordSize = allusers::RecordLength(users.CountForRecords);
    users.Size = fs::file_size(users.File.HostPath, error);
  }
  auto header = ReadBytes(users.File.HostPath, users.RecordSize);
  if (!header) {
    board.Notes.push_back("Cannot read " + users.File.DosPath);
    return;
  }
  users.HeaderComplete = header->size() == users.RecordSize;
  if (header->size() >= allusers::kHeaderValue + sizeof(uint32_t))
    users.HeaderValue = conferences::GetU32(header->data() + allusers::kHeaderValue);
  if (!users.HeaderComplete) {
    board.Notes.push_back(users.File.DosPath + " has no complete header record of " + dos::Decimal(users.RecordSize) +
                          " bytes: Dorvane stops with a read error");
    return;
  }
  users.UserRecords = users.Size / users.RecordSize - 1;
  users.TrailingBytes = users.Size % users.RecordSize;
  if (users.TrailingBytes != 0)
    board.Notes.push_back(users.File.DosPath + " is not a whole number of " + dos::Decimal(users.RecordSize) +
                          "-byte records (" + dos::Decimal(users.TrailingBytes) +
                          " bytes left over): its record length does not follow the conference count of " +
                          dos::Decimal(users.CountForRecords));
}

static bool AllDigits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A reference whose word is written as a number: one to three digits can
// name a conference; four or more digits name none.
static void SetNumber(MailLine& line, std::string_view word, bool canonicalOnly) {
  line.Reference = true;
  line.Word = std::string(word);
  uint16_t value = 0;
  if (dos::IsConferenceNumberWord(word, value) && (!canonicalOnly || dos::Decimal(value) == word)) line.Number = value;
}

static std::vector<MailLine> ParseMailLines(MailKind kind, const std::vector<std::string>& texts) {
  std::vector<MailLine> lines;
  int blockLinesLeft = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    MailLine line;
    line.Text = texts[i];
    switch (kind) {
      case MailKind::kAreas: {
        if (i == 0) break;
        const std::optional<std::string_view> word = mailers::AreaNumberWord(line.Text);
        if (word && AllDigits(*word)) SetNumber(line, *word, false);
        break;
      }
      case MailKind::kWildMail: {
        const std::optional<std::string_view> word = mailers::NetmailNumberWord(line.Text);
        if (word && AllDigits(*word)) SetNumber(line, *word, false);
        break;
      }
      case MailKind::kTnet: {
        if (blockLinesLeft > 0) {
          --blockLinesLeft;
          break;
        }
        const std::optional<std::string_view> word = mailers::ConfNumberWord(line.Text);
        if (word && AllDigits(*word)) {
          SetNumber(line, *word, false);
          blockLinesLeft = 4;
        }
        break;
      }
      case MailKind::kTomcat: {
        const std::optional<std::string_view> word = mailers::ShortnameNumberWord(line.Text);
        if (word) SetNumber(line, *word, true);
        break;
      }
      case MailKind::kGoMail: break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

static MailFile MakeMailFile(const Board& board, MailKind kind, const std::string& label, const std::string& dosPath,
                             const std::string& backupPath, const std::string& temporaryPath) {
  MailFile mail;
  mail.Kind = kind;
  mail.Label = label;
  mail.File = LocateForSource(board, dosPath, backupPath);
  mail.Backup = Locate(board, backupPath);
  mail.Temporary = Locate(board, temporaryPath);
  if (!mail.File.Present) return mail;
  if (kind == MailKind::kGoMail) {
    auto bytes = ReadBytes(mail.File.HostPath, gomail::kRecordSize);
    if (!bytes || bytes->size() < gomail::kRecordSize)
      mail.Problem = "shorter than its record of " + dos::Decimal(gomail::kRecordSize) + " bytes";
    else
      mail.GoMailConf = conferences::GetU16(bytes->data() + gomail::kGoMailConf);
    return mail;
  }
  auto texts = ReadLines(mail.File);
  if (!texts)
    mail.Problem = "cannot be read";
  else
    mail.Lines = ParseMailLines(kind, *texts);
  return mail;
}

// The files a list names, ended and skipped as the updaters read the list.
static std::vector<std::string> ListEntries(const std::vector<std::string>& lines, bool tnet) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const mailers::ListEntry kind = tnet ? mailers::TnetListEntry(lines[i], i == 0) : mailers::AreasListEntry(lines[i]);
    if (kind == mailers::ListEntry::kEnd) break;
    if (kind == mailers::ListEntry::kFile) entries.emplace_back(dos::Trim(lines[i]));
  }
  return entries;
}

static void ReadListedFiles(Board& board, MailKind kind, const std::string& listPath, bool tnet) {
  FileRef list = Locate(board, listPath);
  auto lines = ReadLines(list);
  if (!lines) {
    board.Notes.push_back("Cannot read the list file " + listPath + ": Dorvane's configuration check fails");
    return;
  }
  const std::string backupExtension = tnet ? "dvn" : "DVN";
  std::set<std::string> seen;  // a file named twice is rewritten once
  for (const std::string& entry : ListEntries(*lines, tnet)) {
    std::string host = HostPath(board, entry);
    if (!host.empty() && !seen.insert(host).second) continue;
    std::string name(mailers::FileNamePart(entry));
    std::string extension =
        dos::UpperText(name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.')));
    if (extension == ".$$$" || extension == ".DVN")
      board.Notes.push_back(listPath + " names " + entry +
                            ", which would be its own temporary file or backup: Dorvane refuses it");
    board.MailFiles.push_back(MakeMailFile(board, kind, dos::UpperText(name), entry,
                                           mailers::ForceExtension(entry, backupExtension),
                                           mailers::ForceExtension(entry, "$$$")));
  }
}

static void ReadMailFiles(Board& board) {
  const config::Settings& settings = board.Settings;
  const std::string areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  const std::string& wc = settings.WildcatDir;
  board.MailFiles.push_back(
      MakeMailFile(board, MailKind::kTomcat, "TOMCAT.CFG", wc + "TOMCAT.CFG", wc + "TOMCAT.DVN", wc + "TOMCAT.$$$"));
  if (settings.AREAS)
    board.MailFiles.push_back(MakeMailFile(board, MailKind::kAreas, "AREAS.BBS", areaDir + "AREAS.BBS",
                                           areaDir + "AREAS.DVN", areaDir + "AREAS.$$$"));
  if (settings.AREASFILE) ReadListedFiles(board, MailKind::kAreas, settings.AreasFileList, false);
  if (settings.WILDMAIL)
    board.MailFiles.push_back(MakeMailFile(board, MailKind::kWildMail, "WM.CFG", settings.MailerDir + "WM.CFG",
                                           settings.MailerDir + "WM.DVN", settings.MailerDir + "WM.$$$"));
  if (settings.GOMAIL)
    board.MailFiles.push_back(MakeMailFile(board, MailKind::kGoMail, "GOMAIL.DAT", settings.GoMailDir + "GOMAIL.DAT",
                                           settings.GoMailDir + "GOMAIL.DVN", settings.GoMailDir + "GOMAIL.$$$"));
  if (settings.TNET)
    board.MailFiles.push_back(
        MakeMailFile(board, MailKind::kTnet, "TNET.CFG", wc + "TNET.CFG", wc + "TNET.DVN", wc + "TNET.$$$"));
  if (settings.TNETFILE) ReadListedFiles(board, MailKind::kTnet, settings.TnetFileList, true);
  // A TOMCAT.CFG that is gone while its backup is there is worth showing;
  // one that never was is not.
  std::erase_if(board.MailFiles, [](const MailFile& mail) {
    return mail.Kind == MailKind::kTomcat && !mail.File.Present && !mail.Backup.Present;
  });
  for (const MailFile& mail : board.MailFiles) {
    if (!mail.File.Present && mail.Kind == MailKind::kTomcat)
      board.Notes.push_back(mail.File.DosPath + " is gone, while its backup " + mail.Backup.DosPath + " is there");
    else if (!mail.File.Present)
      board.Notes.push_back(mail.File.DosPath + " is switched on in DORVANE.CFG but cannot be found");
    else if (!mail.Problem.empty())
      board.Notes.push_back(mail.File.DosPath + " " + mail.Problem);
    NoteUnresolved(board, mail.File);
  }
}

// A mail program file that stands where Dorvane would look for it while
// its keyword is off stays in the old numbering: worth a note when it names
// conferences.
static void NoteSwitchedOffMailFiles(Board& board) {
  const config::Settings& s = board.Settings;
  struct Candidate {
    bool Off;
    MailKind Kind;
    const char* Label;
    std::string Directory;
    const char* Keyword;
  };
  const std::string areaDir = (s.WILDMAIL || s.WILDMAIL3) ? s.MailerDir : s.GoMailDir;
  const bool anyMailer = s.WILDMAIL || s.WILDMAIL3 || s.GOMAIL;
  const Candidate candidates[] = {
      {!s.TNET, MailKind::kTnet, "TNET.CFG", s.WildcatDir, "TNET"},
      {!s.AREAS && anyMailer, MailKind::kAreas, "AREAS.BBS", areaDir, "AREAS"},
      {!s.WILDMAIL && s.WILDMAIL3, MailKind::kWildMail, "WM.CFG", s.MailerDir, "WILDMAIL"},
  };
  for (const Candidate& candidate : candidates) {
    if (!candidate.Off) continue;
    const std::string dosPath = candidate.Directory + candidate.Label;
    const FileRef file = Locate(board, dosPath);
    if (!file.Present) continue;
    // A list file may name it: then it is renumbered after all.
    const bool listed = std::any_of(board.MailFiles.begin(), board.MailFiles.end(),
                                    [&](const MailFile& mail) { return mail.File.HostPath == file.HostPath; });
    if (listed) continue;
    const MailFile mail =
        MakeMailFile(board, candidate.Kind, candidate.Label, dosPath, mailers::ForceExtension(dosPath, "DVN"),
                     mailers::ForceExtension(dosPath, "$$$"));
    std::set<uint16_t> named;
    for (const MailLine& line : mail.Lines)
      if (line.Reference && line.Number) named.insert(*line.Number);
    if (named.empty()) continue;
    board.Notes.push_back(dosPath + " names " + dos::Decimal(named.size()) +
                          (named.size() == 1 ? " conference" : " conferences") + " but " + candidate.Keyword +
                          " is not set: it will not be renumbered");
  }
}

static std::set<std::string> UpperNamesIn(const std::string& hostDir) {
  std::set<std::string> names;
  std::error_code error;
  if (hostDir.empty()) return names;
  for (fs::directory_iterator it(hostDir, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) names.insert(dos::UpperText(it->path().filename().string()));
  return names;
}

static std::string MessageFileName(int kind, unsigned number) {
  const std::string digits = MsgFileNumber(number);
  return kind == 4 ? "ORIGIN." + digits : "MSG" + digits + "." + kMessageFileLabels[kind];
}

// Looks up message-base files and their leftover temporary names, listing
// each directory once.
static void ReadMessageBases(Board& board) {
  std::map<std::string, std::set<std::string>> listings;  // DOS directory text -> upper names
  auto namesFor = [&](const std::string& dosDir) -> const std::set<std::string>& {
    auto found = listings.find(dos::UpperText(dosDir));
    if (found != listings.end()) return found->second;
    return listings[dos::UpperText(dosDir)] = UpperNamesIn(HostPath(board, dosDir));
  };
  for (Conference& conference : board.Conferences) {
    const std::set<std::string>& names = namesFor(conference.MsgPath);
    for (int kind = 0; kind < kMessageFileKinds; ++kind)
      if (names.count(MessageFileName(kind, conference.Number))) conference.MessageFiles |= 1u << kind;
  }
  for (const auto& [dosDir, names] : listings) {
    for (const std::string& name : names) {
      bool temporary = name.size() == 10 && name.starts_with("MSG") &&
                       (name.ends_with(".$AT") || name.ends_with(".$IA") || name.ends_with(".$RC"));
      temporary = temporary || (name.size() == 9 && name.starts_with("MSG") && name.ends_with(".$X"));
      temporary = temporary || (name.size() == 10 && name.starts_with("ORIG$$."));
      if (temporary) board.Leftovers.push_back(dosDir + name);
    }
  }
}

static void FindBackupsAndLeftovers(Board& board) {
  const std::string& wc = board.Settings.WildcatDir;
  auto addBackup = [&](const std::string& label, const std::string& dosPath) {
    FileRef ref = Locate(board, dosPath);
    if (ref.Present) board.Backups.push_back({label, ref, Made(ref.HostPath)});
  };
  addBackup("CONFDESC.DAT", wc + "CONFDESC.DVN");
  addBackup("ALLUSERS.DAT", board.UserDir + "ALLUSERS.DVN");
  for (const MailFile& mail : board.MailFiles)
    if (mail.Backup.Present) board.Backups.push_back({mail.Label, mail.Backup, Made(mail.Backup.HostPath)});
  std::vector<std::string> temporaries = {wc + "CONFDESC.$$$", board.UserDir + "ALLUSERS.$$$"};
  for (const MailFile& mail : board.MailFiles) temporaries.push_back(mail.Temporary.DosPath);
  std::vector<std::string> found;
  for (const std::string& path : temporaries)
    if (Locate(board, path).Present) found.push_back(path);
  found.insert(found.end(), board.Leftovers.begin(), board.Leftovers.end());
  board.Leftovers = found;
  if (!board.Leftovers.empty())
    board.Notes.push_back(dos::Decimal(board.Leftovers.size()) +
                          " temporary file(s) left behind: a run ended before it was complete");
}

static void SetActiveFlags(Board& board) {
  for (Conference& conference : board.Conferences) {
    conference.ActiveMakeWild = TestBit(board.MakeWildMap, conference.Number);
    conference.ActiveNodeInfo = board.NodeInfoRead && TestBit(board.NodeInfoMap, conference.Number);
  }
}

Board LoadBoard(const std::string& path, Source source) {
  Board board;
  board.Source = source;
  FindConfiguration(path, board);
  ReadConfigurationFile(board);
  ReadConfDesc(board);
  ReadMakeWild(board);
  ReadNodeInfo(board);
  ReadSecLevels(board);
  ReadUserFile(board);
  SetActiveFlags(board);
  ReadMessageBases(board);
  ReadMailFiles(board);
  NoteSwitchedOffMailFiles(board);
  FindBackupsAndLeftovers(board);
  return board;
}

bool OpenUsers(const Board& board, UserReader& reader) {
  if (!board.Users.File.Present || !board.Users.HeaderComplete) return false;
  reader.Stream.open(board.Users.File.HostPath, std::ios::binary);
  reader.RecordSize = board.Users.RecordSize;
  reader.Buffer.assign(reader.RecordSize, 0);
  reader.Next = 1;
  reader.Stream.seekg(static_cast<std::streamoff>(reader.RecordSize));
  return static_cast<bool>(reader.Stream);
}

bool ReadUser(UserReader& reader, User& user) {
  reader.Stream.read(reinterpret_cast<char*>(reader.Buffer.data()), static_cast<std::streamsize>(reader.RecordSize));
  if (static_cast<std::size_t>(reader.Stream.gcount()) != reader.RecordSize) return false;
  const uint8_t* record = reader.Buffer.data();
  user.Position = reader.Next++;
  user.FirstWord = conferences::GetU32(record + allusers::kPassOver);
  std::size_t length = std::min<std::size_t>(record[allusers::kName], allusers::kFirstMap - allusers::kName - 1);
  user.Name.assign(reinterpret_cast<const char*>(record + allusers::kName + 1), length);
  user.Map1 = MapAt(record + allusers::kFirstMap);
  user.Map2 = MapAt(record + allusers::kSecondMap);
  user.ConferenceField = conferences::GetU16(record + allusers::kConferenceField);
  user.Entries.assign(record + allusers::kEntries, record + reader.RecordSize);
  return true;
}

}  // namespace inspector
