#include "dos/name_case.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using support::Listing;
using support::TempDir;
using support::WriteFile;

TEST(NameCase, ANewNameIsLowerCaseOnlyBesideAFileNamedInLowerCase) {
  struct Case {
    const char* name;
    const char* model;
    const char* styled;
  };
  const Case cases[] = {
      {"MSG005.$AT", "msg006.dat", "msg005.$at"},
      {"CONFDESC.$$$", "confdesc.dat", "confdesc.$$$"},
      {"orig$$.005", "origin.006", "orig$$.005"},
      {"TNET1.dvn", "tnet1.cfg", "tnet1.dvn"},
      // Any upper-case letter in the model: spelt as written, never raised.
      {"tnet.dvn", "TNET.CFG", "tnet.dvn"},
      {"orig$$.005", "ORIGIN.006", "orig$$.005"},
      {"TNET1.dvn", "TNET1.CFG", "TNET1.dvn"},
      {"echoarea.DVN", "EchoArea", "echoarea.DVN"},
      {"echoarea.DVN", "echoareA", "echoarea.DVN"},
      // No letters to go by: as written.
      {"AREAS.$$$", "123.456", "AREAS.$$$"},
      {"AREAS.$$$", "", "AREAS.$$$"},
      // Only A to Z count and change; code page 437 letters stay as they are.
      {"\x8E" "BER.DVN", "\x84" "ber.dat", "\x8E" "ber.dvn"},
      {"\x84" "ber.dvn", "\x8E" "BER", "\x84" "ber.dvn"},
      {"\x8E" "BER.DVN", "\x84", "\x8E" "BER.DVN"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::NameInCaseOf(c.name, c.model), c.styled) << c.name << " " << c.model;
}

TEST(NameCase, OnlyTheLastComponentOfANameNotOnDiskIsRestyled) {
  TempDir dir;
  WriteFile(dir / "WC/Confdesc.$$$", "left over");
  // On disk in some spelling: kept.
  EXPECT_EQ(dos::NewNameLike(dir / "WC/Confdesc.$$$", dir / "WC/confdesc.dat"), dir / "WC/Confdesc.$$$");
  // Not on disk: the directories keep their spelling, the name takes the model's style.
  EXPECT_EQ(dos::NewNameLike(dir / "WC/ALLUSERS.$$$", dir / "WC/allusers.dat"), dir / "WC/allusers.$$$");
  EXPECT_EQ(dos::NewNameLike(dir / "WC/ALLUSERS.$$$", ""), dir / "WC/ALLUSERS.$$$");
}

TEST(NameCase, CreateFileSpellsANewFileLikeItsModelAndKeepsOneOnDisk) {
  TempDir dir;
  dos::Dos dos;
  dos.Drives['C'] = dir.path;
  WriteFile(dir / "confdesc.dat", "old");
  EXPECT_TRUE(dos::CreateFile(dos, "C:\\CONFDESC.$$$", dir / "confdesc.dat").has_value());
  EXPECT_EQ(Listing(dir.path), "confdesc.$$$ confdesc.dat");
  // Created again under another spelling: the one on disk is replaced.
  EXPECT_TRUE(dos::CreateFile(dos, "C:\\ConfDesc.$$$", dir / "CONFDESC.DAT").has_value());
  EXPECT_EQ(Listing(dir.path), "confdesc.$$$ confdesc.dat");
  // Without a model the name is spelt as written.
  EXPECT_TRUE(dos::CreateFile(dos, "C:\\DORVANE.LOG").has_value());
  EXPECT_EQ(Listing(dir.path), "DORVANE.LOG confdesc.$$$ confdesc.dat");
}

}  // namespace
