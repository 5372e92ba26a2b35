#include <gtest/gtest.h>

#include <functional>

#include "board/record_stream.h"
#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

// The user record's layout stated apart from conferences/layouts.h, so that
// the expected files show a wrong offset there.
constexpr std::size_t kFirstMap = 552;
constexpr std::size_t kSecondMap = 678;
constexpr std::size_t kField = 814;
constexpr std::size_t kEntries = 870;

// ALLUSERS.DAT as the step must leave it, worked out record by record.
Bytes ExpectedUsers(const Bytes& old, const conferences::ConfList& list, int initialCount, bool rewrite) {
  const Reference reference = ReferenceNumbering(list);
  const int newCount = static_cast<int>(reference.oldAt.size());
  const std::size_t oldLength = 870 + 4 * static_cast<std::size_t>(initialCount);
  const std::size_t newLength = rewrite ? 870 + 4 * static_cast<std::size_t>(newCount) : oldLength;
  Bytes header(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(oldLength));
  if (rewrite) {
    const uint32_t value = U32(&header[12]) - 4u * static_cast<uint32_t>(initialCount - newCount);
    for (int i = 0; i < 4; ++i) header[12 + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  header.resize(newLength, 0);
  Bytes expected = header;
  std::size_t at = oldLength;
  for (; at + oldLength <= old.size(); at += oldLength) {
    const uint8_t* record = &old[at];
    Bytes out(record, record + oldLength);
    out.resize(newLength, 0);
    if (U32(record) == 0) {
      for (std::size_t map : {kFirstMap, kSecondMap}) {
        Bytes remapped = ReferenceMap(reference, record + map);
        std::copy(remapped.begin(), remapped.end(), out.begin() + static_cast<std::ptrdiff_t>(map));
      }
      const uint16_t field = U16(record + kField);
      const int newField = field < reference.live.size() && reference.live[field] ? reference.newOf[field] : 0;
      out[kField] = static_cast<uint8_t>(newField);
      out[kField + 1] = static_cast<uint8_t>(newField >> 8);
      std::fill(out.begin() + kEntries, out.end(), 0);
      for (int i = 0; i < newCount && kEntries + 4 * (i + 1) <= newLength; ++i) {
        const int oldNumber = reference.oldAt[i];
        if (oldNumber >= initialCount) continue;
        std::copy(record + kEntries + 4 * oldNumber, record + kEntries + 4 * oldNumber + 4,
                  out.begin() + kEntries + 4 * i);
      }
    }
    expected.insert(expected.end(), out.begin(), out.end());
  }
  if (!rewrite) expected.insert(expected.end(), old.begin() + static_cast<std::ptrdiff_t>(at), old.end());
  return expected;
}

struct Edit {
  const char* name;
  std::function<void(Board&)> apply;
  bool deletes;
};

const Edit kEdits[] = {
    {"nothing changed", [](Board&) {}, false},
    {"3 moved to the front", [](Board& b) { b.MoveBefore(3, 0); }, false},
    {"6 cleared, 9 moved in front of 1",
     [](Board& b) {
       b.Clear(6);
       b.MoveBefore(9, 1);
     },
     false},
    {"1 of 10 deleted", [](Board& b) { b.Delete(1); }, true},
    {"4 deleted, 7 cleared, 9 moved to the front",
     [](Board& b) {
       b.Delete(4);
       b.Clear(7);
       b.MoveBefore(9, 0);
     },
     true},
    {"all deleted",
     [](Board& b) {
       for (auto& node : b.state.Board.ConfList) node.Deleted = true;
     },
     true},
};

void CheckEdits(const builder::BoardOptions& options) {
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.name);
    Board board(options);
    edit.apply(board);
    board.AsAfterEarlierSteps();
    ASSERT_EQ(board.state.Board.DeletionsMade, edit.deletes);
    const Bytes old = ReadBytes(board.UserFile("ALLUSERS.DAT"));
    support::CarryOutStepNamed(board.state, "UpdateAllUsers");
    const Bytes written = ReadBytes(board.UserFile("ALLUSERS.DAT"));
    EXPECT_TRUE(written == ExpectedUsers(old, board.state.Board.ConfList, options.Conferences, edit.deletes));
    EXPECT_FALSE(fs::exists(board.UserFile("ALLUSERS.$$$")));
    EXPECT_EQ(fs::exists(board.UserFile("ALLUSERS.DVN")), edit.deletes);
    if (edit.deletes) {
      EXPECT_TRUE(ReadBytes(board.UserFile("ALLUSERS.DVN")) == old);
    }
  }
}

