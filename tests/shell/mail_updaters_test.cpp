/*
 * Runs the steps that renumber conferences in the mail programs' files and checks the bytes they
 * leave on disk. The tests share a fixture whose temporary directory stands in for drive C: and
 * whose conference list fixes the new numbers. A typical test writes input files, sets the
 * Settings flags that select the work, carries out a step by its name, and then compares the
 * rewritten file, its backup and the directory listing. The failure tests expect a fatal message
 * or a run-time code instead, and check what was left untouched.
 */
#include "mailers/updaters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "dos/run_time_error.h"
#include "headless_screen/headless.h"
#include "support/conf_list.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/run_state_fixture.h"
#include "support/steps.h"
#include "support/temp_dir.h"

namespace {

using support::ReadFile;
using support::WriteFile;
namespace fs = std::filesystem;

// Every line gets a line end, the last one included, so an empty string in the list stands for one
// blank line.
std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// New numbers: 9->0 0->1 1->2 8->3 (7 deleted) 2->4 3->5 4->6 6->7 10->8
// 11->9 12->10 13->11 5->12 14->13 (15 cleared) 16->15 17->16.
const char* const kOrder = "9 0 1 8 7d 2 3 4 6 10 11 12 13 5 14 15c 16 17";

// A board whose drive C: is a fresh directory: MAIL\ for the mail programs,
// WC\ for the board; the conferences in kOrder.
struct MailFixture : ::testing::Test, support::HeadlessRun {
  support::TempDir dir;

  MailFixture() {
    state.Dos.Drives['C'] = dir.path;
    fs::create_directories(dir / "MAIL");
    fs::create_directories(dir / "WC");
    // The directories end in a backslash because file names are joined directly to them, as in
    // C:\MAIL\AREAS.BBS. Both mail directories are the same here; a test that must tell them apart
    // changes one.
    state.Settings.MailerDir = "C:\\MAIL\\";
    state.Settings.GoMailDir = "C:\\MAIL\\";
    state.Settings.WildcatDir = "C:\\WC\\";
    state.Board.ConfList = support::MakeList(kOrder);
  }

