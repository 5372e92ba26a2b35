#include "shell/board_in_use.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "dos/file_stamp.h"
#include "dos/host/board_lock.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "screen/keys.h"
#include "screen/windows.h"

namespace shell {

namespace {

constexpr std::size_t kHoldersShown = 5;
constexpr int kNoticeLeft = 5;
constexpr int kNoticeRight = 76;
constexpr std::size_t kNoticeText = kNoticeRight - kNoticeLeft - 3;

struct NoticeLine {
  std::string Text;
  bool Centred = true;
};

// An error window as tall as its lines, centred on the screen, closed by a
// key, which it gives (none when the window cannot be shown). The last line
// stands in the key prompt's attribute.
int ShowNotice(screen::Screen& screen, const std::vector<NoticeLine>& lines) {
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = (screen::kRows - height) / 2 + 1;
  const screen::Box box{kNoticeLeft, top, kNoticeRight, top + height - 1};
  screen::Window* window = screen::StatusWindow(screen, box, screen::kErrorStyle, screen::kErrorHeader);
  if (window == nullptr) return screen::kKeyNone;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = static_cast<int>(i) + 2;
    const uint8_t attr = i + 1 == lines.size() ? screen::kErrorBright : screen::kErrorText;
    const std::string text = lines[i].Text.substr(0, kNoticeText);
    if (lines[i].Centred) {
      screen::WriteCentred(screen, text, row, attr);
    } else {
      screen::SetTextAttr(screen, attr);
      screen::GotoXY(screen, 3, row);
      screen::WriteText(screen, text);
    }
  }
  const int key = screen::ReadKey(screen);
  screen::CloseStatusWindow(screen, window);
  return key;
}

// The same window with a Yes/No question on its last line; the answer.
bool AskInWindow(RunState& state, const std::vector<std::string>& lines, std::string_view question,
                 char defaultAnswer) {
  screen::Screen& screen = state.Screen;
  const int height = static_cast<int>(lines.size()) + 5;
  const int top = (screen::kRows - height) / 2 + 1;
  const screen::Box box{kNoticeLeft, top, kNoticeRight, top + height - 1};
  screen::Window* window = screen::StatusWindow(screen, box, screen::kErrorStyle, screen::kErrorHeader);
  // No window to ask in: nothing is reloaded, and the run leaves.
  if (window == nullptr) return false;
  for (std::size_t i = 0; i < lines.size(); ++i)
    screen::WriteCentred(screen, lines[i].substr(0, kNoticeText), static_cast<int>(i) + 2, screen::kErrorText);
  const int column = (kNoticeRight - kNoticeLeft - 1 - static_cast<int>(question.size()) - 4) / 2 + 1;
  const bool yes = screen::AskYesNo(screen, question, static_cast<int>(lines.size()) + 3, column, screen::kErrorBright,
                                    defaultAnswer);
  screen::HideCursor(screen);
  screen::CloseStatusWindow(screen, window);
  return yes;
}

const NoticeLine kPressAnyKey{std::string(screen::kPressAnyKeyToContinue)};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// A long file name keeps its end, where the file's own name stands.
std::string Shortened(const std::string& name, std::size_t width) {
  if (name.size() <= width) return name;
  return "..." + name.substr(name.size() - (width - 3));
}

std::string ProcessCount(std::size_t count) { return dos::Decimal(count) + (count == 1 ? " process" : " processes"); }

// What the in-use window tells the sysop to do: before the editor, start
// again later; at F10, stop the programs and go back to the editor.
enum class InUseAdvice { kStartAgain, kStopThem };

// The window's key.
int ShowInUse(screen::Screen& screen, const std::vector<std::string>& places, const dos::HolderScan& scan,
              InUseAdvice advice) {
  std::vector<NoticeLine> lines = {{"The board is in use: other programs hold its files open."}, {""}};
  const std::size_t shown = std::min(scan.Holders.size(), kHoldersShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const dos::FileHolder& holder = scan.Holders[i];
    const std::string program = Padded(holder.Program.substr(0, 15), 16);
    const std::string pid = Padded(dos::Decimal(static_cast<uint64_t>(holder.Pid)), 8);
    lines.push_back({program + pid + Shortened(BoardFileName(places, holder), kNoticeText - 24), false});
  }
  if (scan.Holders.size() > shown)
    lines.push_back({"and " + dos::Decimal(scan.Holders.size() - shown) + " more", false});
  if (scan.Unreadable > 0) {
    lines.push_back({""});
    lines.push_back({ProcessCount(scan.Unreadable) + " of other users could not be checked."});
  }
  lines.push_back({""});
  if (advice == InUseAdvice::kStartAgain) {
    lines.push_back({"Take the board down first, then start Dorvane again."});
    lines.push_back({""});
    lines.push_back(kPressAnyKey);
  } else {
    lines.push_back({"Stop them, then press a key: the edits are kept."});
    lines.push_back({""});
    lines.push_back({"Press any key to go back to the editor, Esc to leave.."});
  }
  return ShowNotice(screen, lines);
}

// The last words of a board that is in use: each holder with its host file.
std::vector<std::string> InUseWords(const dos::HolderScan& scan) {
  std::vector<std::string> words = {"Nothing was written: the board is in use. Programs holding its files open:"};
  for (const dos::FileHolder& holder : scan.Holders)
    words.push_back("  " + holder.Program + " (process " + dos::Decimal(static_cast<uint64_t>(holder.Pid)) +
                    "): " + holder.HostPath);
  if (scan.Unreadable > 0) words.push_back("  and " + ProcessCount(scan.Unreadable) + " of other users not checked");
  return words;
}

// The board's other users, found by a scan of its places.
struct BoardUse {
  std::vector<std::string> Places;
  dos::HolderScan Scan;
};

BoardUse FindBoardUse(RunState& state) {
  std::vector<std::string> msgPaths;
  for (const conferences::ConfNode& node : state.Board.ConfList) msgPaths.push_back(node.MsgPath.Str());
  BoardUse use;
  use.Places = BoardPlaces(state.Dos, state.Settings, conferences::UserDir(state.Board.MakeWildRecord),
                           conferences::NodeDir(state.Board.MakeWildRecord), msgPaths);
  use.Scan = ScanBoardPlaces(state.Dos, use.Places);
  return use;
}

void Stamp(RunState& state, const std::string& name) {
  state.LoadedFiles.push_back({name, dos::StampOf(state.Dos, name)});
}

void AddListed(dos::Dos& dos, const std::string& listFile, std::vector<std::string>& places) {
  places.push_back(listFile);
  // The configuration checks have read it; failing now is the run-time
  // error those checks give.
  dos::OpenResult file = dos::OpenForReading(dos, listFile);
  if (!file) dos::RaiseOpenFailure(listFile, file.Failure);
  dos::TextReader reader = dos::MakeTextReader(*file);
  std::string line;
  while (dos::ReadLine(reader, line)) {
    const std::string_view entry = dos::Trim(line);
    if (!entry.empty() && entry.front() != ';') places.push_back(dos::UpperText(entry));
  }
  dos::Close(*file);
}

}  // namespace