TEST(UpdateAllUsers, InPlaceAndWithDeletionsMatchTheRecordByRecordRule) {
  builder::BoardOptions options;
  options.Users = 12;
  options.TrailingBytes = 300;
  CheckEdits(options);
}

TEST(UpdateAllUsers, ABoardSpanningManyBuffers) {
  // Records of 1110 bytes pass through the stream buffer in more than three
  // batches, so records cross its edges; the trailing part-record sits
  // behind the last one.
  builder::BoardOptions options;
  options.Conferences = 60;
  options.Users = static_cast<int>(3 * board::kStreamBytes / 1110 + 500);
  options.TrailingBytes = 777;
  options.MessageFiles = false;
  CheckEdits(options);
}

TEST(UpdateAllUsers, RecordLengthHeaderValueAndPassedOverRecordWithADeletion) {
  Board board(builder::BoardOptions{});
  board.Delete(5);
  board.AsAfterEarlierSteps();
  const Bytes old = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  const Bytes written = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  ASSERT_EQ(written.size(), 6u * 906);  // header and five users, 870 + 36 bytes each
  EXPECT_EQ(U32(&written[12]), 906u);   // the builder's header value was 910
  // User 2's record starts with a non-zero word: copied as read, cut.
  const std::size_t passed = (builder::kPassedOverUser + 1);
  EXPECT_TRUE(
      std::equal(written.begin() + passed * 906, written.begin() + passed * 906 + 906, old.begin() + passed * 910));
  // User 0: entry of 6 moved to 5, entry of 4 stays.
  EXPECT_EQ(U32(&written[906 + 870 + 4 * 5]), builder::UserEntry(0, 6));
  EXPECT_EQ(U32(&written[906 + 870 + 4 * 4]), builder::UserEntry(0, 4));
  EXPECT_EQ(U32(&written[906 + 870 + 4 * 8]), builder::UserEntry(0, 9));
}

TEST(UpdateAllUsers, ClearedConferenceKeepsItsEntryButLosesItsBits) {
  Board board(builder::BoardOptions{});
  board.Clear(2);
  board.MoveBefore(2, 0);
  board.AsAfterEarlierSteps();
  Bytes users = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  users[910 + kFirstMap] |= 0x04;  // user 0 has conference 2 in both maps
  users[910 + kSecondMap] |= 0x04;
  WriteBytes(board.UserFile("ALLUSERS.DAT"), users);
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  const Bytes written = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  EXPECT_EQ(written.size(), users.size());
  EXPECT_EQ(U32(&written[910 + 870]), builder::UserEntry(0, 2));
  EXPECT_EQ(written[910 + kFirstMap] & 0x01, 0);
  EXPECT_EQ(written[910 + kSecondMap] & 0x01, 0);
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + 910, users.begin()));  // header unchanged
}

