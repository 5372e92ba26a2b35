// The board record files' rewrites as transforms of records on bytes,
// against the reference numbering of board_fixture.h.
#include <gtest/gtest.h>

#include <cstring>

#include "board/updaters.h"
#include "board_fixture.h"
#include "support/conf_list.h"
#include "support/run_parts.h"

namespace {

using namespace board_test;
namespace allusers = conferences::allusers;

// Lays the pieces end to end in the order they were added. A piece is a pointer and a size, so the
// memory behind it must still be there when this is called.
Bytes Joined(const board::RecordPieces& pieces) {
  Bytes bytes;
  for (const dos::Piece& piece : pieces.Pieces) {
    const auto* data = static_cast<const uint8_t*>(piece.Data);
    bytes.insert(bytes.end(), data, data + piece.Size);
  }
  return bytes;
}

// Conference n is bit n % 8 of byte n / 8, lowest bit first: 10 sets 0x04 in byte 1. Bits already
// set stay.
void SetBits(uint8_t* map, std::initializer_list<int> bits) {
  for (int n : bits) map[n / 8] |= static_cast<uint8_t>(1 << (n % 8));
}

// A user record of count entries: entry n holds n + 1 in each byte.
Bytes UserRecord(std::size_t count, uint16_t field) {
  Bytes record(allusers::RecordLength(count), 0);
  record[allusers::kName] = 3;
  std::memcpy(&record[allusers::kName + 1], "Ann", 3);
  // The two maps differ, so writing one in place of the other would show.
  SetBits(&record[allusers::kFirstMap], {0, 2, 5, 7});
  SetBits(&record[allusers::kSecondMap], {1, 5, 6});
  conferences::PutU16(&record[allusers::kConferenceField], field);
  // Counting from n + 1 keeps entry 0 apart from an entry that was filled with zeros.
  for (std::size_t n = 0; n < count; ++n)
    std::memset(&record[allusers::kEntries + n * allusers::kEntrySize], static_cast<int>(n + 1), allusers::kEntrySize);
  return record;
}

// Builds the wanted record from the old one and the reference numbering alone, without calling the
// code under test. What lies before the entries is copied, then the two maps and the conference
// field are replaced.
Bytes ExpectedUser(const Bytes& old, std::size_t outCount, const Reference& reference) {
  // The number of entries is not stored with the bytes but follows from the record's length.
  const std::size_t inCount = (old.size() - allusers::kEntries) / allusers::kEntrySize;
  Bytes expected(old.begin(), old.begin() + allusers::kEntries);
  for (std::size_t map : {allusers::kFirstMap, allusers::kSecondMap}) {
    const Bytes remapped = ReferenceMap(reference, &old[map]);
    std::copy(remapped.begin(), remapped.end(), expected.begin() + static_cast<std::ptrdiff_t>(map));
  }
  const uint16_t field = U16(&old[allusers::kConferenceField]);
  // The field holds a conference number and must follow it to its new place; a number the
  // reference does not count as live becomes 0.
  conferences::PutU16(&expected[allusers::kConferenceField],
                      static_cast<uint16_t>(reference.live[field] ? reference.newOf[field] : 0));
  // Zero-fills the whole entry area first, so a place that gets no old entry ends as zeros.
  expected.resize(allusers::RecordLength(outCount), 0);
  for (std::size_t n = 0; n < outCount && n < reference.oldAt.size(); ++n) {
    const std::size_t from = static_cast<std::size_t>(reference.oldAt[n]);
    // An old number past the entries of this record has nothing to copy. With order 0 1 9 2 3 and
    // 4 entries, place 2 wants entry 9 and stays zero, while places 3 and 4 take entries 2 and 3.
    if (from >= inCount) continue;
    std::memcpy(&expected[allusers::kEntries + n * allusers::kEntrySize],
                &old[allusers::kEntries + from * allusers::kEntrySize], allusers::kEntrySize);
  }
  return expected;
}

TEST(RecordTransforms, UserRecordsTakeTheirEntriesInTheNewOrder) {
  struct Case {
    const char* name;
    const char* order;
    // outCount is the number of list entries not marked deleted. In the third case 8 entries lose
    // 1 and 6, which leaves 6, since the cleared 4 keeps its place.
    std::size_t inCount, outCount;
    uint16_t field;
  };
  const Case cases[] = {
      {"a move, in place", "7 0 1 2 3 4 5 6", 8, 8, 7},
      {"a deletion, written anew", "0 1 2d 3 4 5 6 7", 8, 7, 3},
      {"deleted and cleared, the field's conference cleared", "3 0 1d 2 4c 5 6d 7", 8, 6, 4},
      {"runs broken at every entry", "7 6 5 4 3 2 1 0", 8, 8, 2},
      {"a conference past the record read", "0 1 9 2 3", 4, 5, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::HeadlessParts run;
    const conferences::ConfList list = support::MakeList(c.order);
    const board::Renumbering renumbering = board::MakeRenumbering(list);
    const std::size_t inLength = allusers::RecordLength(c.inCount), outLength = allusers::RecordLength(c.outCount);
    board::UserRemap remap(renumbering, inLength, outLength, run.state.Screen);
    Bytes record = UserRecord(c.inCount, c.field);
    // Shape gets a writable pointer, so the expected record has to come from a copy made before
    // the call.
    const Bytes old = record;
    board::RecordPieces pieces;
    // True stands for a record that was remapped; the record passed over further down gives false.
    EXPECT_TRUE(remap.Shape(record.data(), pieces));
    EXPECT_EQ(Joined(pieces), ExpectedUser(old, c.outCount, ReferenceNumbering(list)));

    // A record passed over is copied as read, cut to the new length.
    Bytes passed = UserRecord(c.inCount, c.field);
    // A nonzero value here makes Shape leave the maps, the field and the order of the entries
    // alone.
    conferences::PutU32(&passed[allusers::kPassOver], 1);
    board::RecordPieces copied;
    EXPECT_FALSE(remap.Shape(passed.data(), copied));
    Bytes cut = passed;
    cut.resize(outLength, 0);
    EXPECT_EQ(Joined(copied), cut);

    // The header value shrinks by as much as a record does.
    Bytes header(inLength, 0);
    conferences::PutU32(&header[allusers::kHeaderValue], 100000);
    remap.RenewHeader(header.data());
    // Equal lengths leave 100000 as it is. In the last case the new record is longer: the unsigned
    // difference wraps, and subtracting it wraps back to 100000 plus the growth.
    EXPECT_EQ(U32(&header[allusers::kHeaderValue]), 100000 - (inLength - outLength));
  }
}

// The return value must say whether the map's bytes changed, which is not the same as whether the
// numbering did.
TEST(RecordTransforms, SecurityLevelChangedOnlyWhenItsMapIs) {
  namespace seclevel = conferences::seclevel;
  struct Case {
    const char* order;
    std::initializer_list<int> bits;
    bool changed;
  };
  // With 1 deleted, bits 0 and 3 become 0 and 2. In the last case every conference gets a new
  // number, but an empty map stays empty and counts as unchanged.
  const Case cases[] = {
      {"0 1 2 3", {0, 2}, false},
      {"0 1d 2 3", {0, 3}, true},
      {"0 1d 2 3", {1}, true},  // its only bit is gone
      {"0 1 2c 3", {0, 2}, true},
      {"3 0 1 2", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    support::HeadlessParts run;
    const conferences::ConfList list = support::MakeList(c.order);
    // A nonzero filling makes a stray write outside the map visible when the whole record is
    // compared.
    Bytes record(seclevel::kRecordSize, 0x11);
    std::fill(record.begin() + seclevel::kMap, record.begin() + seclevel::kMap + board::kConfBitMapSize, 0);
    record[seclevel::kName] = 0;
    SetBits(&record[seclevel::kMap], c.bits);
    Bytes expected = record;
    // Worked out before the remapping, which overwrites the old map in the record.
    const Bytes map = ReferenceMap(ReferenceNumbering(list), &record[seclevel::kMap]);
    std::copy(map.begin(), map.end(), expected.begin() + seclevel::kMap);
    EXPECT_EQ(board::RemapSecLevel(record.data(), board::MakeRenumbering(list), run.state.Screen), c.changed);
    EXPECT_EQ(record, expected);
  }
}

TEST(RecordTransforms, ConfDescDefinitionsReadByOldNumberInTheNewOrder) {
  namespace confdesc = conferences::confdesc;
  support::HeadlessParts run;
  const conferences::ConfList list = support::MakeList("3 0 1d 2c");
  // Record n of the old file holds n + 1 in every byte and a name of one letter.
  Bytes old(4 * confdesc::kRecordSize);
  // The filling tells which old record a written one came from: a byte of 4 means old record 3.
  for (std::size_t n = 0; n < 4; ++n) {
    std::fill_n(old.begin() + static_cast<std::ptrdiff_t>(n * confdesc::kRecordSize), confdesc::kRecordSize, n + 1);
    old[n * confdesc::kRecordSize + confdesc::kName] = 1;
  }
  std::vector<uint64_t> offsets;
  Bytes written;
  board::RenumberConfDesc(
      list,
      [&](uint64_t offset, uint8_t* record, std::size_t size) {
        offsets.push_back(offset);
        std::memcpy(record, &old[offset], size);
      },
      [&](const uint8_t* record, std::size_t size) { written.insert(written.end(), record, record + size); },
      run.state.Screen);
  // The reads follow the new order by old number: 3, 0, 2. The deleted 1 is not read, but the
  // cleared 2 is, because its definition is still written out.
  EXPECT_EQ(offsets, (std::vector<uint64_t>{3 * confdesc::kRecordSize, 0, 2 * confdesc::kRecordSize}));
  ASSERT_EQ(written.size(), 3 * confdesc::kRecordSize);
  // The cleared conference 2 comes third of those kept, so it is the written record with index 2.
  const uint8_t* cleared = &written[2 * confdesc::kRecordSize];
  // The number in the definition becomes its place in the new file, whatever the old record held.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(U16(&written[i * confdesc::kRecordSize + confdesc::kNumber]), i);
  EXPECT_EQ(written[confdesc::kMsgPath], 4);  // the rest of the definition as it was
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cleared + confdesc::kName + 1), cleared[confdesc::kName]),
            conferences::kClearedName);
}

TEST(RecordTransforms, MakeWildCountsAndStoresTheConferencesLeft) {
  namespace makewild = conferences::makewild;
  support::HeadlessParts run;
  const conferences::ConfList list = support::MakeList("4 0 1d 2c 3 5d");
  Bytes record(makewild::kRecordSize, 0);
  SetBits(&record[makewild::kActiveMap], {0, 1, 2, 4});
  const Bytes map = ReferenceMap(ReferenceNumbering(list), &record[makewild::kActiveMap]);
  // Of six conferences 1 and 5 are deleted, which leaves 4. The cleared 2 still counts, although
  // its bit goes.
  EXPECT_EQ(board::RemapMakeWild(record.data(), list, run.state.Screen), 4);
  EXPECT_EQ(U16(&record[makewild::kConfCount]), 4);
  // 4 moves to place 0 and 0 to place 1, while bits 1 and 2 belong to a deleted and a cleared
  // conference. Bits 0 and 1 are left.
  EXPECT_EQ(Bytes(record.begin() + makewild::kActiveMap, record.begin() + makewild::kActiveMap + board::kConfBitMapSize),
            map);
}

}  // namespace
