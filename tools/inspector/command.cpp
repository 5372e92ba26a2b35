// The inspect_board command line.
#include <charconv>
#include <exception>
#include <string>
#include <string_view>

#include "dos/run_time_error.h"
#include "inspector/inspector.h"
#include "version.h"

namespace inspector {

namespace {

// What the command says when the board cannot be read: the board's own
// fault in FatalError's words, any other end by its kind.
class UnreadableBoard final : public dos::ErrorReport {
 public:
  // Called back by the caught error through Report. All four overrides write the same Text, so a
  // later callback replaces what an earlier one left there.
  void RunTimeNotice(const dos::RunTimeError& error) override {
    Text = "the board cannot be read (run-time error " + std::to_string(error.Code) + ")";
  }
  void FatalError(std::string_view message, const dos::OpenFailure&) override { Text = message; }
  void Ended(const dos::ProgramEnd& end) override { Text = "the board cannot be read (" + dos::Describe(end) + ")"; }
  void FileUnreadable(const std::string& hostPath, int) override { Text = "Cannot read " + hostPath; }

  std::string Text;
};

}  // namespace

// The exit statuses listed at the end have to stay in step with the values RunInspector returns,
// and the default of 20 with the initial value of ReportOptions.
static const char kHelp[] =
    "Usage: inspect_board [--users N] BOARD\n"
    "       inspect_board [--users N] --diff BEFORE AFTER\n"
    "       inspect_board [--users N] --diff-backups BOARD\n"
    "\n"
    "Shows what Dorvane sees on a WildCat! board, to check the board, or a run\n"
    "of Dorvane on it, before trusting it. BOARD is the directory that holds\n"
    "DORVANE.CFG, or that DORVANE.CFG itself; the DRIVE lines in it map the\n"
    "board's DOS paths, and relative paths are taken from the current\n"
    "directory, as Dorvane takes them.\n"
    "\n"
    "  BOARD                 the conferences (number, name, active in MAKEWILD.DAT\n"
    "                        and NODEINFO.DAT, message-base files present), the\n"
    "                        conferences each security level allows, each user's\n"
    "                        conference field and maps, the conference numbers that\n"
    "                        the mail program files name, the .DVN backups, and\n"
    "                        notes on what Dorvane would refuse, drop or reset\n"
    "  --diff BEFORE AFTER   what differs from board BEFORE to board AFTER (for\n"
    "                        example a copy taken before a run, and the board)\n"
    "  --diff-backups BOARD  what differs between the .DVN backups beside the\n"
    "                        board's files and the files as they are now\n"
    "                        (CONFDESC, ALLUSERS, AREAS.BBS and the AREASFILE\n"
    "                        list's files, WM.CFG, GOMAIL.DAT, TNET.CFG and the\n"
    "                        TNETFILE list's files, TOMCAT.CFG)\n"
    "  --users N             list at most N users one by one (default 20); all\n"
    "                        users are still counted and checked\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "A diff follows each conference by its definition, so a renumbered\n"
    "conference is the same conference under a new number; every change that\n"
    "does not follow the conferences to their new numbers is marked \"!\".\n"
    "\n"
    "The inspector only reads: it never writes, renames or deletes anything.\n"
    "Exit status: 0 done, 1 the board cannot be read, 2 usage error.\n";

// Returns the usage exit status itself, so a caller can report and leave in one return statement.
static int UsageError(std::string& err, const std::string& message) {
  err += "inspect_board: " + message + "\nTry 'inspect_board --help'.\n";
  return 2;
}

// Accepts a plain decimal number that fills the whole text. The end check refuses "20x", and
// from_chars itself refuses a sign, leading blanks and a value too large for size_t. Since "20x"
// has already stored 20 when it is refused, the value may be used only after a true result.
static bool ParseCount(const std::string& text, std::size_t& value) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Appends to out and err without clearing them. Arguments are handled from left to right and the
// first one that ends the run decides: "--help --bogus" prints the help and returns 0, while
// "--bogus --help" is a usage error.
int RunInspector(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  enum class Mode { kReport, kDiff, kDiffBackups } mode = Mode::kReport;
  bool modeGiven = false;
  ReportOptions options;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      out += kHelp;
      return 0;
    }
    if (argument == "--version" || argument == "-V") {
      out += "inspect_board (Dorvane " DORVANE_VERSION ")\n";
      return 0;
    }
    if (argument == "--users" || argument.starts_with("--users=")) {
      std::string value;
      if (argument == "--users") {
        if (i + 1 >= arguments.size()) return UsageError(err, "--users needs a number");
        // Steps over the value as well, so the loop does not take the number for a board path.
        value = arguments[++i];
      } else {
        // Skips the 8 characters of "--users=". Nothing after the equals sign leaves an empty
        // value, which ParseCount refuses.
        value = argument.substr(8);
      }
      if (!ParseCount(value, options.Users)) return UsageError(err, "--users needs a number, not '" + value + "'");
    } else if (argument == "--diff" || argument == "--diff-backups") {
      // Giving the same mode twice is refused too, not only a mix of the two.
      if (modeGiven) return UsageError(err, "give --diff or --diff-backups once");
      modeGiven = true;
      mode = argument == "--diff" ? Mode::kDiff : Mode::kDiffBackups;
    } else if (argument.starts_with("-") && argument != "-") {
      return UsageError(err, "unknown option '" + argument + "'");
    } else {
      paths.push_back(argument);
    }
  }
  // Counted only after the whole line is read, so options may stand after the paths: "A B --diff"
  // works like "--diff A B".
  std::size_t wanted = mode == Mode::kDiff ? 2 : 1;
  if (paths.size() != wanted)
    return UsageError(
        err, mode == Mode::kDiff ? "--diff needs two boards" : "give one board (its directory or its DORVANE.CFG)");
  // Each call builds its complete text before anything is appended, so a board that fails half-way
  // leaves out without a partial report.
  try {
    switch (mode) {
      case Mode::kReport: out += InspectBoard(paths[0], options); break;
      case Mode::kDiff: out += DiffBoards(paths[0], paths[1], options); break;
      case Mode::kDiffBackups: out += DiffBackups(paths[0], options); break;
    }
  } catch (const dos::Error& error) {
    // The error describes itself by calling one of the overrides of UnreadableBoard, which is how
    // each kind of failure gets its own wording here.
    UnreadableBoard report;
    error.Report(report);
    err += "inspect_board: " + report.Text + "\n";
    return 1;
  } catch (const std::exception& error) {
    err += "inspect_board: the board cannot be read: " + std::string(error.what()) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace inspector
