#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "board_fixture.h"

namespace {

using namespace board_test;

const char* const kExtensions[] = {"DAT", "DIA", "IX", "CRC", "ORIGIN"};

// Every file of the message-base directories: name -> content.
std::map<std::string, std::string> Listing(const Board& board) {
  std::map<std::string, std::string> files;
  for (const char* sub : {"MSGS", "MSGS2"}) {
    fs::path directory = fs::path(board.dir / "WC") / sub;
    if (!fs::exists(directory)) continue;
    for (const auto& entry : fs::directory_iterator(directory))
      files[std::string(sub) + "/" + entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

std::string Sub(const Board& board, int conference) {
  return board.options.SeparateMsgPath && conference == builder::kSeparateMsgConference ? "MSGS2" : "MSGS";
}

// The files the renumbering must leave: every live conference's files under
// its new number in its own directory, none of deleted or cleared ones.
std::map<std::string, std::string> ExpectedListing(const Board& board) {
  std::map<std::string, std::string> files;
  int counter = 0;
  for (const auto& node : board.state.Board.ConfList) {
    if (node.Deleted) continue;
    if (!node.Cleared)
      for (const char* extension : kExtensions)
        if (builder::HasMessageFile(board.options, node.Number, extension))
          files[Sub(board, node.Number) + "/" + builder::MessageFileName(counter, extension)] =
              builder::MessageFileContent(node.Number, extension);
    ++counter;
  }
  return files;
}

struct Case {
  const char* name;
  int conferences;
  std::function<void(Board&)> edit;
};

TEST(UpdateMessageBase, FilesTakeTheirNewNumbersWithNoFileLost) {
  const Case cases[] = {
      {"nothing changed", 10, [](Board&) {}},
      {"0, 1, 2 with 2 moved to the front", 3, [](Board& b) { b.MoveBefore(2, 0); }},
      {"1 of 0, 1, 2 deleted", 3, [](Board& b) { b.Delete(1); }},
      {"1 of 0, 1, 2 cleared", 3, [](Board& b) { b.Clear(1); }},
      {"0 to 3, 1 deleted and 2 cleared", 4, [](Board& b) {
         b.Delete(1);
         b.Clear(2);
       }},
      {"every conference deleted", 5, [](Board& b) {
         for (auto& node : b.state.Board.ConfList) node.Deleted = true;
       }},
      {"9 to the front, 3 and 4 deleted, 6 cleared (some .CRC and origin missing)", 10, [](Board& b) {
         b.MoveBefore(9, 0);
         b.Delete(3);
         b.Delete(4);
         b.Clear(6);
       }},
      {"0 moved to the end", 12, [](Board& b) { b.MoveBefore(0, std::nullopt); }},
  };
  for (bool dosPaths : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dosPaths ? "" : ", host paths"));
      builder::BoardOptions options;
      options.Conferences = c.conferences;
      options.DosPaths = dosPaths;
      Board board(options);
      c.edit(board);
      board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
      EXPECT_EQ(Listing(board), ExpectedListing(board));
    }
  }
}

TEST(UpdateMessageBase, ShowsItsStepsAndTouchesNothingWhenNothingMoved) {
  {
    Board board(builder::BoardOptions{});
    const auto before = Listing(board);
    const auto modified = fs::last_write_time(board.MessageFile(0, "MSG000.DAT"));
    board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
    EXPECT_EQ(Listing(board), before);
    EXPECT_EQ(fs::last_write_time(board.MessageFile(0, "MSG000.DAT")), modified);
    EXPECT_TRUE(board.backend.ShowedTitle("Updating Message Base Files"));
    for (const auto& frame : board.backend.frames)
      for (const char* text : {"Creating TEMP Files", "Renaming TEMP Files", "Updating Deletions/Clearings"})
        EXPECT_NE(frame.row2, text);
  }
  Board board(builder::BoardOptions{});
  board.MoveBefore(2, 0);
  board.Delete(5);
  board.Clear(7);
  board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
  const std::string two = "Conf: " + builder::ConferenceName(2);
  EXPECT_TRUE(board.backend.Showed("Creating TEMP Files", two));
  EXPECT_TRUE(board.backend.Showed("Renaming TEMP Files", two));
  EXPECT_TRUE(board.backend.Showed("Updating Deletions/Clearings", "Conf: " + builder::ConferenceName(5)));
  EXPECT_TRUE(board.backend.Showed("Updating Deletions/Clearings", "Conf: " + builder::ConferenceName(7)));
  // 3 and 4 keep their numbers; 8 becomes 7.
  EXPECT_FALSE(board.backend.Showed("Creating TEMP Files", "Conf: " + builder::ConferenceName(3)));
  EXPECT_TRUE(board.backend.Showed("Creating TEMP Files", "Conf: " + builder::ConferenceName(8)));
  EXPECT_TRUE(board.state.Screen.Stack.empty());
}

TEST(UpdateMessageBase, LeftoversUnderNamesThisRunNeedsAreReplacedOrRemoved) {
  builder::BoardOptions options;
  options.Conferences = 3;
  Board board(options);
  // An earlier interrupted run left temporary files behind, and a stray
  // MSG000.CRC stands where conference 2 (which has no .CRC) is going.
  WriteBytes(board.MessageFile(0, "MSG000.$AT"), Bytes{'x'});
  WriteBytes(board.MessageFile(0, "orig$$.001"), Bytes{'y'});
  fs::remove(board.MessageFile(2, "MSG002.CRC"));
  board.MoveBefore(2, 0);
  board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
  auto listing = Listing(board);
  EXPECT_EQ(listing.count("MSGS/MSG000.$AT"), 0u);
  EXPECT_EQ(listing.count("MSGS/orig$$.001"), 0u);
  EXPECT_EQ(listing["MSGS/MSG000.DAT"], "conf 2 DAT");
  EXPECT_EQ(listing.count("MSGS/MSG000.CRC"), 0u);
  EXPECT_EQ(listing["MSGS/MSG001.CRC"], "conf 0 CRC");
  EXPECT_EQ(listing["MSGS2/MSG002.DAT"], "conf 1 DAT");
  EXPECT_EQ(listing["MSGS2/origin.002"], "conf 1 ORIGIN");
}

TEST(UpdateMessageBase, LowerCaseFilesOnDiskAreFoundToo) {
  builder::BoardOptions options;
  options.Conferences = 3;
  options.SeparateMsgPath = false;
  Board board(options);
  fs::rename(board.MessageFile(0, "MSG000.DAT"), board.MessageFile(0, "msg000.dat"));
  fs::rename(board.MessageFile(2, "MSG002.IX"), board.MessageFile(2, "Msg002.Ix"));
  board.Delete(0);
  board.MoveBefore(2, 1);
  board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
  auto listing = Listing(board);
  EXPECT_EQ(listing.count("MSGS/msg000.dat"), 0u);
  EXPECT_EQ(listing["MSGS/MSG000.IX"], "conf 2 IX");
  EXPECT_EQ(listing["MSGS/MSG001.DAT"], "conf 1 DAT");
  EXPECT_EQ(listing.size(), ExpectedListing(board).size());
}

TEST(UpdateMessageBase, HiddenWindowTouchesNoFile) {
  Board board(builder::BoardOptions{});
  board.MoveBefore(4, 0);
  board.Delete(1);
  const auto before = Listing(board);
  board.state.Processing = false;
  board.state.Pool.Fault = [](std::size_t) { return true; };
  board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing, board.state.Board.ConfList);
  EXPECT_EQ(Listing(board), before);
  board.state.Processing = true;
  EXPECT_EQ(RunTimeCodeOf([&] {
              board::UpdateMessageBase(board.state.Dos, board.state.Screen, board.state.Processing,
                                       board.state.Board.ConfList);
            }),
            dos::kHeapOverflow);
  EXPECT_EQ(Listing(board), before);
}

}  // namespace