std::vector<std::string> BoardPlaces(dos::Dos& dos, const config::Settings& settings, const std::string& userDir,
                                     const std::string& nodeDir, const std::vector<std::string>& msgPaths) {
  std::vector<std::string> places;
  // A directory named by an empty path is the current directory, wherever
  // Dorvane was started: only the board's own files there count, or every
  // file held open below the sysop's home would refuse the board.
  const auto directory = [&places](const std::string& path, const std::vector<std::string>& files) {
    if (!path.empty()) {
      places.push_back(path);
      return;
    }
    places.insert(places.end(), files.begin(), files.end());
  };
  directory(settings.WildcatDir, {"CONFDESC.DAT", "MAKEWILD.DAT"});
  directory(userDir, {"ALLUSERS.DAT"});
  directory(nodeDir, {"NODEINFO.DAT"});
  for (std::size_t number = 0; number < msgPaths.size(); ++number) {
    const std::string& msgPath = msgPaths[number];
    const std::string n = dos::PadLeft(dos::Decimal(number), 3, '0');
    directory(std::string(dos::DirectoryPart(msgPath)),
              {msgPath + "MSG" + n + ".DAT", msgPath + "MSG" + n + ".DIA", msgPath + "MSG" + n + ".IX",
               msgPath + "MSG" + n + ".CRC", msgPath + "origin." + n});
  }
  if (settings.WILDMAIL || settings.WILDMAIL3) directory(settings.MailerDir, {});
  if (settings.GOMAIL) directory(settings.GoMailDir, {});
  if (settings.AREASFILE) AddListed(dos, settings.AreasFileList, places);
  if (settings.TNETFILE) AddListed(dos, settings.TnetFileList, places);
  // Each place once, in the order first named.
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (std::string& place : places) {
    if (!place.empty() && seen.insert(dos::UpperText(place)).second) unique.push_back(std::move(place));
  }
  return unique;
}

