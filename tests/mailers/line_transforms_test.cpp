// The mail files' rewrites as transforms of whole files of lines: what
// each keeps, drops, renumbers and reorders across lines, which the
// one-line rules cannot show.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

#include "conferences/layouts.h"
#include "mailers/updaters.h"
#include "support/conf_list.h"

namespace {

using Lines = std::vector<std::string>;

// New numbers: 9->0 0->1 1->2 8->3 (7 deleted) 2->4 3->5 4->6 6->7 10->8
// 11->9 12->10 13->11 5->12 14->13 (15 cleared).
const char* const kOrder = "9 0 1 8 7d 2 3 4 6 10 11 12 13 5 14 15c 16 17";

using Transform = void (*)(const mailers::LineSource&, const mailers::LineSink&, const conferences::NewNumberTable&);

// Runs a rewrite over lines in memory. At the end the source returns false and leaves the caller's
// string as it was, so a rewrite that ignores the result would see the previous text again. The
// sink copies each view at once, as the text behind it may change with the next line.
Lines Rewritten(const Lines& input, const std::function<void(const mailers::LineSource&, const mailers::LineSink&)>& rewrite) {
  std::size_t next = 0;
  Lines output;
  rewrite(
      [&](std::string& line) {
        if (next == input.size()) return false;
        line = input[next++];
        return true;
      },
      [&](std::string_view line) { output.emplace_back(line); });
  return output;
}

// The first line goes out untouched, even its blanks and a number that would change. When sorting,
// the kept lines come first in file order, then the renumbered ones by new number: 5, 8 and 0
// become 12, 3 and 1 and are written as 1, 3, 12.
TEST(LineTransforms, AreaLinesKeepTheFirstLineAndSortOnlyTheRenumbered) {
  struct Case {
    const char* name;
    bool sorted;
    Lines input, expected;
  };
  const Case cases[] = {
      {"empty", false, {}, {}},
      {"first line as read", false, {"  5 FIDO  "}, {"  5 FIDO  "}},
      {"file order",
       false,
       {"HEADER", "5 FIDO", "; c", "8 NET", "7 GONE", "0 LOCAL"},
       {"HEADER", "12 FIDO", "; c", "3 NET", "1 LOCAL"}},
      {"sorted after the kept lines",
       true,
       {"HEADER", "5 FIDO", "; c", "8 NET", "7 GONE", "0 LOCAL", "AREA_TAG"},
       {"HEADER", "; c", "AREA_TAG", "1 LOCAL", "3 NET", "12 FIDO"}},
  };
  // The list is gone after this statement, so the table must hold what it needs by itself.
  const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(support::MakeList(kOrder));
  for (const Case& c : cases) {
    std::pmr::unsynchronized_pool_resource pool;
    EXPECT_EQ(Rewritten(c.input,
                  [&](const mailers::LineSource& in, const mailers::LineSink& out) {
                    mailers::RewriteAreaLines(in, out, numbers, c.sorted, &pool);
                  }),
              c.expected)
        << c.name;
  }
}

// A tnet block is the CONF line and the four lines after it. A renumbered block is filled up to
// four with empty lines if the file ends early, a kept one is not. A removed block takes its four
// lines unread, so a CONF 8 among them goes too.
TEST(LineTransforms, EachFilesLinesAsItsRuleTakesThem) {
  struct Case {
    const char* name;
    Transform transform;
    Lines input, expected;
  };
  const Case cases[] = {
      {"tnet: renumbered and removed blocks",
       mailers::RewriteTnetBlocks,
       {"NAME x", "CONF 8", "a", "b", "c", "d", "CONF 7", "e", "f", "g", "h", "tail"},
       {"NAME x", "CONF   3", "a", "b", "c", "d", "tail"}},
      {"tnet: a renumbered block cut short is written whole",
       mailers::RewriteTnetBlocks,
       {"CONF 5", "a"},
       {"CONF  12", "a", "", "", ""}},
      {"tnet: a block cut short after a whole one has nothing of it past the end",
       mailers::RewriteTnetBlocks,
       {"CONF 8", "a", "b", "c", "d", "CONF 5", "x"},
       {"CONF   3", "a", "b", "c", "d", "CONF  12", "x", "", "", ""}},
      {"tnet: a kept block cut short stays short", mailers::RewriteTnetBlocks, {"CONF AREA", "a"}, {"CONF AREA", "a"}},
      {"tnet: a removed block takes its four lines, whatever they are",
       mailers::RewriteTnetBlocks,
       {"CONF 7", "x", "CONF 8", "y", "z", "after"},
       {"after"}},
      {"netmail", mailers::RewriteNetmailLines, {"NETMAIL 5", "  x  ", "NETMAIL 7"}, {"  NETMAIL 12", "x", "; NETMAIL 7"}},
      {"shortname",
       mailers::RewriteShortnameLines,
       {"SHORTNAME 5 AREA5", "SHORTNAME 05 X", "OTHER"},
       {"SHORTNAME 12 AREA5", "OTHER"}},
  };
  const conferences::NewNumberTable numbers = conferences::MakeNewNumberTable(support::MakeList(kOrder));
  for (const Case& c : cases) {
    EXPECT_EQ(Rewritten(c.input,
                  [&](const mailers::LineSource& in, const mailers::LineSink& out) { c.transform(in, out, numbers); }),
              c.expected)
        << c.name;
  }
}

// Here 0 is a real new number, as 9 becomes 0, while the deleted 7 and the unknown 99 stay as they
// are.
TEST(LineTransforms, GoMailRecordTakesItsConferencesNewNumberOrKeepsItsOwn) {
  namespace gomail = conferences::gomail;
  const conferences::ConfList list = support::MakeList(kOrder);
  for (auto [old, renewed] : {std::pair<uint16_t, uint16_t>{5, 12}, {9, 0}, {7, 7}, {99, 99}}) {
    std::array<uint8_t, gomail::kRecordSize> record;
    // The filling is not zero, so a write outside the number's field shows up in the comparison of
    // the whole record.
    record.fill(0xA5);
    conferences::PutU16(&record[gomail::kGoMailConf], old);
    std::array<uint8_t, gomail::kRecordSize> expected = record;
    conferences::PutU16(&expected[gomail::kGoMailConf], renewed);
    mailers::RenumberGoMailRecord(record.data(), list);
    EXPECT_EQ(record, expected) << old;
  }
}

}  // namespace
