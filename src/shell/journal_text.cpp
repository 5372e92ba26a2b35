// The journal's text form: one table of its records, for writing and
// reading alike.
#include "shell/journal.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dos/text_rules.h"

namespace shell {

namespace {

// The form JournalText writes, and the one header whose records ParseJournal reads by key. Headers
// in kPositionalHeaders have their records read by position, so journals with this one would turn
// unreadable if it were moved there.
constexpr const char* kHeader = "DORVANE JOURNAL 3";
// Journals of the releases before, read so that a run they left cut short
// can still be finished or undone. They give a record's fields by position,
// in the order of the table below, and texts as hexadecimal digits ("-":
// empty). Version 1 does not name its board: it is checked against the
// board by the paths it names.
constexpr const char* kPositionalHeaders[] = {"DORVANE JOURNAL 2", "DORVANE JOURNAL 1"};
constexpr const char* kHexDigits = "0123456789ABCDEF";

// A text as a value: the bytes from '!' to '~' as they are, but for '%' and
// '='; any other byte as %XX, so that every value is one blank-free word
// and any name or path comes back byte for byte.
std::string Escape(std::string_view text) {
  // 'C:\MSG 1' becomes 'C:\MSG%201': the blank, 0x20, gives the digits 2 and 0. A line end becomes
  // %0A, so a name that holds one cannot break its record's line in two.
  std::string value;
  // unsigned char, because a byte such as 0x84 would be negative as a signed char, and c >> 4
  // would then index before the start of kHexDigits.
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7F && c != '%' && c != '=') {
      value += static_cast<char>(c);
    } else {
      value += '%';
      value += kHexDigits[c >> 4];
      value += kHexDigits[c & 15];
    }
  }
  return value;
}