  // Gives the host path and keeps the spelling of name, which matters because the host may
  // distinguish case where DOS names do not.
  std::string Mail(const std::string& name) { return dir / ("MAIL/" + name); }
  std::string Board(const std::string& name) { return dir / ("WC/" + name); }
};

// Mixes the cases a line reader must handle: CRLF, a lone LF, a lone CR, and the 0x1A character
// that ends the text, so the line for 9 after it must not appear in the output. The literal is
// split after \x1a because the following 9 would otherwise be read as part of the hex escape.
const std::string kAreasInput =
    Crlf({"5 First Line Is Kept", "; comment", "", "   ", "5 FIDO_FIVE 1:100/1", "06,FIDO_SIX",
          "P C:\\PASS\\ PASS 1:1/1", "7 DELETED 1:1/1", "  9\tGENERAL\t1:1/1  ", "AREA_TAG 1:1/1", "15 CLEARED",
          "99 UNKNOWN", "1234 FOUR"}) +
    "8 EIGHT\n005 FIVE_AGAIN\rp lower pass\x1a"
    "9 AFTER_END_OF_TEXT\r\n";

TEST_F(MailFixture, AreasBbsRenumberedInFileOrderWithBackup) {
  WriteFile(Mail("AREAS.BBS"), kAreasInput);
  state.Settings.AREAS = true;
  // This flag alone needs no WM.CFG, so AREAS.BBS can be tested by itself.
  state.Settings.WILDMAIL3 = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // The first line stays although it starts with 5. Lines for deleted 7, cleared 15 and the
  // unknown 99 and 1234 are dropped, and lines without a number stay in place. A leading zero in
  // the old number gives a new one of three digits: "06" becomes "007" and "005" becomes "012",
  // while "5" becomes "12". Outer blanks are trimmed, the separator after the number is kept, and
  // all line ends come out as CRLF.
  EXPECT_EQ(ReadFile(Mail("AREAS.BBS")), Crlf({"5 First Line Is Kept", "; comment", "", "", "12 FIDO_FIVE 1:100/1",
                                               "007,FIDO_SIX", "P C:\\PASS\\ PASS 1:1/1", "0\tGENERAL\t1:1/1",
                                               "AREA_TAG 1:1/1", "3 EIGHT", "012 FIVE_AGAIN", "p lower pass"}));
  EXPECT_EQ(ReadFile(Mail("areas.dvn")), kAreasInput);
  // The exact listing also proves that no temporary file is left behind.
  EXPECT_EQ(support::Listing(dir / "MAIL"), "AREAS.BBS areas.dvn");
  EXPECT_TRUE(state.Screen.Stack.empty());
}

TEST_F(MailFixture, AreasBbsSortedRenumberedLinesLastEqualKeysInFileOrder) {
  WriteFile(Mail("AREAS.BBS"), kAreasInput);
  state.Settings.AREAS = true;
  state.Settings.SORT = true;
  state.Settings.WILDMAIL = true;
  // WILDMAIL makes the same step open WM.CFG as well, and a missing one would be fatal.
  WriteFile(Mail("WM.CFG"), "");
  // Measured before the step so that memory still held afterwards shows up as a difference.
  const std::size_t free = state.Pool.Free();
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // The sort key is the new number as a value, not as text: 0, 3, 007, 12, 012. The last two are
  // equal and keep their file order. Lines without a number come first, also in file order, and
  // the first line is not sorted at all.
  EXPECT_EQ(ReadFile(Mail("AREAS.BBS")), Crlf({"5 First Line Is Kept", "; comment", "", "", "P C:\\PASS\\ PASS 1:1/1",
                                               "AREA_TAG 1:1/1", "p lower pass", "0\tGENERAL\t1:1/1", "3 EIGHT",
                                               "007,FIDO_SIX", "12 FIDO_FIVE 1:100/1", "012 FIVE_AGAIN"}));
  // The sorted lines' pool and the window are given back.
  EXPECT_EQ(state.Pool.Free(), free);
}

TEST_F(MailFixture, AreaDirectoryIsGoMailDirWithoutWildMail) {
  fs::create_directories(dir / "GOMAIL");
  // Now differs from MailerDir. With neither WildMail flag set, AREAS.BBS must be found here.
  state.Settings.GoMailDir = "C:\\GOMAIL\\";
  WriteFile(dir / "GOMAIL/areas.bbs", Crlf({"first", "5 A"}));
  state.Settings.AREAS = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // The replaced file keeps its spelling on disk.
  EXPECT_EQ(support::Listing(dir / "GOMAIL"), "areas.bbs areas.dvn");
  EXPECT_EQ(ReadFile(dir / "GOMAIL/areas.bbs"), Crlf({"first", "12 A"}));
}

TEST_F(MailFixture, AreasFileListEndsAtBlankEntryEachFileSortedOnItsOwn) {
  const std::string first = Crlf({"ONE", "5 A", "8 B", "06 C"});
  const std::string second = Crlf({"TWO", "9 D", "7 E", "0 F"});
  const std::string skipped = Crlf({"SKIPPED", "5 A"});
  const std::string after = Crlf({"AFTER", "5 A"});
  WriteFile(Mail("ONE.BBS"), first);
  WriteFile(Mail("EchoArea"), second);
  WriteFile(Mail("SKIP.BBS"), skipped);
  WriteFile(Mail("AFTER.BBS"), after);
  // Entries are trimmed, matched without regard to case, and skipped when they start with a
  // semicolon. The line of blanks ends the list, so AFTER.BBS is never reached.
  WriteFile(Mail("AREAS.LST"), Crlf({"; the area files", "  C:\\MAIL\\ONE.BBS  ", ";C:\\MAIL\\SKIP.BBS",
                                     "c:\\mail\\echoarea", "   ", "C:\\MAIL\\AFTER.BBS"}));
  state.Settings.AREASFILE = true;
  state.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
  state.Settings.SORT = true;
  state.Settings.WILDMAIL3 = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // 8->3, 6->7 and 5->12 give the order 3, 007, 12. The second file starts again from its own
  // lines, so nothing from this one is mixed into it.
  EXPECT_EQ(ReadFile(Mail("ONE.BBS")), Crlf({"ONE", "3 B", "007 C", "12 A"}));
  EXPECT_EQ(ReadFile(Mail("ONE.DVN")), first);
  EXPECT_EQ(ReadFile(Mail("EchoArea")), Crlf({"TWO", "0 D", "1 F"}));
  // The backup takes its spelling from the list entry, not from the file on disk, and a name
  // without an extension simply gains one.
  EXPECT_EQ(ReadFile(Mail("echoarea.DVN")), second);
  EXPECT_EQ(ReadFile(Mail("SKIP.BBS")), skipped);
  EXPECT_EQ(ReadFile(Mail("AFTER.BBS")), after);
  EXPECT_EQ(support::Listing(dir / "MAIL"), "AFTER.BBS AREAS.LST EchoArea ONE.BBS ONE.DVN SKIP.BBS echoarea.DVN");
}

TEST_F(MailFixture, WmCfgNetmailLinesRenumberedOrCommentedOut) {
  const std::string input = Crlf({"  ; WildMail config  ", "SYSTEM Sample", "  NETMAIL 5   ; net area", "NETMAIL\t06",
                                  "NETMAIL 7", "; NETMAIL 5", "netmail 5", "ECHO NETMAIL", "NETMAIL AREA"});
  WriteFile(Mail("wm.cfg"), input);
  state.Settings.WILDMAIL = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // A renumbered line is rebuilt with two leading blanks and loses what followed the number, here
  // "; net area". Deleted 7 is commented out with its old number instead of being removed. The
  // keyword must be in capitals and come first, so "netmail 5" and "ECHO NETMAIL" stay, as does
  // "NETMAIL AREA", which has no number.
  EXPECT_EQ(ReadFile(Mail("wm.cfg")),
            Crlf({"; WildMail config", "SYSTEM Sample", "  NETMAIL 12", "  NETMAIL 007", "; NETMAIL 7", "; NETMAIL 5",
                  "netmail 5", "ECHO NETMAIL", "NETMAIL AREA"}));
  EXPECT_EQ(ReadFile(Mail("wm.dvn")), input);
  EXPECT_EQ(support::Listing(dir / "MAIL"), "wm.cfg wm.dvn");
}

// GOMAIL.DAT's layout stated apart from conferences/layouts.h: a wrong
// offset there shows in the updater's output.
std::string GoMailRecord(uint16_t conference, std::size_t trailing) {
  std::string bytes(5248 + trailing, '\0');
  // A pattern in which neighbouring bytes differ, so bytes that are shifted, lost or overwritten
  // show up in a comparison. Casting to char keeps the low eight bits.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  // The conference is stored low byte first: 300 is 0x012C and becomes 0x2C followed by 0x01.
  bytes[5049] = static_cast<char>(conference & 0xFF);
  bytes[5050] = static_cast<char>(conference >> 8);
  return bytes;
}

TEST_F(MailFixture, GoMailConfRenumberedOtherBytesCarriedOver) {
  struct Case {
    uint16_t old;
    uint16_t expected;
    // Bytes beyond the fixed record, which the updater must copy through unchanged.
    std::size_t trailing;
  };
  // 6 -> 7; 7 is deleted and 15 cleared: left as it was; 300 is unknown.
  const Case cases[] = {{6, 7, 0}, {5, 12, 33}, {7, 7, 0}, {15, 15, 5}, {300, 300, 0}};
  state.Settings.GOMAIL = true;
  for (const Case& c : cases) {
    const std::string input = GoMailRecord(c.old, c.trailing);
    WriteFile(Mail("GOMAIL.DAT"), input);
    // Clears the backup of the previous case, so the one checked below must come from this run. In
    // the first case there is nothing to remove, which is not an error.
    fs::remove(Mail("gomail.dvn"));
    support::CarryOutStepNamed(state, "UpdateMailerFiles");
    EXPECT_EQ(ReadFile(Mail("GOMAIL.DAT")), GoMailRecord(c.expected, c.trailing)) << c.old;
    EXPECT_EQ(ReadFile(Mail("gomail.dvn")), input) << c.old;
    // The backup is made even when the number did not change, as for 7, 15 and 300.
    EXPECT_EQ(support::Listing(dir / "MAIL"), "GOMAIL.DAT gomail.dvn");
  }
}

TEST_F(MailFixture, ShortGoMailDatIsTheReadErrorAndStaysInPlace) {
  const std::string input(100, 'x');
  WriteFile(Mail("GOMAIL.DAT"), input);
  state.Settings.GOMAIL = true;
  // A record cut short raises the DOS read error as a run-time error rather than a fatal message,
  // and the original must not have been replaced by then.
  EXPECT_EQ(support::RunTimeCodeOf([&] { support::CarryOutStepNamed(state, "UpdateMailerFiles"); }), dos::kReadError);
  EXPECT_EQ(ReadFile(Mail("GOMAIL.DAT")), input);
}

TEST_F(MailFixture, ReadOnlyGoMailDatIsFatalBeforeItsTemporaryFileIsMade) {
  const std::string input = GoMailRecord(5, 0);
  WriteFile(Mail("GOMAIL.DAT"), input);
  // The owner loses write permission too, so opening the file for update is refused although it
  // could be read.
  ASSERT_EQ(::chmod(Mail("GOMAIL.DAT").c_str(), 0444), 0);
  state.Settings.GOMAIL = true;
  EXPECT_EQ(support::FatalMessageOf([&] { support::CarryOutStepNamed(state, "UpdateMailerFiles"); }),
            "Error opening: C:\\MAIL\\GOMAIL.DAT");
  EXPECT_EQ(ReadFile(Mail("GOMAIL.DAT")), input);
  // Neither a temporary file nor a backup appears, so the refusal came before anything was
  // written.
  EXPECT_EQ(support::Listing(dir / "MAIL"), "GOMAIL.DAT");
}

TEST_F(MailFixture, AllSubStepsInOneWindow) {
  WriteFile(Mail("AREAS.BBS"), Crlf({"first", "5 A"}));
  WriteFile(Mail("WM.CFG"), Crlf({"NETMAIL 5"}));
  WriteFile(Mail("GOMAIL.DAT"), GoMailRecord(5, 0));
  // The three flags are handled within one call of the step, each with its own backup, and the
  // window is gone afterwards.
  state.Settings.AREAS = state.Settings.WILDMAIL = state.Settings.GOMAIL = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  EXPECT_EQ(ReadFile(Mail("AREAS.BBS")), Crlf({"first", "12 A"}));
  EXPECT_EQ(ReadFile(Mail("WM.CFG")), Crlf({"  NETMAIL 12"}));
  EXPECT_EQ(ReadFile(Mail("GOMAIL.DAT")), GoMailRecord(12, 0));
  EXPECT_EQ(support::Listing(dir / "MAIL"), "AREAS.BBS GOMAIL.DAT WM.CFG areas.dvn gomail.dvn wm.dvn");
  EXPECT_TRUE(state.Screen.Stack.empty());
}

TEST_F(MailFixture, MissingFilesAreFatalErrorsNamingThem) {
  // setUp switches on the flag under test, step is the shell step to run, and message is the
  // complete text expected, with the path in DOS form.
  struct Case {
    const char* name;
    std::function<void(shell::RunState&)> setUp;
    std::function<void(shell::RunState&)> step;
    const char* message;
  };
  const Case cases[] = {
      {"areas", [](shell::RunState& s) { s.Settings.AREAS = s.Settings.WILDMAIL3 = true; },
       support::StepNamed("UpdateMailerFiles"), "Error opening: C:\\MAIL\\AREAS.BBS"},
      {"area list",
       [](shell::RunState& s) {
         s.Settings.AREASFILE = true;
         s.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
       },
       support::StepNamed("UpdateMailerFiles"), "Error opening: C:\\MAIL\\AREAS.LST"},
      {"wm", [](shell::RunState& s) { s.Settings.WILDMAIL = true; }, support::StepNamed("UpdateMailerFiles"),
       "Error opening: C:\\MAIL\\WM.CFG"},
      {"gomail", [](shell::RunState& s) { s.Settings.GOMAIL = true; }, support::StepNamed("UpdateMailerFiles"),
       "Error opening: C:\\MAIL\\GOMAIL.DAT"},
      {"tnet", [](shell::RunState& s) { s.Settings.TNET = true; }, support::StepNamed("UpdateTnetFiles"),
       "Error opening: C:\\WC\\TNET.CFG"},
      {"tnet list",
       [](shell::RunState& s) {
         s.Settings.TNETFILE = true;
         s.Settings.TnetFileList = "C:\\WC\\TNET.LST";
       },
       support::StepNamed("UpdateTnetFiles"), "Error opening: C:\\WC\\TNET.LST"},
  };
  for (const Case& c : cases) {
    shell::RunState& s = state;
    // Drops the flags of the previous case, which would otherwise fail first and give the wrong
    // message. The directories are cleared with them and have to be set again.
    s.Settings = config::Settings{};
    s.Settings.MailerDir = s.Settings.GoMailDir = "C:\\MAIL\\";
    s.Settings.WildcatDir = "C:\\WC\\";
    c.setUp(s);
    EXPECT_EQ(support::FatalMessageOf([&] { c.step(s); }), c.message) << c.name;
    // The window stays for the notice shown over it.
    EXPECT_EQ(state.Screen.Stack.size(), 1u) << c.name;
    // Restores an empty window stack, so the count of one holds for the next case as well.
    support::CloseLeftWindows(state.Screen);
  }
}

TEST_F(MailFixture, ListedFileOrTemporaryThatCannotBeOpenedIsFatal) {
  // Entries are opened as they are reached and not checked in advance, so a missing second file is
  // noticed only after the first has been replaced.
  WriteFile(Mail("AREAS.LST"), Crlf({"C:\\MAIL\\ONE.BBS", "C:\\MAIL\\MISSING.BBS"}));
  WriteFile(Mail("ONE.BBS"), Crlf({"ONE", "5 A"}));
  state.Settings.AREASFILE = true;
  state.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
  state.Settings.WILDMAIL3 = true;
  EXPECT_EQ(support::FatalMessageOf([&] { support::CarryOutStepNamed(state, "UpdateMailerFiles"); }),
            "Error opening: C:\\MAIL\\MISSING.BBS");
  // The file before it stays rewritten.
  EXPECT_EQ(ReadFile(Mail("ONE.BBS")), Crlf({"ONE", "12 A"}));

  // A directory where the temporary file must go.
  WriteFile(Mail("WM.CFG"), Crlf({"NETMAIL 5"}));
  // The temporary file cannot be created over a directory. The step must stop while WM.CFG still
  // has its old contents, which the last comparison confirms.
  fs::create_directories(Mail("WM.$$$"));
  state.Settings = config::Settings{};
  state.Settings.MailerDir = "C:\\MAIL\\";
  state.Settings.WILDMAIL = true;
  EXPECT_EQ(support::FatalMessageOf([&] { support::CarryOutStepNamed(state, "UpdateMailerFiles"); }),
            "Error opening: C:\\MAIL\\WM.$$$");
  EXPECT_EQ(ReadFile(Mail("WM.CFG")), Crlf({"NETMAIL 5"}));
}

TEST_F(MailFixture, TnetBlocksRenumberedRemovedOrKeptEmptyLinesAddedAtEnd) {
  // A CONF line with a number opens a block of that line and the next four. The four are copied
  // unread, so "  CONF 9" inside the block of 5 is not renumbered, and "  keep me  " is the first
  // line looked at again.
  const std::string input = Crlf({"; TNet config",
                                  "CONF=ALL",
                                  "CONF 5",
                                  "  NAME five",
                                  "  CONF 9",
                                  "  TAG F",
                                  "  PATH x",
                                  "  keep me  ",
                                  "conf 7",
                                  " a",
                                  " b",
                                  " c",
                                  " d",
                                  "CONF AREA",
                                  " 1",
                                  " 2",
                                  " 3",
                                  " 4",
                                  ";CONF 06",
                                  " x"});
  WriteFile(Board("TNET.CFG"), input);
  state.Settings.TNET = true;
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  // "conf 7" goes together with its four lines. "CONF=ALL" and "CONF AREA" have no number and open
  // no block. Numbers are right-aligned in three places, giving "CONF  12", unless the old one had
  // a leading zero: ";CONF 06" becomes ";CONF 007", so a commented line counts too. The last block
  // has just one line after it, and three empty lines fill it up to four.
  EXPECT_EQ(ReadFile(Board("TNET.CFG")),
            Crlf({"; TNet config", "CONF=ALL", "CONF  12", "  NAME five", "  CONF 9", "  TAG F", "  PATH x",
                  "  keep me  ", "CONF AREA", " 1", " 2", " 3", " 4", ";CONF 007", " x", "", "", ""}));
  EXPECT_EQ(ReadFile(Board("tnet.dvn")), input);
  EXPECT_EQ(support::Listing(dir / "WC"), "TNET.CFG tnet.dvn");
  EXPECT_TRUE(state.Screen.Stack.empty());
}

TEST_F(MailFixture, TnetFileListEndsAtLineWithoutCharacters) {
  const std::string first = Crlf({"CONF 8", "1", "2", "3", "4", "CONF X", " a"});
  const std::string second = Crlf({"  CONF 1", "n"});
  const std::string after = Crlf({"CONF 5"});
  WriteFile(Mail("T1.CFG"), first);
  WriteFile(Mail("T2"), second);
  WriteFile(Mail("T3.CFG"), after);
  WriteFile(Mail("TNET.LST"),
            Crlf({"C:\\MAIL\\T1.CFG", "   ", ";C:\\MAIL\\T3.CFG", " C:\\MAIL\\T2", "", "C:\\MAIL\\T3.CFG"}));
  state.Settings.TNETFILE = true;
  state.Settings.TnetFileList = "C:\\MAIL\\TNET.LST";
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  // "CONF X" opens no block, so no empty lines are added although a single line follows it. In T2
  // the block of conference 1 has one line and receives three.
  EXPECT_EQ(ReadFile(Mail("T1.CFG")), Crlf({"CONF   3", "1", "2", "3", "4", "CONF X", " a"}));
  EXPECT_EQ(ReadFile(Mail("T2")), Crlf({"  CONF   2", "n", "", "", ""}));
  EXPECT_EQ(ReadFile(Mail("T3.CFG")), after);
  // T3.CFG has no backup beside it, which shows that it was not rewritten with the same bytes.
  EXPECT_EQ(support::Listing(dir / "MAIL"), "T1.CFG T1.dvn T2 T2.dvn T3.CFG TNET.LST");

  // A first line of blanks ends the list at once.
  WriteFile(Mail("TNET.LST"), Crlf({"  ", "C:\\MAIL\\T3.CFG"}));
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  EXPECT_EQ(ReadFile(Mail("T3.CFG")), after);
}

TEST_F(MailFixture, TomcatShortnamesRenumberedOrRemoved) {
  const std::string input =
      Crlf({"; TomCat", "SHORTNAME=DEFAULT", "", "SHORTNAME 5 AREA5", "  shortname, 9 = GEN  ", "SHORTNAME 05 OLD",
            ";SHORTNAME 8 EIGHT", "SHORTNAME 15 CLEARED", "   ", "SHORTNAME 6 SIX"});
  WriteFile(Board("tomcat.cfg"), input);
  // No Settings flag is set: this step runs whenever the file exists.
  support::CarryOutStepNamed(state, "UpdateTomcatFile");
  // Just the number is exchanged, so outer blanks, punctuation and the case of the keyword
  // survive, and a commented line is renumbered as well. Cleared 15 is removed. "SHORTNAME 05 OLD"
  // is removed too although 5 is live, because a number with a leading zero is not matched here,
  // unlike in the other files.
  EXPECT_EQ(ReadFile(Board("tomcat.cfg")),
            Crlf({"; TomCat", "SHORTNAME=DEFAULT", "", "SHORTNAME 12 AREA5", "  shortname, 0 = GEN  ",
                  ";SHORTNAME 3 EIGHT", "   ", "SHORTNAME 7 SIX"}));
  EXPECT_EQ(ReadFile(Board("tomcat.dvn")), input);
  EXPECT_EQ(support::Listing(dir / "WC"), "tomcat.cfg tomcat.dvn");
}

TEST_F(MailFixture, MissingTomcatCfgOnlyShowsTheWindow) {
  fs::create_directories(Board("TOMCAT.CFG"));  // a directory does not count
  // A copy of the whole screen, compared at the end to show that closing the window restored what
  // was under it.
  const screen::CellBuffer before = state.Screen.Cells;
  support::CarryOutStepNamed(state, "UpdateTomcatFile");
  EXPECT_EQ(support::Listing(dir / "WC"), "TOMCAT.CFG");
  EXPECT_TRUE(state.Screen.Stack.empty());
  EXPECT_TRUE(state.Screen.Cells == before);
}

TEST_F(MailFixture, ReplacedFileKeepsPermissionBits) {
  WriteFile(Board("TOMCAT.CFG"), Crlf({"SHORTNAME 5 X"}));
  // A rewritten file is a new file put in the old one's place, so the mode has to be carried over
  // explicitly. 0640 is chosen as a mode to recognise afterwards.
  ASSERT_EQ(::chmod(Board("TOMCAT.CFG").c_str(), 0640), 0);
  support::CarryOutStepNamed(state, "UpdateTomcatFile");
  struct stat st;
  ASSERT_EQ(::stat(Board("TOMCAT.CFG").c_str(), &st), 0);
  // The mask removes the file type bits, which st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(Board("TOMCAT.CFG")), Crlf({"SHORTNAME 12 X"}));
}

TEST_F(MailFixture, WindowThatCannotBeShown) {
  const std::string input = Crlf({"SHORTNAME 5 X"});
  WriteFile(Board("TOMCAT.CFG"), input);
  WriteFile(Board("TNET.CFG"), Crlf({"CONF 5"}));
  WriteFile(Mail("WM.CFG"), Crlf({"NETMAIL 5"}));
  state.Settings.TNET = state.Settings.WILDMAIL = true;
  // Makes every request to the pool fail, so no step can get the memory for its window.
  state.Pool.Fault = [](std::size_t) { return true; };
  // Before processing: the steps change nothing.
  support::CarryOutStepNamed(state, "UpdateTomcatFile");
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  EXPECT_EQ(support::Listing(dir / "WC"), "TNET.CFG TOMCAT.CFG");
  EXPECT_EQ(support::Listing(dir / "MAIL"), "WM.CFG");
  // Once processing has begun it is the run-time error for exhausted memory.
  state.Processing = true;
  // Each step must check this for itself, and must do so before touching its file.
  for (const char* step : {"UpdateTomcatFile", "UpdateMailerFiles", "UpdateTnetFiles"}) {
    EXPECT_EQ(support::RunTimeCodeOf([&] { support::CarryOutStepNamed(state, step); }), dos::kHeapOverflow);
  }
  EXPECT_EQ(ReadFile(Board("TOMCAT.CFG")), input);
}

}  // namespace

