#include "config/read_configuration.h"

#include <optional>

#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "screen/windows.h"

namespace config {

namespace {

constexpr std::string_view kWordDelimiters = " ;";

enum class Value { kNone, kPath, kDirectory };

struct Keyword {
  std::string_view Name;
  bool Settings::*Flag;
  std::string Settings::*Stored;  // nullptr for a keyword without a value
  Value Kind;
};

constexpr Keyword kKeywords[] = {
    {"AREAS", &Settings::AREAS, nullptr, Value::kNone},
    {"SORT", &Settings::SORT, nullptr, Value::kNone},
    {"LOG", &Settings::LogActions, nullptr, Value::kNone},
    {"AREASFILE", &Settings::AREASFILE, &Settings::AreasFileList, Value::kPath},
    {"WILDCAT", &Settings::WILDCAT, &Settings::WildcatDir, Value::kDirectory},
    {"WILDMAIL", &Settings::WILDMAIL, &Settings::MailerDir, Value::kDirectory},
    {"WILDMAIL3", &Settings::WILDMAIL3, &Settings::MailerDir, Value::kDirectory},
    {"GOMAIL", &Settings::GOMAIL, &Settings::GoMailDir, Value::kDirectory},
    {"TNET", &Settings::TNET, nullptr, Value::kNone},
    {"TNETFILE", &Settings::TNETFILE, &Settings::TnetFileList, Value::kPath},
};

std::string StoredValue(std::string_view word, Value kind) {
  std::string value = dos::UpperText(word);
  if (kind == Value::kDirectory && !value.empty() && value.back() != '\\' && value.back() != ':') value += '\\';
  if (value.size() > dos::kMaxPath) value.resize(dos::kMaxPath);
  return value;
}

// DRIVE C: /srv/bbs/c (or DRIVE C /srv/bbs/c): the host directory keeps its case.
void ApplyDriveLine(std::string_view line, dos::Dos& dos) {
  std::string_view letter = dos::Word(line, 2, kWordDelimiters);
  std::string_view directory = dos::Word(line, 3, kWordDelimiters);
  if (letter.empty() || letter.size() > 2 || directory.empty()) return;
  if (letter.size() == 2 && letter[1] != ':') return;
  const char drive = dos::UpperChar(letter[0]);
  if (drive < 'A' || drive > 'Z') return;
  dos.Drives[drive] = std::string(directory);
}

struct StatusCheck {
  screen::Screen& Screen;
  const dos::Dos& Dos;
  std::vector<std::string>* Failures = nullptr;
  bool Failed = false;
};

// Where the host has a DOS path, for a sysop who sees only DOS names in
// the check's window.
std::string HostPlace(const dos::Dos& dos, std::string_view dosPath) {
  const std::string resolved = dos::ResolvePath(dos, dosPath);
  if (resolved.empty() && dosPath.size() >= 2 && dosPath[1] == ':')
    return "drive " + std::string(dosPath.substr(0, 2)) + " has no DRIVE line";
  return "looked for " + dos::AbsoluteHostPath(resolved);
}

// One failing check: its error window (when it can be had), the mark, and
// its line for the last words, with the host place of the file it names.
void ReportFailure(StatusCheck& check, const screen::Box& box, std::string_view message,
                   std::string_view namedFile = {}) {
  check.Failed = true;
  screen::ShowErrorNotice(check.Screen, box, {message});
  if (check.Failures == nullptr) return;
  std::string line(message);
  if (!namedFile.empty()) line += "  (" + HostPlace(check.Dos, namedFile) + ")";
  check.Failures->push_back(line);
}

void ReportMissing(StatusCheck& check, bool exists, std::string_view message, std::string_view namedFile) {
  if (!exists) ReportFailure(check, screen::kFileErrorBox, message, namedFile);
}

// Checks 8 and 12: every entry of a list file names a file that exists.
void CheckListEntries(StatusCheck& check, dos::Dos& dos, const std::string& listFile) {
  dos::OpenResult file = dos::OpenForReading(dos, listFile);
  if (!file) dos::RaiseOpenFailure(listFile, file.Failure);
  dos::TextReader reader = dos::MakeTextReader(*file);
  std::string line;
  while (dos::ReadLine(reader, line)) {
    std::string_view entry = dos::Trim(line);
    if (entry.empty() || entry.front() == ';') continue;
    if (!dos::FileExists(dos, entry))
      ReportFailure(check, screen::kFileErrorBox, dos::UpperText(entry) + " NOT FOUND!", entry);
  }
  dos::Close(*file);
}

void RunChecks(StatusCheck& check, dos::Dos& dos, const Settings& settings) {
  const bool anyMailer = settings.WILDMAIL || settings.WILDMAIL3 || settings.GOMAIL;
  const std::string& mailDir = (settings.WILDMAIL || settings.WILDMAIL3) ? settings.MailerDir : settings.GoMailDir;

  if (!settings.WILDCAT) {
    ReportFailure(check, screen::kStatusBox, "WildCat! Directory NOT Provided!");
  } else if (!dos::FileExists(dos, settings.WildcatDir + "makewild.dat")) {
    ReportFailure(check, screen::kStatusBox, "WildCat! Directory INVALID!", settings.WildcatDir + "makewild.dat");
  }
  if (!anyMailer && (settings.AREAS || settings.AREASFILE)) {
    ReportFailure(check, screen::kStatusBox, "Mailer Directory UNKNOWN!");
  }
  if (settings.AREAS && settings.AREASFILE) ReportFailure(check, screen::kStatusBox, "Check your AREAS.BBS options!");
  if (settings.WILDMAIL || settings.GOMAIL) {
    const std::string mailerFile =
        settings.WILDMAIL ? settings.MailerDir + "wm.cfg" : settings.GoMailDir + "gomail.dat";
    if (!dos::FileExists(dos, mailerFile))
      ReportFailure(check, screen::kStatusBox, "Mailer Directory INVALID!", mailerFile);
  }
  if (settings.AREAS && (settings.WILDMAIL || settings.GOMAIL)) {
    ReportMissing(check, dos::FileExists(dos, mailDir + "areas.bbs"), mailDir + "AREAS.BBS NOT FOUND!",
                  mailDir + "areas.bbs");
  }
  if (settings.AREASFILE) {
    if (!dos::FileExists(dos, settings.AreasFileList)) {
      ReportMissing(check, false, settings.AreasFileList + " NOT FOUND!", settings.AreasFileList);
    } else {
      CheckListEntries(check, dos, settings.AreasFileList);
    }
  }
  if (settings.TNET && settings.TNETFILE) ReportFailure(check, screen::kStatusBox, "Check your TNET options!");
  if (settings.TNET) {
    ReportMissing(check, dos::FileExists(dos, settings.WildcatDir + "tnet.cfg"),
                  settings.WildcatDir + "TNET.CFG NOT FOUND!", settings.WildcatDir + "tnet.cfg");
  }
  if (settings.TNETFILE) {
    if (!dos::FileExists(dos, settings.TnetFileList)) {
      ReportMissing(check, false, settings.TnetFileList + " NOT FOUND!", settings.TnetFileList);
    } else {
      CheckListEntries(check, dos, settings.TnetFileList);
    }
  }
}

}  // namespace

std::string UnknownKeywordMessage(const UnknownKeyword& unknown) {
  return "Unknown keyword " + unknown.Word + " in line " + dos::Decimal(static_cast<uint64_t>(unknown.Line)) + "!";
}

std::string KeywordOf(std::string_view line) {
  if (line.size() > dos::kMaxLine) line = line.substr(0, dos::kMaxLine);
  line = dos::TrimFront(line);
  if (line.empty() || line.front() == ';') return {};
  return dos::UpperText(dos::Word(line, 1, kWordDelimiters));
}

bool ApplyConfigurationLine(std::string_view line, Settings& settings, dos::Dos& dos) {
  if (line.size() > dos::kMaxLine) line = line.substr(0, dos::kMaxLine);
  line = dos::TrimFront(line);
  if (line.empty() || line.front() == ';') return true;
  const std::string keyword = KeywordOf(line);
  if (keyword == "DRIVE") {
    ApplyDriveLine(line, dos);
    return true;
  }
  for (const Keyword& entry : kKeywords) {
    if (keyword != entry.Name) continue;
    settings.*entry.Flag = true;
    if (entry.Stored != nullptr) settings.*entry.Stored = StoredValue(dos::Word(line, 2, kWordDelimiters), entry.Kind);
    return true;
  }
  return false;
}

bool ReadConfigurationFile(screen::Screen& screen, dos::Dos& dos, const std::string& configFile, Settings& settings,
                           bool& deletionsAllowed, std::vector<std::string>* failedChecks) {
  screen::Window* status =
      screen::StatusWindow(screen, screen::kReadingBox, screen::kStatusStyle, screen::kStatusHeader);
  if (status == nullptr) return false;
  screen::WriteCentred(screen, "Reading configuration file.", 2, screen::kStatusText);

  dos::OpenResult file = dos::OpenForReading(dos, configFile);
  if (!file) {
    ConfigurationUnreadable unreadable(file.Failure.HostPath, file.Failure.Error);
    // The cursor still stands at the start of the status window's first row.
    screen::SetTextAttr(screen, screen::kStatusText);
    screen::WriteLine(screen, "Error!!!!!");
    screen::Refresh(screen, true);
    throw unreadable;
  }
  settings = Settings{};
  deletionsAllowed = true;
  std::vector<UnknownKeyword> unknown;
  {
    dos::TextReader reader = dos::MakeTextReader(*file);
    std::string line;
    for (int number = 1; dos::ReadLine(reader, line); ++number) {
      if (!ApplyConfigurationLine(line, settings, dos)) {
        unknown.push_back({KeywordOf(line), number});
      }
    }
    dos::Close(*file);
  }

  screen::WriteCentred(screen, "Checking configuration file.", 2, screen::kStatusText);
  StatusCheck check{screen, dos, failedChecks};
  RunChecks(check, dos, settings);
  for (const UnknownKeyword& entry : unknown) ReportFailure(check, screen::kFileErrorBox, UnknownKeywordMessage(entry));
  screen::CloseStatusWindow(screen, status);
  return !check.Failed;
}

}  // namespace config