// The inverse of Escape. Any byte but '%' is taken as it is, so only a bad % group makes a value
// invalid. On failure text holds what was decoded so far and must not be used.
bool Unescape(std::string_view value, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      text += value[i];
      continue;
    }
    // Both digits must be there: in '%4' i + 2 reaches the size, 2, and the value is refused;
    // '%41' has size 3 and gives 'A'.
    if (i + 2 >= value.size()) return false;
    const int high = dos::HexDigit(value[i + 1]), low = dos::HexDigit(value[i + 2]);
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// A text of version 1 or 2: lower-case hexadecimal digits, "-" when empty.
bool Unhex(std::string_view hex, std::string& text) {
  text.clear();
  // An empty text needs a sign of its own here: Words drops empty words, and every later field
  // would then be read one place too early.
  if (hex == "-") return true;
  // '2f41' gives '/A'; an odd count of digits leaves half a byte over and is damage.
  if (hex.empty() || hex.size() % 2 != 0) return false;
  // Upper-case letters are turned away before dos::HexDigit sees them, so '2F' is refused where
  // '2f' is read.
  const auto digit = [](char c) { return c >= 'A' && c <= 'F' ? -1 : dos::HexDigit(c); };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The highest number Decode accepts for an enum field; the parameter only picks the overload by
// its type. An enumerator added after the one named here has to take its place, or the journal
// would be written with a number that its own reader refuses.
constexpr int LastValue(board::MoveStage) { return static_cast<int>(board::MoveStage::kToFinal); }
constexpr int LastValue(KeptEntry::Check) { return static_cast<int>(KeptEntry::Check::kPlainFile); }

// The writing half of a value's form. Decode and FieldReader are the reading half, and their
// branches must agree with these for each type.
template <class T>
std::string Format(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return Escape(value);
  } else if constexpr (std::is_same_v<T, char>) {
    // A letter is kept apart from the numbers below, since std::to_string would turn 'C' into 67.
    return Escape(std::string(1, value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<int>(value));
  } else {
    return std::to_string(value);
  }
}

// Takes the whole word or nothing: from_chars stops at the first character that does not fit, so
// '12x' leaves at short of end and fails. A number too large for T fails as well, such as 70000
// for a uint16_t, instead of wrapping round.
template <class T>
bool Decimal(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

// A value that is not a text; texts are the reader's, by version.
template <class T>
bool Decode(std::string_view text, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (text != "0" && text != "1") return false;
    value = text == "1";
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    int number = 0;
    // The range is checked on the int, before the cast, so that no number without an enumerator in
    // range gets into the journal as an enum value.
    if (!Decimal(text, number) || number < 0 || number > LastValue(value)) return false;
    value = static_cast<T>(number);
    return true;
  } else {
    return Decimal(text, value);
  }
}

// Puts a record's fields on its line as key=value.
struct FieldWriter {
  std::string& Line;
  template <class T>
  void operator()(const char* key, const T& value) {
    // Each field brings its own blank in front, so a record without fields is the bare kind with
    // nothing after it.
    Line += ' ';
    Line += key;
    Line += '=';
    Line += Format(value);
  }
};

// Takes a record's fields from its words: by key, each key once and no
// other, or by position in journals of versions 1 and 2.
struct FieldReader {
  std::vector<std::string_view> Words;
  bool Positional = false;
  bool PlainText = false;  // versions 1 and 2: "done" gives its unit as it is
  // The next word to take by position; reading by key does not use it.
  std::size_t Next = 0;
  // One flag for each word: it must be given the size of Words before the first Take by key.
  std::vector<bool> Taken;
  // Once false it stays false: later fields keep the values they had, and Whole refuses the
  // record.
  bool Ok = true;

  std::optional<std::string_view> Take(std::string_view key) {
    if (Positional) {
      if (Next == Words.size()) return std::nullopt;
      return Words[Next++];
    }
    // The search starts from the first word for each key, so the order of the fields on a line
    // does not matter here.
    for (std::size_t i = 0; i < Words.size(); ++i) {
      const std::string_view word = Words[i];
      // The '=' must come right after the key, so that 'areas' does not match 'areasfile=...'. A
      // word may end at its '=': 'name=' is an empty text, not a missing field. The size is tested
      // first because word[key.size()] must exist.
      if (Taken[i] || word.size() <= key.size() || !word.starts_with(key) || word[key.size()] != '=') continue;
      Taken[i] = true;
      return word.substr(key.size() + 1);
    }
    return std::nullopt;
  }

  template <class T>
  void operator()(const char* key, T& value) {
    const std::optional<std::string_view> text = Take(key);
    // A field that is not on the line fails the whole record. A field added to a record therefore
    // makes the journals written without it unreadable, unless its absence is provided for here.
    if (!Ok || !text) {
      Ok = false;
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (PlainText) {
        value = *text;
      } else {
        Ok = Positional ? Unhex(*text, value) : Unescape(*text, value);
      }
    } else if constexpr (std::is_same_v<T, char>) {
      std::string letter;
      // A letter goes through the same decoding as a text and must come out as exactly one byte;
      // value is touched only when it does.
      Ok = (Positional ? Unhex(*text, letter) : Unescape(*text, letter)) && letter.size() == 1;
      if (Ok) value = letter[0];
    } else {
      Ok = Decode(*text, value);
    }
  }

  // Every field read and every word a field: an unknown key, a key given
  // twice or a word too many is damage (or a journal of a later release),
  // never a default.
  bool Whole() const {
    if (!Ok) return false;
    // By position, words left over show as Next short of the count.
    if (Positional) return Next == Words.size();
    // With 'size=1 size=2' Take uses the first word; the second stays untaken, and the record is
    // refused.
    return std::find(Taken.begin(), Taken.end(), false) == Taken.end();
  }
};

// What one line leaves for the lines after it while a journal is read. It lasts for one
// ParseJournal call and is not part of the journal.
struct ReadState {
  std::string MoveDirectory;
  bool Begun = false;
};

// Record::Fields is the one list of a record's fields: here it runs with a FieldWriter, and Read
// runs the same function with a FieldReader, so keys and order cannot differ between writing and
// reading.
template <class Record>
void Write(std::string& out, const typename Record::Item& item) {
  out += Record::kKind;
  FieldWriter writer{out};
  Record::Fields(writer, item);
  out += '\n';
}

template <class Record>
std::string LineOf(const typename Record::Item& item) {
  std::string line;
  Write<Record>(line, item);
  // Write ends with a line end, so there is one to remove. In a journal the line needs it back,
  // since ParseJournal drops a last line that has none.
  line.pop_back();
  return line;
}

// ---- The records ------------------------------------------------------------
// Each kind of line: its fields (key and place, in the order versions 1
// and 2 gave them), the records of it the journal holds (Each) and where a
// record read goes (Add).

// A record the journal holds once, at Self::Place.
template <class Self>
struct HeldOnce {
  // Place takes the journal as auto&, so one function gives a const reference here and a writable
  // one in Add.
  static void Each(const RunJournal& journal, std::string& out) { Write<Self>(out, Self::Place(journal)); }
  // A second line of the same kind replaces the first, so a line further down, such as one from
  // UndoKeptLine, brings the value up to date.
  static void Add(RunJournal& journal, auto& item, ReadState&) { Self::Place(journal) = std::move(item); }
};

// Records the journal holds in the list at Self::List.
template <class Self>
struct HeldInList {
  static void Each(const RunJournal& journal, std::string& out) {
    // The lines keep the order of the list, and push_back in Add restores it.
    for (const auto& item : Self::List(journal)) Write<Self>(out, item);
  }
  static void Add(RunJournal& journal, auto& item, ReadState&) { Self::List(journal).push_back(std::move(item)); }
};

// A record of a directory in the list at Self::List.
template <class Self>
struct DirectoryInList : HeldInList<Self> {
  using Item = std::string;
  static void Fields(auto& field, auto& directory) { field("directory", directory); }
};

// A record without fields, written when Self::Place is set.
template <class Self>
struct Mark {
  struct Item {};
  static void Fields(auto&, auto&) {}
  static void Each(const RunJournal& journal, std::string& out) {
    // A mark that is not set has no line, so reading leaves the field as a new RunJournal has it.
    if (Self::Place(journal)) Write<Self>(out, {});
  }
  static void Add(RunJournal& journal, auto&, ReadState&) { Self::Place(journal) = true; }
};

// Regular is not among these: the dropentry and left records add it after them. A file record does
// not carry it, so its identity comes back with the default there.
void IdentityFields(auto& field, auto& identity) {
  field("exists", identity.Exists);
  field("device", identity.Device);
  field("inode", identity.Inode);
  field("size", identity.Size);
  field("modified", identity.Modified);
}

// Shared by the log and undolog records: a change here changes both lines.
void LogFields(auto& field, auto& log) {
  field("existed", log.Existed);
  field("size", log.Size);
  field("tail", log.Tail);
}

struct DateRecord : HeldOnce<DateRecord> {
  static constexpr const char* kKind = "date";
  using Item = dos::Date;
  static auto& Place(auto& journal) { return journal.Date; }
  static void Fields(auto& field, auto& date) {
    field("year", date.Year);
    field("month", date.Month);
    field("day", date.Day);
  }
};

// Drives is keyed by letter, hence an Each and Add of its own; a repeated letter keeps the last
// directory. The letter in Item is not const, so that the reader can fill it in.
struct DriveRecord {
  static constexpr const char* kKind = "drive";
  using Item = std::pair<char, std::string>;
  static void Fields(auto& field, auto& drive) {
    field("letter", drive.first);
    field("directory", drive.second);
  }
  static void Each(const RunJournal& journal, std::string& out) {
    for (const auto& drive : journal.Drives) Write<DriveRecord>(out, drive);
  }
  static void Add(RunJournal& journal, Item& drive, ReadState&) { journal.Drives[drive.first] = drive.second; }
};

struct SettingsRecord : HeldOnce<SettingsRecord> {
  static constexpr const char* kKind = "settings";
  using Item = config::Settings;
  static auto& Place(auto& journal) { return journal.Settings; }
  // For journals of versions 1 and 2 the order of these calls is the format: a field moved or put
  // in between would shift every later one. The same holds for the other records those journals
  // contain.
  static void Fields(auto& field, auto& settings) {
    field("areas", settings.AREAS);
    field("sort", settings.SORT);
    field("log", settings.LogActions);
    field("areasfile", settings.AREASFILE);
    field("wildcat", settings.WILDCAT);
    field("wildmail", settings.WILDMAIL);
    field("wildmail3", settings.WILDMAIL3);
    field("gomail", settings.GOMAIL);
    field("tnet", settings.TNET);
    field("tnetfile", settings.TNETFILE);
    field("areasfilelist", settings.AreasFileList);
    field("wildcatdir", settings.WildcatDir);
    field("mailerdir", settings.MailerDir);
    field("gomaildir", settings.GoMailDir);
    field("tnetfilelist", settings.TnetFileList);
  }
};

struct InitialRecord : HeldOnce<InitialRecord> {
  static constexpr const char* kKind = "initial";
  using Item = uint16_t;
  static auto& Place(auto& journal) { return journal.InitialConfCount; }
  static void Fields(auto& field, auto& count) { field("count", count); }
};

struct ConfRecord : HeldInList<ConfRecord> {
  static constexpr const char* kKind = "conf";
  using Item = JournalConference;
  static auto& List(auto& journal) { return journal.Conferences; }
  static void Fields(auto& field, auto& conf) {
    field("number", conf.Number);
    field("deleted", conf.Deleted);
    field("cleared", conf.Cleared);
    field("name", conf.Name);
    field("msgpath", conf.MsgPath);
  }
};

struct FileRecord : HeldInList<FileRecord> {
  static constexpr const char* kKind = "file";
  using Item = JournalFile;
  static auto& List(auto& journal) { return journal.Files; }
  static void Fields(auto& field, auto& file) {
    field("step", file.Step);
    field("dospath", file.DosPath);
    field("hostpath", file.HostPath);
    field("primary", file.Primary);
    IdentityFields(field, file.Identity);
  }
};

// The directory of the moves after it ("": their names are whole paths);
// written by the moves.
struct MoveDirectoryRecord {
  static constexpr const char* kKind = "movedir";
  using Item = std::string;
  static void Fields(auto& field, auto& directory) { field("directory", directory); }
  // Has nothing to write in its own turn; it stands in kRecords so that FindKind knows the kind
  // when a journal is read.
  static void Each(const RunJournal&, std::string&) {}
  // Stays in force until the next movedir line; records of other kinds in between do not end it.
  static void Add(RunJournal&, Item& directory, ReadState& state) { state.MoveDirectory = directory; }
};

// The moves' paths go in as names in a directory, given once on a
// "movedir" line for the moves after it.
std::string_view MoveDirectoryOf(const board::MessageMove& move) {
  const std::size_t slash = move.From.find_last_of('/');
  // A file in the root, such as '/A', gives no directory: without its slash that directory would
  // be '', which already means that whole paths follow.
  if (slash == std::string::npos || slash == 0) return {};
  // Compared with its slash, so that '/w/msg2/B' does not count as lying in '/w/msg'.
  const std::string_view directory = std::string_view(move.From).substr(0, slash + 1);
  // For a move from '/w/msg/A' to '/w/msg/B' the result is '/w/msg'. Both paths must go on after
  // the slash, or a name would be empty. The view points into move.From and is valid only as long
  // as that string.
  return move.To.starts_with(directory) && move.To.size() > directory.size() && move.From.size() > directory.size()
             ? directory.substr(0, slash)
             : std::string_view();
}

// Undoes the split made in MoveRecord::Each: '/w/msg' and 'A' give '/w/msg/A'. Without a directory
// the name is the whole path already.
std::string InDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

struct MoveRecord {
  static constexpr const char* kKind = "move";
  using Item = board::MessageMove;
  static void Fields(auto& field, auto& move) {
    field("from", move.From);
    field("to", move.To);
    field("inode", move.Inode);
    field("conference", move.Conference);
    field("stage", move.Stage);
  }
  static void Each(const RunJournal& journal, std::string& out) {
    // Empty at first, as ReadState::MoveDirectory is, so whole paths at the head of the list need
    // no movedir line. Later it views the previous move in the journal itself, not a copy, and so
    // stays valid from one turn to the next.
    std::string_view moveDirectory;
    for (const board::MessageMove& move : journal.Messages.Moves) {
      const std::string_view directory = MoveDirectoryOf(move);
      // Written as well when the directory becomes empty again: without a 'movedir directory='
      // line the reader would put the last directory in front of a whole path.
      if (directory != moveDirectory) Write<MoveDirectoryRecord>(out, std::string(directory));
      moveDirectory = directory;
      // One more than the directory, for the slash: '/w/msg' has 6 characters, so the name in
      // '/w/msg/A' starts at 7.
      const std::size_t skip = directory.empty() ? 0 : directory.size() + 1;
      // Only the names past the directory are copied, not the whole paths.
      const board::MessageMove named{move.From.substr(skip), move.To.substr(skip), move.Inode, move.Conference,
                                     move.Stage};
      Write<MoveRecord>(out, named);
    }
  }
  static void Add(RunJournal& journal, Item& move, ReadState& state) {
    // The names are made whole before the move is stored, so code that uses the journal does not
    // see the short form.
    move.From = InDirectory(state.MoveDirectory, move.From);
    move.To = InDirectory(state.MoveDirectory, move.To);
    journal.Messages.Moves.push_back(std::move(move));
  }
};

struct MessageDirectoryRecord : DirectoryInList<MessageDirectoryRecord> {
  static constexpr const char* kKind = "msgdir";
  static auto& List(auto& journal) { return journal.Messages.Directories; }
};

struct ShowRecord : HeldInList<ShowRecord> {
  static constexpr const char* kKind = "show";
  using Item = board::MessageShow;
  static auto& List(auto& journal) { return journal.Messages.Shows; }
  static void Fields(auto& field, auto& show) {
    field("before", show.Before);
    field("conference", show.Conference);
    field("stage", show.Stage);
  }
};

struct LogRecord : HeldOnce<LogRecord> {
  static constexpr const char* kKind = "log";
  using Item = actionlog::LogState;
  static auto& Place(auto& journal) { return journal.Log; }
  static void Fields(auto& field, auto& log) { LogFields(field, log); }
};

struct DropRecord : DirectoryInList<DropRecord> {
  static constexpr const char* kKind = "drop";
  static auto& List(auto& journal) { return journal.DropDirectories; }
};

struct KeepRecord : DirectoryInList<KeepRecord> {
  static constexpr const char* kKind = "keep";
  static auto& List(auto& journal) { return journal.KeepDirectories; }
};

struct DropEntryRecord {
  static constexpr const char* kKind = "dropentry";
  struct Item {
    std::string Directory, Name;
    KeptEntry Entry;
  };
  static void Fields(auto& field, auto& drop) {
    field("directory", drop.Directory);
    field("name", drop.Name);
    field("check", drop.Entry.Rule);
    IdentityFields(field, drop.Entry.Identity);
    field("regular", drop.Entry.Identity.Regular);
  }
  static void Each(const RunJournal& journal, std::string& out) {
    // The two levels become one line for each name, with the directory repeated on it. A directory
    // without names gives no line and is absent after reading.
    for (const auto& [directory, names] : journal.DropEntries)
      for (const auto& [name, entry] : names) Write<DropEntryRecord>(out, {directory, name, entry});
  }
  static void Add(RunJournal& journal, Item& drop, ReadState&) {
    // Makes the directory's level when it is new; a repeated directory and name take the last
    // entry.
    journal.DropEntries[drop.Directory][drop.Name] = drop.Entry;
  }
};

struct UndoKeptRecord : HeldOnce<UndoKeptRecord> {
  static constexpr const char* kKind = "undokept";
  using Item = bool;
  static auto& Place(auto& journal) { return journal.UndoKept; }
  static void Fields(auto& field, auto& kept) { field("kept", kept); }
};

// The board as the run resolved it; a journal of version 1 has none.
struct BoardRecord : HeldOnce<BoardRecord> {
  static constexpr const char* kKind = "board";
  using Item = std::string;
  static auto& Place(auto& journal) { return journal.BoardDirectory; }
  static void Fields(auto& field, auto& directory) { field("directory", directory); }
  // Hides the Each of HeldOnce, and KindOf picks up this one by its name. An empty directory gives
  // no line, so a journal that named no board still names none when it is read and written again.
  static void Each(const RunJournal& journal, std::string& out) {
    if (!journal.BoardDirectory.empty()) HeldOnce::Each(journal, out);
  }
};

struct LogPathRecord : HeldOnce<LogPathRecord> {
  static constexpr const char* kKind = "logpath";
  using Item = std::string;
  static auto& Place(auto& journal) { return journal.LogPath; }
  static void Fields(auto& field, auto& path) { field("path", path); }
  // As with the board, an empty path means none and gives no line.
  static void Each(const RunJournal& journal, std::string& out) {
    if (!journal.LogPath.empty()) HeldOnce::Each(journal, out);
  }
};

// The end of what the run began with; progress follows.
struct BeginRecord {
  static constexpr const char* kKind = "begin";
  struct Item {};
  static void Fields(auto&, auto&) {}
  // Written whatever the journal holds, since ParseJournal refuses a text without it.
  static void Each(const RunJournal&, std::string& out) { Write<BeginRecord>(out, {}); }
  static void Add(RunJournal&, Item&, ReadState& state) { state.Begun = true; }
};

struct LeftRecord {
  static constexpr const char* kKind = "left";
  struct Item {
    std::string Path;
    dos::Identity Identity;
  };
  static void Fields(auto& field, auto& left) {
    field("path", left.Path);
    IdentityFields(field, left.Identity);
    field("regular", left.Identity.Regular);
  }
  static void Each(const RunJournal& journal, std::string& out) {
    for (const auto& [path, identity] : journal.Left) Write<LeftRecord>(out, {path, identity});
  }
  // Keyed by path, so a later line for the same path replaces the identity.
  static void Add(RunJournal& journal, Item& left, ReadState&) { journal.Left[left.Path] = left.Identity; }
};

struct DoneRecord {
  static constexpr const char* kKind = "done";
  using Item = std::string;
  static void Fields(auto& field, auto& unit) { field("unit", unit); }
  static void Each(const RunJournal& journal, std::string& out) {
    for (const std::string& unit : journal.Done) Write<DoneRecord>(out, unit);
  }
  static void Add(RunJournal& journal, Item& unit, ReadState&) { journal.Done.insert(std::move(unit)); }
};

struct CompleteRecord : Mark<CompleteRecord> {
  static constexpr const char* kKind = "complete";
  static auto& Place(auto& journal) { return journal.Complete; }
};

struct UndoRecord : Mark<UndoRecord> {
  static constexpr const char* kKind = "undo";
  static auto& Place(auto& journal) { return journal.Undoing; }
};

struct UndoLogRecord {
  static constexpr const char* kKind = "undolog";
  using Item = actionlog::LogState;
  static void Fields(auto& field, auto& log) { LogFields(field, log); }
  static void Each(const RunJournal& journal, std::string& out) {
    // No line means that UndoLog has no value, which is not the same as a log state of zeros.
    if (journal.UndoLog) Write<UndoLogRecord>(out, *journal.UndoLog);
  }
  static void Add(RunJournal& journal, Item& log, ReadState&) { journal.UndoLog = std::move(log); }
};

struct ReinodeRecord {
  static constexpr const char* kKind = "reinode";
  using Item = std::pair<uint64_t, uint64_t>;
  static void Fields(auto& field, auto& inodes) {
    field("before", inodes.first);
    field("now", inodes.second);
  }
  static void Each(const RunJournal& journal, std::string& out) {
    for (const auto& inodes : journal.Reinode) Write<ReinodeRecord>(out, inodes);
  }
  // Keyed by the inode before; a later line for the same one replaces the inode it has now.
  static void Add(RunJournal& journal, Item& inodes, ReadState&) { journal.Reinode[inodes.first] = inodes.second; }
};

// Add is reached only when the whole line was read well, so a damaged line puts nothing in the
// journal. The item starts out with zeros or defaults and is dropped on failure.
template <class Record>
bool Read(FieldReader& fields, RunJournal& journal, ReadState& state) {
  typename Record::Item item{};
  Record::Fields(fields, item);
  if (!fields.Whole()) return false;
  Record::Add(journal, item, state);
  return true;
}

// Hides the record types behind plain function pointers, so that JournalText and ParseJournal can
// go through all kinds in one loop.
struct RecordKind {
  std::string_view Kind;
  void (*Write)(const RunJournal& journal, std::string& out);
  bool (*Read)(FieldReader& fields, RunJournal& journal, ReadState& state);
};

template <class Record>
constexpr RecordKind KindOf() {
  // &Record::Each finds the record's own Each first and otherwise the one it inherits, so a new
  // record needs only these names and an entry in kRecords.
  return {Record::kKind, &Record::Each, &Read<Record>};
}

// Every kind of line, in the order the journal is written.
constexpr RecordKind kRecords[] = {
    KindOf<DateRecord>(),          KindOf<DriveRecord>(),     KindOf<SettingsRecord>(),
    KindOf<InitialRecord>(),       KindOf<ConfRecord>(),      KindOf<FileRecord>(),
    KindOf<MoveDirectoryRecord>(), KindOf<MoveRecord>(),      KindOf<MessageDirectoryRecord>(),
    KindOf<ShowRecord>(),          KindOf<LogRecord>(),       KindOf<DropRecord>(),
    KindOf<KeepRecord>(),          KindOf<DropEntryRecord>(), KindOf<UndoKeptRecord>(),
    KindOf<BoardRecord>(),         KindOf<LogPathRecord>(),   KindOf<BeginRecord>(),
    KindOf<LeftRecord>(),          KindOf<DoneRecord>(),      KindOf<CompleteRecord>(),
    KindOf<UndoRecord>(),          KindOf<UndoLogRecord>(),   KindOf<ReinodeRecord>(),
};

// The pointer leads into kRecords and stays valid throughout; null means an unknown kind, which
// ParseJournal treats as damage.
const RecordKind* FindKind(std::string_view kind) {
  for (const RecordKind& record : kRecords)
    if (record.Kind == kind) return &record;
  return nullptr;
}

// The words are views into the line, so the text it comes from must outlive them. Several blanks
// in a row count as one.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

std::string UndoLogLine(const actionlog::LogState& log) { return LineOf<UndoLogRecord>(log); }

// Several lines in one string, with line ends between them but none after the last, just as the
// single lines from LineOf have none.
std::string LeftLines(const std::map<std::string, dos::Identity>& left) {
  std::string lines;
  for (const auto& [hostPath, identity] : left) Write<LeftRecord>(lines, {hostPath, identity});
  // An empty map gives an empty string, on which pop_back would be undefined.
  if (!lines.empty()) lines.pop_back();
  return lines;
}

std::string ReinodeLine(uint64_t before, uint64_t now) { return LineOf<ReinodeRecord>({before, now}); }

std::string DoneLine(const std::string& unit) { return LineOf<DoneRecord>(unit); }

std::string UndoKeptLine(bool kept) { return LineOf<UndoKeptRecord>(kept); }

std::string JournalText(const RunJournal& journal) {
  std::string text = std::string(kHeader) + "\n";
  for (const RecordKind& record : kRecords) record.Write(journal, text);
  return text;
}

// Returns nothing for an unknown header, a damaged line or a missing begin line; a journal read in
// part is not handed out. The result holds its own copies, so text may go afterwards.
std::optional<RunJournal> ParseJournal(const std::string& text) {
  const std::size_t headerEnd = text.find('\n');
  if (headerEnd == std::string::npos) return std::nullopt;
  const std::string_view header = std::string_view(text).substr(0, headerEnd);
  const bool positional =
      std::find(std::begin(kPositionalHeaders), std::end(kPositionalHeaders), header) != std::end(kPositionalHeaders);
  if (header != kHeader && !positional) return std::nullopt;
  RunJournal journal;
  ReadState state;
  for (std::size_t start = headerEnd + 1; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // A last line without its line end was cut short: it never happened.
    if (end == std::string::npos) break;
    std::vector<std::string_view> words = Words(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // A blank line has no words and is refused like an unknown kind.
    const RecordKind* record = words.empty() ? nullptr : FindKind(words.front());
    if (record == nullptr) return std::nullopt;
    FieldReader fields;
    fields.Positional = positional;
    fields.PlainText = positional && record->Kind == DoneRecord::kKind;
    // The kind is left out, so that place 0 is the record's first field.
    fields.Words.assign(words.begin() + 1, words.end());
    fields.Taken.assign(fields.Words.size(), false);
    if (!record->Read(fields, journal, state)) return std::nullopt;
  }
  // Without its begin line the list of what the run began with was cut short and may lack files or
  // moves, so nothing can be based on it.
  if (!state.Begun) return std::nullopt;
  return journal;
}

}  // namespace shell