namespace {

// The text inside the step window's row (screen row) when a file is put in
// place.
std::string WindowRowText(const screen::Screen& screen, int row) {
  // Takes 35 columns starting at column 22 and strips the blanks around the text. A row with
  // nothing but blanks gives an empty string.
  std::string text = screen::RowText(screen, row).substr(22, 35);
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

TEST_F(MailFixture, StatusTextsAndHeaders) {
  WriteFile(Mail("AREAS.BBS"), Crlf({"first"}));
  WriteFile(Mail("WM.CFG"), Crlf({"NETMAIL 5"}));
  WriteFile(Mail("GOMAIL.DAT"), GoMailRecord(5, 0));
  WriteFile(Mail("echoarea"), Crlf({"first"}));
  WriteFile(Mail("AREAS.LST"), Crlf({"c:\\mail\\echoarea"}));
  WriteFile(Board("TNET.CFG"), Crlf({"CONF 5"}));
  WriteFile(Mail("t2.cfg"), Crlf({"CONF 5"}));
  WriteFile(Mail("TNET.LST"), Crlf({"C:\\MAIL\\t2.cfg"}));
  WriteFile(Board("TOMCAT.CFG"), Crlf({"SHORTNAME 5"}));
  std::vector<std::string> seen;
  // Used as a probe rather than to cause errors: returning 0 lets each call go ahead. The link
  // call happens once per replaced file while the window is still open, so the header and status
  // rows are captured exactly once for each.
  state.Dos.Fault = [&](dos::IoCall call, const std::string&) {
    if (call == dos::IoCall::kLink) {
      seen.push_back(WindowRowText(state.Screen, 9) + "|" + WindowRowText(state.Screen, 12));
    }
    return 0;
  };
  state.Settings.AREAS = state.Settings.WILDMAIL = state.Settings.GOMAIL = state.Settings.SORT = true;
  state.Settings.TNET = state.Settings.TNETFILE = true;
  state.Settings.TnetFileList = "C:\\MAIL\\TNET.LST";
  support::CarryOutStepNamed(state, "UpdateTomcatFile");
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // The second run covers the listed area files, which needs AREAS off and the list on. SORT stays
  // set, yet the expected status for ECHOAREA has no "/Sorting", unlike the one for AREAS.BBS.
  state.Settings.AREAS = state.Settings.WILDMAIL = state.Settings.GOMAIL = false;
  state.Settings.AREASFILE = true;
  state.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  const std::vector<std::string> expected = {
      "Updating TomCat! File|Updating TOMCAT.CFG", "Updating Mailer Files|Updating/Sorting AREAS.BBS",
      "Updating Mailer Files|Updating WM.CFG",     "Updating Mailer Files|Updating GOMAIL.DAT",
      "Updating Mailer Files|Updating ECHOAREA",   "Updating TNet! Files|Updating TNET.CFG",
      "Updating TNet! Files|Updating T2.CFG",
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The header stands in the frame's top row between frame characters.
    EXPECT_NE(seen[i].find(expected[i].substr(expected[i].find('|'))), std::string::npos) << seen[i];
    EXPECT_NE(seen[i].find(expected[i].substr(0, expected[i].find('|'))), std::string::npos) << seen[i];
  }
}

}  // namespace

namespace {

TEST_F(MailFixture, FileListedTwiceIsRewrittenOnce) {
  const std::string input = Crlf({"ONE", "5 A", "8 B"});
  WriteFile(Mail("ONE.BBS"), input);
  // The same file as a DOS path, in other case, and as a host path. Duplicates therefore have to
  // be recognised by the file they lead to, not by the text of the entry.
  WriteFile(Mail("AREAS.LST"), Crlf({"C:\\MAIL\\ONE.BBS", "c:\\mail\\one.bbs", dir / "MAIL/ONE.BBS"}));
  state.Settings.AREASFILE = true;
  state.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
  state.Settings.WILDMAIL3 = true;
  support::CarryOutStepNamed(state, "UpdateMailerFiles");
  // A second pass would take new numbers for old ones: 5->12 would go on to 10, and 8->3 to 5. It
  // would also replace the backup with text already renumbered.
  EXPECT_EQ(ReadFile(Mail("ONE.BBS")), Crlf({"ONE", "12 A", "3 B"}));
  EXPECT_EQ(ReadFile(Mail("ONE.DVN")), input);

  const std::string tnet = Crlf({"CONF 5", "a", "b", "c", "d"});
  WriteFile(Mail("T.CFG"), tnet);
  WriteFile(Mail("TNET.LST"), Crlf({"C:\\MAIL\\T.CFG", "C:\\MAIL\\t.cfg"}));
  state.Settings.TNETFILE = true;
  state.Settings.TnetFileList = "C:\\MAIL\\TNET.LST";
  support::CarryOutStepNamed(state, "UpdateTnetFiles");
  // The TNet list needs the same protection; a second pass would turn 12 into 10 here as well.
  EXPECT_EQ(ReadFile(Mail("T.CFG")), Crlf({"CONF  12", "a", "b", "c", "d"}));
  EXPECT_EQ(ReadFile(Mail("T.dvn")), tnet);
}

}  // namespace

namespace {

TEST_F(MailFixture, ListedFileThatWouldBeItsOwnTemporaryOrBackupIsFatal) {
  struct Case {
    const char* entry;
    const char* file;
    const char* message;
  };
  // An entry ending in .DVN would have its own name as its backup, and one ending in .$$$ as its
  // temporary file, so rewriting either would destroy the input. Both are reported as files that
  // cannot be opened.
  const Case cases[] = {
      {"C:\\MAIL\\OLD.DVN", "OLD.DVN", "Error opening: C:\\MAIL\\OLD.DVN"},
      {"C:\\MAIL\\work.$$$", "work.$$$", "Error opening: C:\\MAIL\\work.$$$"},
  };
  state.Settings.AREASFILE = true;
  state.Settings.AreasFileList = "C:\\MAIL\\AREAS.LST";
  state.Settings.WILDMAIL3 = true;
  for (const Case& c : cases) {
    const std::string input = Crlf({"FIRST", "5 A"});
    WriteFile(Mail(c.file), input);
    WriteFile(Mail("AREAS.LST"), Crlf({c.entry}));
    EXPECT_EQ(support::FatalMessageOf([&] { support::CarryOutStepNamed(state, "UpdateMailerFiles"); }), c.message)
        << c.entry;
    EXPECT_EQ(ReadFile(Mail(c.file)), input) << c.entry;
    support::CloseLeftWindows(state.Screen);
  }
  // Checked after both cases: neither left a temporary file or a backup next to the listed file.
  EXPECT_EQ(support::Listing(dir / "MAIL"), "AREAS.LST OLD.DVN work.$$$");
}

}  // namespace
