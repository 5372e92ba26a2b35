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

bool TestBit(const ConfBitMap& map, unsigned n) {
  return n / 8 < map.size() && (map[n / 8] & (1u << (n % 8))) != 0;
}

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
  if (dosPath.empty()) return board.directory;
  if (IsAbsoluteDosPath(dosPath)) return dos::ResolvePath(board.dos, dosPath);
  return dos::ResolvePath(board.dos, board.directory + "/" + dosPath);
}

static bool IsPlainFile(const std::string& hostPath) {
  std::error_code error;
  return !hostPath.empty() && fs::is_regular_file(hostPath, error);
}

static FileRef Locate(const Board& board, const std::string& dosPath) {
  FileRef ref;
  ref.dosPath = dosPath;
  ref.hostPath = HostPath(board, dosPath);
  ref.present = IsPlainFile(ref.hostPath);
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
  if (board.source == Source::kBackups) {
    FileRef backup = Locate(board, backupPath);
    if (backup.present && board.backupRunTime > 0 && ChangeTime(backup.hostPath) < board.backupRunTime - kBackupSlack) {
      FileRef file = Locate(board, dosPath);
      file.staleBackup = true;
      return file;
    }
    if (backup.present) {
      backup.dosPath = dosPath;
      backup.fromBackup = true;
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
  if (!file.present) return std::nullopt;
  return ReadTextLines(file.hostPath);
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
    board.directory = fs::absolute(given, error).lexically_normal().string();
    for (const auto& entry : fs::directory_iterator(board.directory, error)) {
      if (dos::UpperText(entry.path().filename().string()) == "DORVANE.CFG" && entry.is_regular_file(error)) {
        board.configPath = entry.path().string();
        break;
      }
    }
    if (board.configPath.empty()) dos::FatalError("No DORVANE.CFG in " + board.directory);
  } else {
    if (!fs::is_regular_file(given, error)) dos::FatalError("Cannot read " + path + ": no such board or file");
    board.configPath = fs::absolute(given, error).lexically_normal().string();
    board.directory = fs::path(board.configPath).parent_path().string();
  }
  while (board.directory.size() > 1 && board.directory.back() == '/') board.directory.pop_back();
}

static void ReadConfigurationFile(Board& board) {
  auto lines = ReadTextLines(board.configPath);
  if (!lines) dos::FatalError("Cannot read " + board.configPath);
  int number = 0;
  for (const std::string& line : *lines) {
    ++number;
    if (!config::ApplyConfigurationLine(line, board.settings, board.dos))
      board.notes.push_back("DORVANE.CFG: " + config::UnknownKeywordMessage({config::KeywordOf(line), number}) +
                            " Dorvane's configuration check fails");
  }
  if (!board.settings.WILDCAT) dos::FatalError(board.configPath + " names no WILDCAT directory");
}

static void NoteUnresolved(Board& board, const FileRef& file) {
  if (!file.hostPath.empty()) return;
  std::string path = file.dosPath;
  if (path.size() >= 2 && path[1] == ':')
    board.notes.push_back("Drive " + path.substr(0, 2) + " has no DRIVE line in DORVANE.CFG: " + path + " cannot be found");
}

// Where an unreadable required file was looked for, or why it could not be.
static std::string WhereLooked(const FileRef& file) {
  if (!file.hostPath.empty()) return " (" + file.hostPath + ")";
  if (file.dosPath.size() >= 2 && file.dosPath[1] == ':')
    return ": drive " + file.dosPath.substr(0, 2) + " has no DRIVE line in DORVANE.CFG";
  return "";
}

static void ReadConfDesc(Board& board) {
  const std::string dir = board.settings.WildcatDir;
  board.confDesc = LocateForSource(board, dir + "CONFDESC.DAT", dir + "CONFDESC.DVN");
  if (board.confDesc.fromBackup) board.backupRunTime = ChangeTime(board.confDesc.hostPath);
  NoteUnresolved(board, board.confDesc);
  auto bytes = board.confDesc.present ? ReadBytes(board.confDesc.hostPath) : std::nullopt;
  if (!bytes) dos::FatalError("Cannot read " + board.confDesc.dosPath + WhereLooked(board.confDesc));
  namespace cd = conferences::confdesc;
  std::size_t records = bytes->size() / cd::kRecordSize;
  board.confDescTrailingBytes = bytes->size() % cd::kRecordSize;
  for (std::size_t k = 0; k < records; ++k) {
    const uint8_t* record = bytes->data() + k * cd::kRecordSize;
    Conference conference;
    conference.position = static_cast<uint16_t>(k);
    conference.number = conferences::GetU16(record + cd::kNumber);
    conference.name = TextField<cd::kNameLength>(record + cd::kName);
    conference.msgPath = TextField<conferences::kPathLength>(record + cd::kMsgPath);
    conference.record.assign(record, record + cd::kRecordSize);
    board.conferences.push_back(std::move(conference));
  }
  if (board.confDescTrailingBytes != 0)
    board.notes.push_back("CONFDESC.DAT ends with a partial record of " + dos::Decimal(board.confDescTrailingBytes) +
                          " bytes: Dorvane stops with a read error");
  int misnumbered = 0;
  for (const Conference& conference : board.conferences) {
    if (conference.number == conference.position) continue;
    if (++misnumbered <= 3)
      board.notes.push_back("CONFDESC.DAT record " + dos::Decimal(conference.position) + " is stored as conference " +
                            dos::Decimal(conference.number) + ": Dorvane refuses to process this board");
  }
  if (misnumbered > 3) board.notes.push_back("... " + dos::Decimal(misnumbered - 3) + " more records stored under another number");
  if (board.conferences.size() > 1000)
    board.notes.push_back("More than 1000 conferences: Dorvane refuses to process this board");
}

static void ReadMakeWild(Board& board) {
  namespace mw = conferences::makewild;
  board.makeWild = Locate(board, board.settings.WildcatDir + "MAKEWILD.DAT");
  auto bytes = board.makeWild.present ? ReadBytes(board.makeWild.hostPath, mw::kRecordSize) : std::nullopt;
  if (!bytes || bytes->size() < mw::kRecordSize)
    dos::FatalError("Cannot read the first record of " + board.makeWild.dosPath + WhereLooked(board.makeWild));
  const uint8_t* record = bytes->data();
  board.makeWildCount = conferences::GetU16(record + mw::kConfCount);
  board.makeWildMap = MapAt(record + mw::kActiveMap);
  board.userDir = TextField<conferences::kPathLength>(record + mw::kUserDir);
  board.nodeDir = TextField<conferences::kPathLength>(record + mw::kNodeDir);
  if (board.source == Source::kCurrent && board.makeWildCount != board.conferences.size())
    board.notes.push_back("MAKEWILD.DAT counts " + dos::Decimal(board.makeWildCount) + " conferences, CONFDESC.DAT holds " +
                          dos::Decimal(board.conferences.size()));
}

static void ReadNodeInfo(Board& board) {
  namespace ni = conferences::nodeinfo;
  board.nodeInfo = Locate(board, board.nodeDir + "NODEINFO.DAT");
  NoteUnresolved(board, board.nodeInfo);
  auto bytes = board.nodeInfo.present ? ReadBytes(board.nodeInfo.hostPath, ni::kRecordSize) : std::nullopt;
  if (bytes && bytes->size() == ni::kRecordSize) {
    board.nodeInfoRead = true;
    board.nodeInfoMap = MapAt(bytes->data() + ni::kActiveMap);
  } else {
    board.notes.push_back("Cannot read the first record of " + board.nodeInfo.dosPath + ": Dorvane stops at the start");
  }
}

static void ReadSecLevels(Board& board) {
  board.secLevel = Locate(board, board.settings.WildcatDir + "SECLEVEL.DAT");
  auto bytes = board.secLevel.present ? ReadBytes(board.secLevel.hostPath) : std::nullopt;
  if (!bytes) {
    board.notes.push_back("Cannot read " + board.secLevel.dosPath + ": Dorvane stops before the security levels");
    return;
  }
  board.secLevelRead = true;
  for (std::size_t at = 0; at + seclevel::kRecordSize <= bytes->size(); at += seclevel::kRecordSize) {
    SecurityLevel level;
    level.name = TextField<seclevel::kNameLength>(bytes->data() + at + seclevel::kName);
    level.map = MapAt(bytes->data() + at + seclevel::kMap);
    board.levels.push_back(level);
  }
  if (bytes->size() % seclevel::kRecordSize != 0)
    board.notes.push_back("SECLEVEL.DAT ends with a partial record: Dorvane stops with a read error");
}

static void ReadUserFile(Board& board) {
  const std::string dir = board.userDir;
  UserFile& users = board.users;
  users.file = LocateForSource(board, dir + "ALLUSERS.DAT", dir + "ALLUSERS.DVN");
  NoteUnresolved(board, users.file);
  // A backup holds the records of the conference count before the run,
  // which CONFDESC.DVN still shows.
  users.countForRecords = board.makeWildCount;
  if (users.file.fromBackup && board.confDesc.fromBackup) users.countForRecords = static_cast<uint16_t>(board.conferences.size());
  users.recordSize = allusers::RecordLength(users.countForRecords);
  if (!users.file.present) {
    board.notes.push_back("Cannot find " + users.file.dosPath + ": Dorvane stops at the start");
    return;
  }
  std::error_code error;
  users.size = fs::file_size(users.file.hostPath, error);
  if (users.file.fromBackup && users.size % users.recordSize != 0) {
    // Records of another conference count: the backup of an earlier run.
    users.file = Locate(board, dir + "ALLUSERS.DAT");
    users.file.staleBackup = true;
    users.countForRecords = board.makeWildCount;
    users.recordSize = allusers::RecordLength(users.countForRecords);
    users.size = fs::file_size(users.file.hostPath, error);
  }
  auto header = ReadBytes(users.file.hostPath, users.recordSize);
  if (!header) {
    board.notes.push_back("Cannot read " + users.file.dosPath);
    return;
  }
  users.headerComplete = header->size() == users.recordSize;
  if (header->size() >= allusers::kHeaderValue + sizeof(uint32_t)) users.headerValue = conferences::GetU32(header->data() + allusers::kHeaderValue);
  if (!users.headerComplete) {
    board.notes.push_back(users.file.dosPath + " has no complete header record of " + dos::Decimal(users.recordSize) +
                          " bytes: Dorvane stops with a read error");
    return;
  }
  users.userRecords = users.size / users.recordSize - 1;
  users.trailingBytes = users.size % users.recordSize;
  if (users.trailingBytes != 0)
    board.notes.push_back(users.file.dosPath + " is not a whole number of " + dos::Decimal(users.recordSize) +
                          "-byte records (" + dos::Decimal(users.trailingBytes) +
                          " bytes left over): its record length does not follow the conference count of " +
                          dos::Decimal(users.countForRecords));
}

static bool AllDigits(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A reference whose word is written as a number: one to three digits can
// name a conference; four or more digits name none.
static void SetNumber(MailLine& line, std::string_view word, bool canonicalOnly) {
  line.reference = true;
  line.word = std::string(word);
  uint16_t value = 0;
  if (dos::IsConferenceNumberWord(word, value) && (!canonicalOnly || dos::Decimal(value) == word)) line.number = value;
}

static std::vector<MailLine> ParseMailLines(MailKind kind, const std::vector<std::string>& texts) {
  std::vector<MailLine> lines;
  int blockLinesLeft = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    MailLine line;
    line.text = texts[i];
    switch (kind) {
      case MailKind::kAreas: {
        if (i == 0) break;
        const std::optional<std::string_view> word = mailers::AreaNumberWord(line.text);
        if (word && AllDigits(*word)) SetNumber(line, *word, false);
        break;
      }
      case MailKind::kWildMail: {
        const std::optional<std::string_view> word = mailers::NetmailNumberWord(line.text);
        if (word && AllDigits(*word)) SetNumber(line, *word, false);
        break;
      }
      case MailKind::kTnet: {
        if (blockLinesLeft > 0) {
          --blockLinesLeft;
          break;
        }
        const std::optional<std::string_view> word = mailers::ConfNumberWord(line.text);
        if (word && AllDigits(*word)) {
          SetNumber(line, *word, false);
          blockLinesLeft = 4;
        }
        break;
      }
      case MailKind::kTomcat: {
        const std::optional<std::string_view> word = mailers::ShortnameNumberWord(line.text);
        if (word) SetNumber(line, *word, true);
        break;
      }
      case MailKind::kGoMail:
        break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

static MailFile MakeMailFile(const Board& board, MailKind kind, const std::string& label, const std::string& dosPath,
                             const std::string& backupPath, const std::string& temporaryPath) {
  MailFile mail;
  mail.kind = kind;
  mail.label = label;
  mail.file = LocateForSource(board, dosPath, backupPath);
  mail.backup = Locate(board, backupPath);
  mail.temporary = Locate(board, temporaryPath);
  if (!mail.file.present) return mail;
  if (kind == MailKind::kGoMail) {
    auto bytes = ReadBytes(mail.file.hostPath, gomail::kRecordSize);
    if (!bytes || bytes->size() < gomail::kRecordSize)
      mail.problem = "shorter than its record of " + dos::Decimal(gomail::kRecordSize) + " bytes";
    else
      mail.goMailConf = conferences::GetU16(bytes->data() + gomail::kGoMailConf);
    return mail;
  }
  auto texts = ReadLines(mail.file);
  if (!texts)
    mail.problem = "cannot be read";
  else
    mail.lines = ParseMailLines(kind, *texts);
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
    board.notes.push_back("Cannot read the list file " + listPath + ": Dorvane's configuration check fails");
    return;
  }
  const std::string backupExtension = tnet ? "dvn" : "DVN";
  std::set<std::string> seen;  // a file named twice is rewritten once
  for (const std::string& entry : ListEntries(*lines, tnet)) {
    std::string host = HostPath(board, entry);
    if (!host.empty() && !seen.insert(host).second) continue;
    std::string name(mailers::FileNamePart(entry));
    std::string extension = dos::UpperText(name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.')));
    if (extension == ".$$$" || extension == ".DVN")
      board.notes.push_back(listPath + " names " + entry + ", which would be its own temporary file or backup: Dorvane refuses it");
    board.mailFiles.push_back(MakeMailFile(board, kind, dos::UpperText(name), entry, mailers::ForceExtension(entry, backupExtension),
                                           mailers::ForceExtension(entry, "$$$")));
  }
}

static void ReadMailFiles(Board& board) {
  const config::Settings& settings = board.settings;
  const std::string areaDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;
  const std::string& wc = settings.WildcatDir;
  board.mailFiles.push_back(MakeMailFile(board, MailKind::kTomcat, "TOMCAT.CFG", wc + "TOMCAT.CFG", wc + "TOMCAT.DVN", wc + "TOMCAT.$$$"));
  if (settings.AREAS)
    board.mailFiles.push_back(MakeMailFile(board, MailKind::kAreas, "AREAS.BBS", areaDir + "AREAS.BBS", areaDir + "AREAS.DVN",
                                           areaDir + "AREAS.$$$"));
  if (settings.AREASFILE) ReadListedFiles(board, MailKind::kAreas, settings.AreasFileList, false);
  if (settings.WILDMAIL)
    board.mailFiles.push_back(MakeMailFile(board, MailKind::kWildMail, "WM.CFG", settings.MailerDir + "WM.CFG",
                                           settings.MailerDir + "WM.DVN", settings.MailerDir + "WM.$$$"));
  if (settings.GOMAIL)
    board.mailFiles.push_back(MakeMailFile(board, MailKind::kGoMail, "GOMAIL.DAT", settings.GoMailDir + "GOMAIL.DAT",
                                           settings.GoMailDir + "GOMAIL.DVN", settings.GoMailDir + "GOMAIL.$$$"));
  if (settings.TNET)
    board.mailFiles.push_back(MakeMailFile(board, MailKind::kTnet, "TNET.CFG", wc + "TNET.CFG", wc + "TNET.DVN", wc + "TNET.$$$"));
  if (settings.TNETFILE) ReadListedFiles(board, MailKind::kTnet, settings.TnetFileList, true);
  // A TOMCAT.CFG that is gone while its backup is there is worth showing;
  // one that never was is not.
  std::erase_if(board.mailFiles, [](const MailFile& mail) {
    return mail.kind == MailKind::kTomcat && !mail.file.present && !mail.backup.present;
  });
  for (const MailFile& mail : board.mailFiles) {
    if (!mail.file.present && mail.kind == MailKind::kTomcat)
      board.notes.push_back(mail.file.dosPath + " is gone, while its backup " + mail.backup.dosPath + " is there");
    else if (!mail.file.present)
      board.notes.push_back(mail.file.dosPath + " is switched on in DORVANE.CFG but cannot be found");
    else if (!mail.problem.empty()) board.notes.push_back(mail.file.dosPath + " " + mail.problem);
    NoteUnresolved(board, mail.file);
  }
}

// A mail program file that stands where Dorvane would look for it while
// its keyword is off stays in the old numbering: worth a note when it names
// conferences.
static void NoteSwitchedOffMailFiles(Board& board) {
  const config::Settings& s = board.settings;
  struct Candidate {
    bool off;
    MailKind kind;
    const char* label;
    std::string directory;
    const char* keyword;
  };
  const std::string areaDir = (s.WILDMAIL || s.WILDMAIL3) ? s.MailerDir : s.GoMailDir;
  const bool anyMailer = s.WILDMAIL || s.WILDMAIL3 || s.GOMAIL;
  const Candidate candidates[] = {
      {!s.TNET, MailKind::kTnet, "TNET.CFG", s.WildcatDir, "TNET"},
      {!s.AREAS && anyMailer, MailKind::kAreas, "AREAS.BBS", areaDir, "AREAS"},
      {!s.WILDMAIL && s.WILDMAIL3, MailKind::kWildMail, "WM.CFG", s.MailerDir, "WILDMAIL"},
  };
  for (const Candidate& candidate : candidates) {
    if (!candidate.off) continue;
    const std::string dosPath = candidate.directory + candidate.label;
    const FileRef file = Locate(board, dosPath);
    if (!file.present) continue;
    // A list file may name it: then it is renumbered after all.
    const bool listed = std::any_of(board.mailFiles.begin(), board.mailFiles.end(),
                                    [&](const MailFile& mail) { return mail.file.hostPath == file.hostPath; });
    if (listed) continue;
    const MailFile mail = MakeMailFile(board, candidate.kind, candidate.label, dosPath,
                                      mailers::ForceExtension(dosPath, "DVN"), mailers::ForceExtension(dosPath, "$$$"));
    std::set<uint16_t> named;
    for (const MailLine& line : mail.lines)
      if (line.reference && line.number) named.insert(*line.number);
    if (named.empty()) continue;
    board.notes.push_back(dosPath + " names " + dos::Decimal(named.size()) + (named.size() == 1 ? " conference" : " conferences") +
                          " but " + candidate.keyword + " is not set: it will not be renumbered");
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
  for (Conference& conference : board.conferences) {
    const std::set<std::string>& names = namesFor(conference.msgPath);
    for (int kind = 0; kind < kMessageFileKinds; ++kind)
      if (names.count(MessageFileName(kind, conference.number))) conference.messageFiles |= 1u << kind;
  }
  for (const auto& [dosDir, names] : listings) {
    for (const std::string& name : names) {
      bool temporary = name.size() == 10 && name.starts_with("MSG") &&
                       (name.ends_with(".$AT") || name.ends_with(".$IA") || name.ends_with(".$RC"));
      temporary = temporary || (name.size() == 9 && name.starts_with("MSG") && name.ends_with(".$X"));
      temporary = temporary || (name.size() == 10 && name.starts_with("ORIG$$."));
      if (temporary) board.leftovers.push_back(dosDir + name);
    }
  }
}

static void FindBackupsAndLeftovers(Board& board) {
  const std::string& wc = board.settings.WildcatDir;
  auto addBackup = [&](const std::string& label, const std::string& dosPath) {
    FileRef ref = Locate(board, dosPath);
    if (ref.present) board.backups.push_back({label, ref, Made(ref.hostPath)});
  };
  addBackup("CONFDESC.DAT", wc + "CONFDESC.DVN");
  addBackup("ALLUSERS.DAT", board.userDir + "ALLUSERS.DVN");
  for (const MailFile& mail : board.mailFiles)
    if (mail.backup.present) board.backups.push_back({mail.label, mail.backup, Made(mail.backup.hostPath)});
  std::vector<std::string> temporaries = {wc + "CONFDESC.$$$", board.userDir + "ALLUSERS.$$$"};
  for (const MailFile& mail : board.mailFiles) temporaries.push_back(mail.temporary.dosPath);
  std::vector<std::string> found;
  for (const std::string& path : temporaries)
    if (Locate(board, path).present) found.push_back(path);
  found.insert(found.end(), board.leftovers.begin(), board.leftovers.end());
  board.leftovers = found;
  if (!board.leftovers.empty())
    board.notes.push_back(dos::Decimal(board.leftovers.size()) +
                          " temporary file(s) left behind: a run ended before it was complete");
}

static void SetActiveFlags(Board& board) {
  for (Conference& conference : board.conferences) {
    conference.activeMakeWild = TestBit(board.makeWildMap, conference.number);
    conference.activeNodeInfo = board.nodeInfoRead && TestBit(board.nodeInfoMap, conference.number);
  }
}

Board LoadBoard(const std::string& path, Source source) {
  Board board;
  board.source = source;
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
  if (!board.users.file.present || !board.users.headerComplete) return false;
  reader.stream.open(board.users.file.hostPath, std::ios::binary);
  reader.recordSize = board.users.recordSize;
  reader.buffer.assign(reader.recordSize, 0);
  reader.next = 1;
  reader.stream.seekg(static_cast<std::streamoff>(reader.recordSize));
  return static_cast<bool>(reader.stream);
}

bool ReadUser(UserReader& reader, User& user) {
  reader.stream.read(reinterpret_cast<char*>(reader.buffer.data()), static_cast<std::streamsize>(reader.recordSize));
  if (static_cast<std::size_t>(reader.stream.gcount()) != reader.recordSize) return false;
  const uint8_t* record = reader.buffer.data();
  user.position = reader.next++;
  user.firstWord = conferences::GetU32(record + allusers::kPassOver);
  std::size_t length = std::min<std::size_t>(record[allusers::kName], allusers::kFirstMap - allusers::kName - 1);
  user.name.assign(reinterpret_cast<const char*>(record + allusers::kName + 1), length);
  user.map1 = MapAt(record + allusers::kFirstMap);
  user.map2 = MapAt(record + allusers::kSecondMap);
  user.conferenceField = conferences::GetU16(record + allusers::kConferenceField);
  user.entries.assign(record + allusers::kEntries, record + reader.recordSize);
  return true;
}

}  // namespace inspector