TEST(UpdateAllUsers, ConferenceField) {
  struct Case {
    const char* name;
    std::function<void(Board&)> edit;
    uint16_t field;
    uint16_t expected;
  };
  const Case cases[] = {
      {"3 moved to the front", [](Board& b) { b.MoveBefore(3, 0); }, 3, 0},
      {"0 after 3 moved to the front", [](Board& b) { b.MoveBefore(3, 0); }, 0, 1},
      {"5 moved in front of 2", [](Board& b) { b.MoveBefore(5, 2); }, 5, 2},
      {"2 after 5 moved in front of it", [](Board& b) { b.MoveBefore(5, 2); }, 2, 3},
      {"deleted conference", [](Board& b) { b.Delete(4); }, 4, 0},
      {"behind a deleted one", [](Board& b) { b.Delete(4); }, 7, 6},
      {"cleared conference", [](Board& b) { b.Clear(6); }, 6, 0},
      {"a number no conference has", [](Board& b) { b.MoveBefore(1, 0); }, 13, 0},
      {"unchanged", [](Board&) {}, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(builder::BoardOptions{});
    c.edit(board);
    board.AsAfterEarlierSteps();
    Bytes users = ReadBytes(board.UserFile("ALLUSERS.DAT"));
    users[910 + kField] = static_cast<uint8_t>(c.field);
    users[910 + kField + 1] = 0;
    WriteBytes(board.UserFile("ALLUSERS.DAT"), users);
    support::CarryOutStepNamed(board.state, "UpdateAllUsers");
    const Bytes written = ReadBytes(board.UserFile("ALLUSERS.DAT"));
    const std::size_t length = 870 + 4u * board.state.Board.ConfCount;
    EXPECT_EQ(U16(&written[length + kField]), c.expected);
  }
}

TEST(UpdateAllUsers, ShowsEveryRemappedUser) {
  Board board(builder::BoardOptions{});
  board.MoveBefore(1, 0);
  board.AsAfterEarlierSteps();
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  EXPECT_TRUE(board.backend.ShowedTitle("Updating USERINFO.DAT"));
  for (int user = 0; user < 5; ++user)
    EXPECT_EQ(board.backend.Showed("Updating Conference Settings", "User: " + builder::UserName(user)),
              user != builder::kPassedOverUser)
        << user;
}

TEST(UpdateAllUsers, HeaderOnlyFileAndShortHeader) {
  for (bool deletes : {false, true}) {
    SCOPED_TRACE(deletes ? "with deletions" : "in place");
    Board board(builder::BoardOptions{});
    if (deletes) board.Delete(9);
    board.AsAfterEarlierSteps();
    Bytes users = ReadBytes(board.UserFile("ALLUSERS.DAT"));
    users.resize(910);
    WriteBytes(board.UserFile("ALLUSERS.DAT"), users);
    support::CarryOutStepNamed(board.state, "UpdateAllUsers");
    Bytes expected(users.begin(), users.begin() + (deletes ? 906 : 910));
    if (deletes) expected[12] = static_cast<uint8_t>(expected[12] - 4);
    EXPECT_EQ(ReadBytes(board.UserFile("ALLUSERS.DAT")), expected);

    // Less than a whole header: the failed read before anything is written.
    Board shortBoard(builder::BoardOptions{});
    if (deletes) shortBoard.Delete(9);
    shortBoard.AsAfterEarlierSteps();
    const Bytes part(909, 3);
    WriteBytes(shortBoard.UserFile("ALLUSERS.DAT"), part);
    EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(shortBoard.state, "UpdateAllUsers"); }), dos::kReadError);
    EXPECT_EQ(ReadBytes(shortBoard.UserFile("ALLUSERS.DAT")), part);
    EXPECT_FALSE(fs::exists(shortBoard.UserFile("ALLUSERS.DVN")));
    if (deletes) {
      EXPECT_EQ(fs::file_size(shortBoard.UserFile("ALLUSERS.$$$")), 0u);
    }
  }
}

TEST(UpdateAllUsers, MissingFileIsFatalAndAHiddenWindowWritesNothing) {
  Board board(builder::BoardOptions{});
  board.Delete(3);
  board.AsAfterEarlierSteps();
  const Bytes old = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  board.state.Processing = false;
  board.state.Pool.Fault = [](std::size_t) { return true; };
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  EXPECT_EQ(ReadBytes(board.UserFile("ALLUSERS.DAT")), old);
  EXPECT_EQ(fs::file_size(board.UserFile("ALLUSERS.$$$")), 0u);
  board.state.Processing = true;
  EXPECT_EQ(RunTimeCodeOf([&] { support::CarryOutStepNamed(board.state, "UpdateAllUsers"); }), dos::kHeapOverflow);
  EXPECT_EQ(ReadBytes(board.UserFile("ALLUSERS.DAT")), old);
  board.state.Pool.Fault = nullptr;
  fs::remove(board.UserFile("ALLUSERS.DAT"));
  EXPECT_EQ(FatalMessageOf([&] { support::CarryOutStepNamed(board.state, "UpdateAllUsers"); }),
            "Error opening: C:\\WC\\USERS\\ALLUSERS.DAT");
}

TEST(UpdateAllUsers, HostPathsAndTheFileModeKept) {
  builder::BoardOptions options;
  options.DosPaths = false;
  Board board(options);
  fs::permissions(board.UserFile("ALLUSERS.DAT"), fs::perms(0660));
  board.Delete(0);
  board.AsAfterEarlierSteps();
  const Bytes old = ReadBytes(board.UserFile("ALLUSERS.DAT"));
  support::CarryOutStepNamed(board.state, "UpdateAllUsers");
  EXPECT_TRUE(ReadBytes(board.UserFile("ALLUSERS.DAT")) == ExpectedUsers(old, board.state.Board.ConfList, 10, true));
  EXPECT_EQ(fs::status(board.UserFile("ALLUSERS.DAT")).permissions(), fs::perms(0660));
}

}  // namespace