std::string BoardFileName(const std::vector<std::string>& places, const dos::FileHolder& holder) {
  if (holder.Place >= places.size()) return holder.HostPath;
  std::string name = places[holder.Place];
  if (holder.Below.empty()) return name;
  if (!name.empty() && name.back() != '\\' && name.back() != '/' && name.back() != ':') name += '\\';
  std::string below = dos::UpperText(holder.Below);
  std::replace(below.begin(), below.end(), '/', '\\');
  return name + below;
}

dos::HolderScan ScanBoardPlaces(const dos::Dos& dos, const std::vector<std::string>& places) {
  std::vector<std::string> hostPaths;
  for (const std::string& place : places) hostPaths.push_back(dos::ResolvePath(dos, place));
  return dos.HolderScan ? dos.HolderScan(hostPaths) : dos::FindFileHolders(hostPaths);
}

void ShowRefusal(screen::Screen& screen, const std::vector<std::string>& lines) {
  std::vector<NoticeLine> notice;
  // A long path keeps its end, where the file's own name stands.
  for (const std::string& line : lines) notice.push_back({Shortened(line, kNoticeText)});
  notice.push_back({""});
  notice.push_back(kPressAnyKey);
  ShowNotice(screen, notice);
}

bool TakeBoardLock(RunState& state) {
  // Taken already in this run: a second flock through another descriptor
  // would find this process's own lock in the way.
  if (state.BoardLock.Held()) return true;
  dos::LockAttempt attempt = dos::TryLockBoard(dos::ResolvePath(state.Dos, state.Settings.WildcatDir));
  // A directory that cannot be locked (a file system without flock): the
  // run goes on unguarded, as it would without this check.
  if (attempt.Result != dos::LockResult::kHeld) {
    state.BoardLock = std::move(attempt.Lock);
    return true;
  }
  const std::string who = attempt.Holder > 0
                              ? "Another Dorvane (process " + dos::Decimal(static_cast<uint64_t>(attempt.Holder)) + ")"
                              : std::string("Another Dorvane");
  ShowNotice(state.Screen,
             {{who}, {"is working on this board."}, {"Try again when it has finished."}, {""}, kPressAnyKey});
  state.EndingWords = {"Nothing was written: " + who + " is working on this board:",
                       "  " + dos::AbsoluteHostPath(dos::ResolvePath(state.Dos, state.Settings.WildcatDir))};
  return false;
}

bool TakeBoard(RunState& state) {
  if (!TakeBoardLock(state)) return false;
  state.LoadedFiles.clear();
  Stamp(state, state.Settings.WildcatDir + "CONFDESC.DAT");
  Stamp(state, state.Settings.WildcatDir + "MAKEWILD.DAT");
  return true;
}

bool CheckBoardFree(RunState& state) {
  const BoardUse use = FindBoardUse(state);
  if (!use.Scan.Holders.empty()) {
    ShowInUse(state.Screen, use.Places, use.Scan, InUseAdvice::kStartAgain);
    state.EndingWords = InUseWords(use.Scan);
    return false;
  }
  Stamp(state, conferences::UserDir(state.Board.MakeWildRecord) + "ALLUSERS.DAT");
  return true;
}

BoardCheck CheckBoardBeforeProcessing(RunState& state) {
  const BoardUse use = FindBoardUse(state);
  if (!use.Scan.Holders.empty()) {
    // Esc, a hang-up, or a window that cannot be shown (nothing to answer
    // in) leave; any other key goes back to the editor.
    const int key = ShowInUse(state.Screen, use.Places, use.Scan, InUseAdvice::kStopThem);
    if (key != screen::kKeyEsc && key != screen::kKeyHangup && key != screen::kKeyNone)
      return BoardCheck::kBackToEditor;
    state.EndingWords = InUseWords(use.Scan);
    return BoardCheck::kLeave;
  }
  std::vector<std::string> changed;
  for (const auto& [name, stamp] : state.LoadedFiles) {
    if (dos::StampOf(state.Dos, name) != stamp) changed.push_back(name);
  }
  if (changed.empty()) return BoardCheck::kFree;
  std::vector<std::string> lines = {"The board changed while it was being edited:"};
  for (const std::string& name : changed) lines.push_back(dos::UpperText(name));
  lines.push_back("Nothing has been written. Reloading it loses");
  lines.push_back("the edits; No leaves Dorvane.");
  if (AskInWindow(state, lines, "Reload the board (Y/N)", 'N')) return BoardCheck::kReload;
  state.EndingWords = {"Nothing was written: the board changed while it was being edited:"};
  for (const std::string& name : changed)
    state.EndingWords.push_back("  " + dos::UpperText(name) + ": " +
                                dos::AbsoluteHostPath(dos::ResolvePath(state.Dos, name)));
  return BoardCheck::kLeave;
}

}  // namespace shell
