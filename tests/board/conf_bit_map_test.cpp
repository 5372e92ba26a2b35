#include <gtest/gtest.h>

#include <array>

#include "board/conf_bit_map.h"
#include "board/renumbering.h"
#include "board_fixture.h"

namespace {

using board::ConfBitMap;

TEST(ConfBitMap, BitPositions) {
  struct Case {
    uint16_t n;
    std::size_t byte;
    uint8_t value;
  };
  const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {999, 124, 0x80}, {1007, 125, 0x80}};
  for (const Case& c : cases) {
    ConfBitMap map{};
    board::SetConfBit(map, c.n);
    for (std::size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i], i == c.byte ? c.value : 0) << "n=" << c.n << " byte " << i;
    EXPECT_TRUE(board::TestConfBit(map, c.n)) << c.n;
    map[c.byte] = static_cast<uint8_t>(~c.value);
    EXPECT_FALSE(board::TestConfBit(map, c.n)) << c.n;
  }
}

TEST(ConfBitMap, SetKeepsOtherBitsAndNumbersPastTheMapHaveNoBit) {
  ConfBitMap map{};
  board::SetConfBit(map, 3);
  board::SetConfBit(map, 5);
  EXPECT_EQ(map[0], 0x28);
  ConfBitMap full;
  full.fill(0xFF);
  EXPECT_FALSE(board::TestConfBit(full, 1008));
  EXPECT_FALSE(board::TestConfBit(full, 65535));
  ConfBitMap untouched = map;
  board::SetConfBit(map, 1008);
  board::SetConfBit(map, 40000);
  EXPECT_EQ(map, untouched);
}

TEST(ConfBitMap, LoadAndStoreCopy126Bytes) {
  uint8_t bytes[130];
  for (int i = 0; i < 130; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  ConfBitMap map = board::LoadConfBitMap(bytes + 1);
  EXPECT_EQ(map[0], 2);
  EXPECT_EQ(map[125], 127);
  uint8_t out[130] = {};
  board::StoreConfBitMap(map, out + 2);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[127], 127);
  EXPECT_EQ(out[128], 0);
}

conferences::ConfList List(std::pmr::memory_resource* pool, int n) {
  conferences::ConfList list{pool};
  for (int k = 0; k < n; ++k) {
    conferences::ConfNode node;
    node.Number = static_cast<uint16_t>(k);
    node.Name.Assign("C" + std::to_string(k));
    list.push_back(node);
  }
  return list;
}

conferences::ConfNode& At(conferences::ConfList& list, uint16_t number) {
  for (auto& node : list)
    if (node.Number == number) return node;
  throw std::runtime_error("missing");
}

TEST(ConfBitMap, RemapDeletedAndClearedBothWays) {
  // Conferences 0 to 7, 4 deleted and 6 cleared; a map allowing 1, 4, 5 and
  // 6 (and 20, which no conference has) gives bits 1 and 4.
  conferences::ConfList list = List(std::pmr::new_delete_resource(), 8);
  At(list, 4).Deleted = true;
  At(list, 6).Cleared = true;
  ConfBitMap old{};
  for (uint16_t n : {1, 4, 5, 6, 20}) board::SetConfBit(old, n);
  ConfBitMap expected{};
  board::SetConfBit(expected, 1);
  board::SetConfBit(expected, 4);

  std::vector<std::string> shown;
  uint16_t count = 0;
  ConfBitMap walked = board::RemapConfBitMap(
      list, old, [&](const conferences::ConfNode& node) { shown.push_back(node.Name.Str()); }, &count);
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(shown, (std::vector<std::string>{"C1", "C5"}));

  shown.clear();
  ConfBitMap planned = board::RemapConfBitMap(board::MakeRenumbering(list), old, [&](const conferences::ConfNode& node) {
    shown.push_back(node.Name.Str());
  });
  EXPECT_EQ(planned, expected);
  EXPECT_EQ(shown, (std::vector<std::string>{"C1", "C5"}));
}

