#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "conferences/check_deletion_space.h"
#include "conferences/conference_fixture.h"
#include "dos/run_time_error.h"
#include "support/errors.h"

namespace {

using conftest::MakeWildRecord;
using support::CentredColumn;
using support::RowText;

TEST(DeletionSpaceSuffices, AtLeastOneMillionBytesRemain) {
  struct Case {
    int64_t freeBytes;
    int64_t userFileSize;
    bool suffices;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const Case cases[] = {
      {1000000 + 2 * 4000, 4000, true},       // exactly 1,000,000 left
      {1000000 + 2 * 4000 - 1, 4000, false},  // one byte less
      {1000000, 0, true},
      {999999, 0, false},
      {1000000000000, 600000000000, false},  // larger than half the free space
      {-1, 0, false},                        // a drive that does not exist
      {5000000000, 1000000000, true},        // beyond 32 bits
      {kMax, kMax, false},                   // twice the size does not wrap round
      {kMax, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conferences::DeletionSpaceSuffices(c.freeBytes, c.userFileSize), c.suffices)
        << c.freeBytes << " free, " << c.userFileSize << " user file";
  }
}

TEST(BoardSettings, DirectoriesFromTheRecord) {
  conferences::MakeWildRecord record;
  const std::string bytes = MakeWildRecord("C:\\WC\\USERS\\", "/srv/nodes/", 12);
  std::copy(bytes.begin(), bytes.end(), record.Bytes.begin());
  EXPECT_EQ(conferences::UserDir(record), "C:\\WC\\USERS\\");
  EXPECT_EQ(conferences::NodeDir(record), "/srv/nodes/");
  record.Bytes[conferences::makewild::kUserDir] = 200;  // length byte above 67
  EXPECT_EQ(conferences::UserDir(record).size(), 67u);
}

class DeletionSpaceTest : public conftest::ConferenceTest {
 protected:
  // A board in WC/ with the user file in userDir and the node file in NODES/.
  void WriteBoard(const std::string& userDir, const std::string& userHostDir, uint16_t confCount = 7) {
    state->Settings.WildcatDir = "WC\\";
    makeWild = MakeWildRecord(userDir, "NODES\\", confCount);
    Write("WC/MAKEWILD.DAT", makeWild + std::string(100, 'm'));
    nodeInfo = std::string(conferences::nodeinfo::kRecordSize, '\x33') + std::string(238, '\x44');
    nodeInfo[5] = '\x77';
    Write("NODES/NODEINFO.DAT", nodeInfo);
    Write(userHostDir + "ALLUSERS.DAT", std::string(3000, 'u'));
    backend.keys = {'x'};  // for a refusal window, should this disk be short of space
  }

  void ExpectRefusalWindow() {
    ASSERT_EQ(backend.snapshots.size(), 1u);
    const screen::CellBuffer& cells = backend.snapshots[0];
    EXPECT_EQ(RowText(cells, 8, 17 + (47 - 8) / 2, 8), " Error! ");
    EXPECT_EQ(support::CellAt(cells, 17, 8).Ch, 0xD5);
    const std::string first = "Insufficient Disk Space to";
    const std::string second = "allow conference DELETIONS";
    const std::string press = "Press any key to continue..";
    EXPECT_EQ(RowText(cells, 10, CentredColumn(17, 63, first.size()), 26), first);
    EXPECT_EQ(RowText(cells, 11, CentredColumn(17, 63, second.size()), 26), second);
    EXPECT_EQ(RowText(cells, 13, CentredColumn(17, 63, press.size()), 27), press);
    EXPECT_EQ(support::CellAt(cells, CentredColumn(17, 63, first.size()), 10).Attr, 0x4E);
    EXPECT_EQ(support::CellAt(cells, CentredColumn(17, 63, press.size()), 13).Attr, 0x4F);
    EXPECT_TRUE(state->Screen.Stack.empty());
  }

  std::string makeWild;
  std::string nodeInfo;
};

TEST_F(DeletionSpaceTest, ReadsTheRecordsAndMeasuresAHostPath) {
  const std::string userDir = directory.path + "/USERS/";
  WriteBoard(userDir, "USERS/", 7);
  conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
  EXPECT_EQ(state->Board.ConfCount, 7);
  EXPECT_EQ(state->Board.InitialConfCount, 7);
  EXPECT_EQ(std::string(state->Board.MakeWildRecord.Bytes.begin(), state->Board.MakeWildRecord.Bytes.end()), makeWild);
  EXPECT_EQ(std::string(state->Board.NodeInfoRecord.begin(), state->Board.NodeInfoRecord.end()),
            nodeInfo.substr(0, 238));
  const bool expected = conferences::DeletionSpaceSuffices(dos::DiskFreeOfPath(state->Dos, userDir), 3000);
  EXPECT_EQ(state->Board.DeletionsAllowed, expected);
  EXPECT_EQ(backend.snapshots.size(), expected ? 0u : 1u);
}

TEST_F(DeletionSpaceTest, DriveLetterOfAMappedDrive) {
  state->Dos.Drives['U'] = directory.path;
  WriteBoard("u:\\USERS\\", "USERS/");
  conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
  const bool expected = conferences::DeletionSpaceSuffices(dos::DiskFree(state->Dos, 21), 3000);
  EXPECT_EQ(state->Board.DeletionsAllowed, expected);
}

TEST_F(DeletionSpaceTest, RelativeUserDirNamesAMissingDriveAndRefuses) {
  WriteBoard("USERS\\", "USERS/");  // measures drive U, which has no DRIVE line
  conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
  EXPECT_FALSE(state->Board.DeletionsAllowed);
  ExpectRefusalWindow();
}

TEST_F(DeletionSpaceTest, RefusedEvenWhenTheWindowCannotOpen) {
  WriteBoard("USERS\\", "USERS/");
  int calls = 0;
  state->Pool.Fault = [&calls](std::size_t) { return ++calls > 0; };
  conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
  EXPECT_FALSE(state->Board.DeletionsAllowed);
  EXPECT_TRUE(backend.snapshots.empty());
}

TEST_F(DeletionSpaceTest, EmptyUserDirMeasuresTheCurrentDirectory) {
  WriteBoard("", "");
  conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
  const bool expected = conferences::DeletionSpaceSuffices(dos::DiskFreeOfPath(state->Dos, ""), 3000);
  EXPECT_EQ(state->Board.DeletionsAllowed, expected);
}

TEST_F(DeletionSpaceTest, MissingFiles) {
  EXPECT_EQ(support::FatalMessageOf([&] {
              state->Settings.WildcatDir = "WC\\";
              conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board);
            }),
            "Error opening: WC\\MAKEWILD.DAT");

  WriteBoard("USERS\\", "USERS/");
  std::filesystem::remove(directory / "NODES/NODEINFO.DAT");
  EXPECT_EQ(support::FatalMessageOf(
                [&] { conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board); }),
            "Error opening: NODES\\NODEINFO.DAT");

  WriteBoard("USERS\\", "USERS/");
  std::filesystem::remove(directory / "USERS/ALLUSERS.DAT");
  EXPECT_EQ(support::RunTimeCodeOf(
                [&] { conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board); }),
            dos::kFileNotFound);
}

TEST_F(DeletionSpaceTest, ShortRecordsAreReadErrors) {
  struct Case {
    const char* file;
    std::size_t keep;
  };
  const Case cases[] = {{"WC/MAKEWILD.DAT", 5378}, {"NODES/NODEINFO.DAT", 237}};
  for (const Case& c : cases) {
    WriteBoard("USERS\\", "USERS/");
    std::filesystem::resize_file(directory / c.file, c.keep);
    EXPECT_EQ(support::RunTimeCodeOf(
                  [&] { conferences::CheckDeletionSpace(state->Dos, state->Screen, state->Settings, state->Board); }),
              dos::kReadError)
        << c.file;
  }
}

}  // namespace
