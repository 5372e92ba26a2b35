#include <gtest/gtest.h>

#include <algorithm>

#include "board_fixture.h"

namespace {

using namespace board_test;

std::string Text(const Bytes& bytes, std::size_t offset) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1,
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 1 + bytes[offset]);
}

// The offsets below are the files' layouts written out again, on purpose:
// the builder writes through conferences/layouts.h, and a wrong offset there
// shows here.
TEST(BoardBuilder, WritesTheDocumentedBoard) {
  TempDir dir;
  builder::BoardOptions options;
  options.Conferences = 12;
  options.Users = 6;
  options.TrailingBytes = 10;
  const std::string root = dir.path;
  const std::string config = builder::BuildBoard(root, options);
  EXPECT_EQ(ReadFile(dir / "DORVANE.CFG"), config);
  EXPECT_NE(config.find("DRIVE C: " + root + "\r\n"), std::string::npos);
  EXPECT_NE(config.find("WILDCAT C:\\WC\r\n"), std::string::npos);

  const Bytes confDesc = ReadBytes(dir / "WC/CONFDESC.DAT");
  ASSERT_EQ(confDesc.size(), 12u * 600);
  for (int k = 0; k < 12; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * 600;
    EXPECT_EQ(Text(confDesc, at), builder::ConferenceName(k));
    EXPECT_EQ(Text(confDesc, at + 519), k == builder::kSeparateMsgConference ? "C:\\WC\\MSGS2\\" : "C:\\WC\\MSGS\\");
    EXPECT_EQ(U16(&confDesc[at + 590]), k);
    EXPECT_TRUE(std::none_of(confDesc.begin() + at + 100, confDesc.begin() + at + 519, [](uint8_t b) { return b == 0; }));
  }

  const Bytes makeWild = ReadBytes(dir / "WC/MAKEWILD.DAT");
  ASSERT_EQ(makeWild.size(), 5379u);
  EXPECT_EQ(Text(makeWild, 163), "C:\\WC\\USERS\\");
  EXPECT_EQ(Text(makeWild, 231), "C:\\WC\\NODES\\");
  EXPECT_EQ(U16(&makeWild[803]), 12);
  for (int n = 0; n < 1008; ++n)
    EXPECT_EQ(Bit(&makeWild[893], n), (n < 12 && builder::ActiveInMakeWild(n)) || n == 12) << n;

  const Bytes nodeInfo = ReadBytes(dir / "WC/NODES/NODEINFO.DAT");
  ASSERT_EQ(nodeInfo.size(), 3u * 238);
  EXPECT_NE(Bytes(nodeInfo.begin() + 65, nodeInfo.begin() + 65 + 126),
            Bytes(nodeInfo.begin() + 238 + 65, nodeInfo.begin() + 238 + 65 + 126));

  const Bytes levels = ReadBytes(dir / "WC/SECLEVEL.DAT");
  ASSERT_EQ(levels.size(), 4u * 592);
  EXPECT_EQ(Text(levels, 592), "Level 10");

  const std::size_t length = 870 + 4 * 12;
  const Bytes users = ReadBytes(dir / "WC/USERS/ALLUSERS.DAT");
  ASSERT_EQ(users.size(), 7 * length + 10);
  EXPECT_EQ(U32(&users[12]), length);
  for (int u = 0; u < 6; ++u) {
    const uint8_t* record = &users[(u + 1) * length];
    EXPECT_EQ(U32(record) != 0, u == builder::kPassedOverUser);
    EXPECT_EQ(Text(users, (u + 1) * length + 4), builder::UserName(u));
    EXPECT_EQ(U16(record + 814), builder::UserConferenceField(u, 12));
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(U32(record + 870 + 4 * k), builder::UserEntry(u, k));
      EXPECT_EQ(Bit(record + 678, k), builder::UserMapBit(u, 1, k));
    }
  }

  for (int k = 0; k < 12; ++k) {
    for (const char* extension : {"DAT", "DIA", "IX", "CRC", "ORIGIN"}) {
      const fs::path file = builder::MessageHostDir(root, options, k) + builder::MessageFileName(k, extension);
      ASSERT_EQ(fs::exists(file), builder::HasMessageFile(options, k, extension)) << file;
      if (fs::exists(file)) {
        EXPECT_EQ(ReadFile(file), builder::MessageFileContent(k, extension));
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir / "WC/MSGS/MSG003.CRC"));
  EXPECT_FALSE(fs::exists(dir / "WC/MSGS/origin.004"));
}

TEST(BoardBuilder, HostPathsAndSeedsChangeOnlyWhatTheySay) {
  TempDir one, two;
  builder::BoardOptions options;
  options.DosPaths = false;
  options.SeparateNodeDir = false;
  builder::BuildBoard(one.path, options);
  const std::string config = ReadFile(one / "DORVANE.CFG");
  EXPECT_EQ(config.find("DRIVE"), std::string::npos);
  EXPECT_NE(config.find("WILDCAT " + one.path + "/WC\r\n"), std::string::npos);
  const Bytes makeWild = ReadBytes(one / "WC/MAKEWILD.DAT");
  EXPECT_EQ(Text(makeWild, 163), one.path + "/WC/USERS/");
  EXPECT_EQ(Text(makeWild, 231), one.path + "/WC/");
  EXPECT_TRUE(fs::exists(one / "WC/NODEINFO.DAT"));

  options.DosPaths = true;
  options.SeparateNodeDir = true;
  builder::BuildBoard(two.path, options);
  options.Seed = 2;
  TempDir three;
  builder::BuildBoard(three.path, options);
  const Bytes a = ReadBytes(two / "WC/CONFDESC.DAT");
  const Bytes b = ReadBytes(three / "WC/CONFDESC.DAT");
  EXPECT_NE(a, b);
  for (std::size_t at = 0; at < a.size(); at += 600) {
    EXPECT_EQ(Text(a, at), Text(b, at));
    EXPECT_EQ(U16(&a[at + 590]), U16(&b[at + 590]));
  }
}

TEST(BoardBuilder, MakeBoardCommand) {
  TempDir dir;
  const std::string board = dir / "board";
  EXPECT_EQ(std::system((std::string(MAKE_BOARD_BINARY) + " --help > /dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(MAKE_BOARD_BINARY) + " 2> /dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(MAKE_BOARD_BINARY) + " " + board + " --bogus 2> /dev/null").c_str()), 0);
  ASSERT_EQ(std::system((std::string(MAKE_BOARD_BINARY) + " " + board + " --conferences 7 --users 3 --host-paths > /dev/null").c_str()), 0);
  EXPECT_EQ(fs::file_size(fs::path(board) / "WC" / "CONFDESC.DAT"), 7u * 600);
  EXPECT_EQ(fs::file_size(fs::path(board) / "WC" / "USERS" / "ALLUSERS.DAT"), 4 * conferences::allusers::RecordLength(7));
  EXPECT_EQ(ReadFile(fs::path(board) / "DORVANE.CFG").find("DRIVE"), std::string::npos);
}

}  // namespace