TEST(ConfBitMap, RemapFollowsAMovedConference) {
  // 2 moved in front of 6 in 0..7: old 3..5 become 2..4, old 2 becomes 5.
  conferences::ConfList list = List(std::pmr::new_delete_resource(), 8);
  list.splice(std::next(list.begin(), 6), list, std::next(list.begin(), 2));
  ConfBitMap old{};
  board::SetConfBit(old, 2);
  board::SetConfBit(old, 7);
  ConfBitMap expected{};
  board::SetConfBit(expected, 5);
  board::SetConfBit(expected, 7);
  EXPECT_EQ(board::RemapConfBitMap(list, old, nullptr), expected);
  EXPECT_EQ(board::RemapConfBitMap(board::MakeRenumbering(list), old, nullptr), expected);
}

TEST(Renumbering, LiveNewNumberIsFindNewNumber) {
  conferences::ConfList list = List(std::pmr::new_delete_resource(), 6);
  At(list, 1).Deleted = true;
  At(list, 3).Cleared = true;
  list.splice(list.begin(), list, std::next(list.begin(), 5));  // 5 to the front
  const board::Renumbering renumbering = board::MakeRenumbering(list);
  ASSERT_EQ(renumbering.Entries.size(), 5u);
  EXPECT_EQ(renumbering.Entries[0].OldNumber, 5);
  for (uint16_t old = 0; old < 12; ++old) {
    std::optional<uint16_t> expected = conferences::FindNewNumber(list, old);
    int32_t got = board::LiveNewNumber(renumbering, old);
    EXPECT_EQ(got, expected ? *expected : -1) << old;
  }
}

}  // namespace

namespace {

TEST(ConfBitMap, RunsThroughARenumberingGiveTheListWalksBits) {
  // Long runs (more than 56 bits), bits past the list, 1000 to 1007, and a
  // list with a duplicated number (the walk's own answer).
  struct Edit {
    const char* name;
    int conferences;
    std::function<void(conferences::ConfList&)> apply;
  };
  const Edit edits[] = {
      {"identity", 1000, [](conferences::ConfList&) {}},
      {"last to the front, ten deleted, ten cleared", 1000,
       [](conferences::ConfList& list) {
         list.splice(list.begin(), list, std::prev(list.end()));
         for (int k = 0; k < 10; ++k) {
           At(list, static_cast<uint16_t>(17 + 61 * k)).Deleted = true;
           At(list, static_cast<uint16_t>(40 + 83 * k)).Cleared = true;
         }
       }},
      {"cleared at the edges of the map's words, a run of them", 1000,
       [](conferences::ConfList& list) {
         list.splice(list.begin(), list, std::prev(list.end()));
         for (uint16_t number : {0, 62, 63, 64, 127, 128, 500, 501, 502, 998, 999}) At(list, number).Cleared = true;
       }},
      {"reversed", 300, [](conferences::ConfList& list) { list.reverse(); }},
      {"duplicate number", 20, [](conferences::ConfList& list) { At(list, 7).Number = 3; }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    conferences::ConfList list = List(std::pmr::new_delete_resource(), edit.conferences);
    edit.apply(list);
    const board::Renumbering renumbering = board::MakeRenumbering(list);
    uint64_t state = 12345;
    for (int round = 0; round < 20; ++round) {
      ConfBitMap old{};
      for (auto& byte : old) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<uint8_t>(round == 0 ? 0xFF : state >> 56);
      }
      const ConfBitMap walked = board::RemapConfBitMap(list, old, nullptr);
      EXPECT_EQ(board::RemapConfBitMap(renumbering, old, nullptr), walked) << "round " << round;
      // Remapped where it stands, between bytes that must stay as they are.
      std::array<uint8_t, board::kConfBitMapSize + 4> stored;
      stored.fill(0xA5);
      board::StoreConfBitMap(old, stored.data() + 2);
      board::RemapConfBitMapAt(renumbering, stored.data() + 2);
      EXPECT_EQ(board::LoadConfBitMap(stored.data() + 2), walked) << "round " << round;
      EXPECT_EQ(stored[0], 0xA5);
      EXPECT_EQ(stored[1], 0xA5);
      EXPECT_EQ(stored[board::kConfBitMapSize + 2], 0xA5);
      EXPECT_EQ(stored[board::kConfBitMapSize + 3], 0xA5);
    }
  }
}

}  // namespace
