/*
 * Checks the rules that rewrite single lines of the mail files after conferences get new numbers,
 * and the list that sorts such lines. In the rule tests an order string becomes a conference list,
 * the list becomes a table from old to new numbers, and the rule takes a line, that table and a
 * text buffer. What comes back is a kind with text, an optional or plain text, compared with what
 * the case expects. The sorting tests insert lines into a list backed by a memory pool, walk it
 * from the head and release it.
 */
#include "mailers/line_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dos/host/memory_pool.h"
#include "dos/run_time_error.h"
#include "support/conf_list.h"
#include "support/errors.h"

namespace {

using conferences::ConfList;
using conferences::ConfNode;
using mailers::AreaLineKind;
using mailers::ConfLineKind;
using mailers::ListEntry;
using support::MakeList;

// New numbers: 9->0 0->1 1->2 8->3 (7 deleted) 2->4 3->5 4->6 6->7 10->8
// 11->9 12->10 13->11 5->12 14->13 (15 cleared, counts 14) 16->15 17->16.
const char* const kOrder = "9 0 1 8 7d 2 3 4 6 10 11 12 13 5 14 15c 16 17";

// Gives a word for the kind, so a failed comparison prints text and not an enum value.
const char* KindName(AreaLineKind kind) {
  return kind == AreaLineKind::kKept ? "kept" : kind == AreaLineKind::kRenumbered ? "renumbered" : "dropped";
}

// The form of the old number decides that of the new one: 5 becomes 12, but 06, with its leading
// zero, becomes 007, filled to three digits. A number of more than three digits is dropped even if
// its value is known, as with 0005. A first field that is not all digits, such as 5x or +5, keeps
// the line, trimmed at both ends.
TEST(RenumberAreaLine, RenumbersKeepsAndDrops) {
  struct Case {
    const char* line;
    AreaLineKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {"5 FIDO 1:100/1", AreaLineKind::kRenumbered, "12 FIDO 1:100/1"},
      {"06 FIDO", AreaLineKind::kRenumbered, "007 FIDO"},
      {"8 FIDO", AreaLineKind::kRenumbered, "3 FIDO"},
      {"0 FIDO", AreaLineKind::kRenumbered, "1 FIDO"},
      {"9 FIDO", AreaLineKind::kRenumbered, "0 FIDO"},
      {"005 FIDO", AreaLineKind::kRenumbered, "012 FIDO"},
      {"09 FIDO", AreaLineKind::kRenumbered, "000 FIDO"},
      {"5,FIDO,1:100/1", AreaLineKind::kRenumbered, "12,FIDO,1:100/1"},
      {"06;FIDO", AreaLineKind::kRenumbered, "007;FIDO"},
      {"  5 FIDO   1:100/1  ", AreaLineKind::kRenumbered, "12 FIDO   1:100/1"},
      {"5\tFIDO\t1:100/1", AreaLineKind::kRenumbered, "12\tFIDO\t1:100/1"},
      {",5 FIDO", AreaLineKind::kRenumbered, ",12 FIDO"},
      {"7 DELETED", AreaLineKind::kDropped, ""},
      {"15 CLEARED", AreaLineKind::kDropped, ""},
      {"99 UNKNOWN", AreaLineKind::kDropped, ""},
      {"1234 FOUR_DIGITS", AreaLineKind::kDropped, ""},
      {"0005 FOUR_CHARACTERS", AreaLineKind::kDropped, ""},
      {"AREA_TAG 5", AreaLineKind::kKept, "AREA_TAG 5"},
      {"  5x FIDO ", AreaLineKind::kKept, "5x FIDO"},
      {"123abc FIDO", AreaLineKind::kKept, "123abc FIDO"},
      {"+5 FIDO", AreaLineKind::kKept, "+5 FIDO"},
      {"p 5 FIDO", AreaLineKind::kKept, "p 5 FIDO"},
      {"  P5 FIDO  ", AreaLineKind::kKept, "P5 FIDO"},
      {";5 FIDO", AreaLineKind::kKept, ";5 FIDO"},
      {"   ; comment  ", AreaLineKind::kKept, "; comment"},
      {"", AreaLineKind::kKept, ""},
      {" \t  ", AreaLineKind::kKept, ""},
      {",,,", AreaLineKind::kKept, ",,,"},
  };
  ConfList list = MakeList(kOrder);
  // One buffer serves all the cases, so text left by an earlier line would show up in a later
  // result.
  std::string text;
  for (const Case& c : cases) {
    mailers::AreaLine result = mailers::RenumberAreaLine(c.line, conferences::MakeNewNumberTable(list), text);
    EXPECT_EQ(KindName(result.Kind), std::string(KindName(c.kind))) << "line: \"" << c.line << "\"";
    // A dropped line has no text to compare; its expected string only fills the column.
    if (c.kind != AreaLineKind::kDropped) {
      EXPECT_EQ(result.Line, c.expected) << "line: \"" << c.line << "\"";
    }
  }
}

// A renumbered line is built anew as two spaces, the keyword and the number, so a note after the
// number is lost. A line whose number has no new one is trimmed and put behind "; ", which is as
// wide as those two spaces. The keyword is matched in capitals and within the first word, so
// XNETMAIL counts while "ECHO NETMAIL 5" is only trimmed.
TEST(NetmailLine, RenumbersCommentsOutAndTrims) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"NETMAIL 5", "  NETMAIL 12"},
      {"NETMAIL 8", "  NETMAIL 3"},
      {"  NETMAIL 06  ", "  NETMAIL 007"},
      {"NETMAIL 5   ; the netmail area", "  NETMAIL 12"},
      {"NETMAIL\t5", "  NETMAIL 12"},
      {"XNETMAIL 5", "  NETMAIL 12"},
      {"NETMAIL 7", "; NETMAIL 7"},
      {"   NETMAIL 15  ", "; NETMAIL 15"},
      {"NETMAIL 99", "; NETMAIL 99"},
      {"NETMAIL 1234", "; NETMAIL 1234"},
      {"NETMAIL AREA", "NETMAIL AREA"},
      {"  NETMAIL 5x ", "NETMAIL 5x"},
      {"; NETMAIL 5", "; NETMAIL 5"},
      {"netmail 5", "netmail 5"},
      {"  ECHO NETMAIL  ", "ECHO NETMAIL"},
      {"ECHO NETMAIL 5", "ECHO NETMAIL 5"},
      {"  SYSTEM Sample  ", "SYSTEM Sample"},
      {"", ""},
  };
  ConfList list = MakeList(kOrder);
  std::string text;
  for (const Case& c : cases) EXPECT_EQ(mailers::NetmailLine(c.line, conferences::MakeNewNumberTable(list), text), c.expected) << "line: \"" << c.line << "\"";
}

// The new number is filled with spaces to a width of three, or with zeros if the old one began
// with a zero: 8 gives "  3", 06 gives "007". Everything around it stays, including the second 5
// in "conf 5  ; note 5". A comma ends the keyword but an equals sign does not, so "CONF=5" is no
// CONF line, while "CONF = 5" is one.
TEST(TnetConfLine, RenumbersRemovesOrKeepsBlocks) {
  struct Case {
    const char* order;
    const char* line;
    ConfLineKind kind;
    const char* expected;
  };
  const Case cases[] = {
      {kOrder, "CONF 8", ConfLineKind::kRenumbered, "CONF   3"},
      {kOrder, "CONF 5", ConfLineKind::kRenumbered, "CONF  12"},
      {kOrder, "CONF 06", ConfLineKind::kRenumbered, "CONF 007"},
      {"0 1 2 3 4 5 6 123", "CONF 123", ConfLineKind::kRenumbered, "CONF   7"},
      {kOrder, "  conf 5  ; note 5", ConfLineKind::kRenumbered, "  conf  12  ; note 5"},
      {kOrder, ";CONF 5", ConfLineKind::kRenumbered, ";CONF  12"},
      {kOrder, "CONF,=5", ConfLineKind::kRenumbered, "CONF,= 12"},
      {kOrder, "CONF = 5", ConfLineKind::kRenumbered, "CONF =  12"},
      {kOrder, "CONF\t5", ConfLineKind::kRenumbered, "CONF\t 12"},
      {kOrder, "CONF=5", ConfLineKind::kNotConf, "CONF=5"},
      {kOrder, "CONFX 5", ConfLineKind::kNotConf, "CONFX 5"},
      {kOrder, "  NAME 5  ", ConfLineKind::kNotConf, "  NAME 5  "},
      {kOrder, "CONF 7", ConfLineKind::kRemoveBlock, ""},
      {kOrder, "CONF 15", ConfLineKind::kRemoveBlock, ""},
      {kOrder, "CONF 99", ConfLineKind::kRemoveBlock, ""},
      {kOrder, "CONF 1234", ConfLineKind::kRemoveBlock, ""},
      {kOrder, "CONF", ConfLineKind::kKeepBlock, "CONF"},
      {kOrder, "CONF AREA", ConfLineKind::kKeepBlock, "CONF AREA"},
      {kOrder, "CONF 5x", ConfLineKind::kKeepBlock, "CONF 5x"},
  };
  std::string text;
  for (const Case& c : cases) {
    // One case has its own order, in which 123 is the eighth entry and so becomes 7.
    ConfList list = MakeList(c.order);
    mailers::ConfLine result = mailers::TnetConfLine(c.line, conferences::MakeNewNumberTable(list), text);
    EXPECT_EQ(static_cast<int>(result.Kind), static_cast<int>(c.kind)) << "line: \"" << c.line << "\"";
    if (c.kind != ConfLineKind::kRemoveBlock) {
      EXPECT_EQ(result.Line, c.expected) << "line: \"" << c.line << "\"";
    }
  }
}

// The table answers as the walk of the list does, for every old number,
// with a number borne twice (the first live one counts) and one past all.
TEST(NewNumberTable, AnswersAsTheListWalk) {
  // In the second order the first 2 follows a live 3 and a cleared 3 that still counts, so 2 stays
  // 2; the 1 to find is the live one after the deleted one. The last order has no live entry at
  // all.
  for (const char* order : {kOrder, "3 3c 2 2 1d 1 0", "", "4d 4c"}) {
    ConfList list = MakeList(order);
    const conferences::NewNumberTable table = conferences::MakeNewNumberTable(list);
    for (uint16_t number = 0; number < 40; ++number)
      EXPECT_EQ(conferences::FindNewNumber(table, number), conferences::FindNewNumber(list, number))
          << order << " number " << number;
  }
}

// Only the number's characters change; case, spacing and the rest of the line stay, without
// trimming. The number must be written plainly, so 05 and +5 remove the line although 5 has a new
// number, and so does a keyword with nothing after it.
TEST(ShortnameLine, RenumbersOrRemoves) {
  struct Case {
    const char* line;
    const char* expected;  // nullptr: removed
  };
  const Case cases[] = {
      {"SHORTNAME 5 AREA5", "SHORTNAME 12 AREA5"},
      {"SHORTNAME 9 GENERAL", "SHORTNAME 0 GENERAL"},
      {"  shortname,  5 = FIDO ", "  shortname,  12 = FIDO "},
      {";SHORTNAME 5 X", ";SHORTNAME 12 X"},
      {"SHORTNAME\t5\tX", "SHORTNAME\t12\tX"},
      {"SHORTNAME 05 X", nullptr},
      {"SHORTNAME +5 X", nullptr},
      {"SHORTNAME 7 DELETED", nullptr},
      {"SHORTNAME 15 CLEARED", nullptr},
      {"SHORTNAME 99 UNKNOWN", nullptr},
      {"SHORTNAME 1234 X", nullptr},
      {"SHORTNAME", nullptr},
      {"SHORTNAME=5", "SHORTNAME=5"},
      {"  SYSTEM Sample  ", "  SYSTEM Sample  "},
      {"", ""},
  };
  ConfList list = MakeList(kOrder);
  std::string text;
  for (const Case& c : cases) {
    // The optional tells a removed line from an empty one that is kept.
    std::optional<std::string_view> result = mailers::ShortnameLine(c.line, conferences::MakeNewNumberTable(list), text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(result.has_value()) << "line: \"" << c.line << "\" gave \"" << result.value_or("") << "\"";
    } else {
      EXPECT_EQ(result.value_or("<removed>"), c.expected) << "line: \"" << c.line << "\"";
    }
  }
}

// Only a dot after the last separator starts an extension: MAIL.D\ECHOAREA gets .DVN appended, and
// AREAS.OLD.BBS loses just .BBS.
TEST(ForceExtension, ReplacesOrAppends) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\MAIL\\AREAS.BBS", "$$$", "C:\\MAIL\\AREAS.$$$"},
      {"C:\\MAIL\\AREAS.BBS", "DVN", "C:\\MAIL\\AREAS.DVN"},
      {"C:\\MAIL\\ECHOAREA", "$$$", "C:\\MAIL\\ECHOAREA.$$$"},
      {"C:\\MAIL.D\\ECHOAREA", "DVN", "C:\\MAIL.D\\ECHOAREA.DVN"},
      {"/srv/mail.d/echoarea", "dvn", "/srv/mail.d/echoarea.dvn"},
      {"AREAS.OLD.BBS", "$$$", "AREAS.OLD.$$$"},
      {"AREAS.", "$$$", "AREAS.$$$"},
      {"tnet.cfg", "dvn", "tnet.dvn"},
  };
  for (const Case& c : cases) EXPECT_EQ(mailers::ForceExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(FileNamePart, TakesTextAfterLastSeparator) {
  EXPECT_EQ(mailers::FileNamePart("C:\\MAIL\\areas.bbs"), "areas.bbs");
  EXPECT_EQ(mailers::FileNamePart("C:areas.bbs"), "areas.bbs");
  EXPECT_EQ(mailers::FileNamePart("/srv/mail/Echo.Are"), "Echo.Are");
  EXPECT_EQ(mailers::FileNamePart("AREAS.BBS"), "AREAS.BBS");
}

// A line of blanks ends the areas list wherever it stands, but ends the tnet list only as the
// first line and is skipped later on.
TEST(ListEntries, AreasListEndsAtBlankEntryTnetListAtEmptyLine) {
  struct Case {
    const char* line;
    bool first;
    ListEntry areas;
    ListEntry tnet;
  };
  const Case cases[] = {
      {"C:\\MAIL\\A.BBS", true, ListEntry::kFile, ListEntry::kFile},
      {"  C:\\MAIL\\A.BBS  ", false, ListEntry::kFile, ListEntry::kFile},
      {";C:\\MAIL\\A.BBS", false, ListEntry::kSkip, ListEntry::kSkip},
      {"  ; comment", true, ListEntry::kSkip, ListEntry::kSkip},
      {"", false, ListEntry::kEnd, ListEntry::kEnd},
      {"", true, ListEntry::kEnd, ListEntry::kEnd},
      {"   ", false, ListEntry::kEnd, ListEntry::kSkip},
      {"\t", true, ListEntry::kEnd, ListEntry::kEnd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(mailers::AreasListEntry(c.line)), static_cast<int>(c.areas)) << '"' << c.line << '"';
    EXPECT_EQ(static_cast<int>(mailers::TnetListEntry(c.line, c.first)), static_cast<int>(c.tnet))
        << '"' << c.line << "\" first " << c.first;
  }
}

TEST(SortedAreaLines, AscendingKeysEqualKeysInArrivalOrderPoolReleasedWhole) {
  dos::MemoryPool pool;
  mailers::SortedAreaLines lines{&pool, std::nullopt, nullptr};
  // The keys compare as numbers, so 10 comes after 5, and a comma or tab ends a key as a space
  // does.
  const char* arrivals[] = {"5 a", "3 b", "5,c", "3\td", "10 e", "0 f", "10 g", "1 h"};
  for (const char* line : arrivals) mailers::InsertSortedAreaLine(lines, line);
  EXPECT_LT(pool.Free(), dos::kPoolBudget);

  std::vector<std::string> order;
  for (mailers::SortedAreaLine* node = lines.Head; node != nullptr; node = node->Next) order.emplace_back(node->Line);
  const std::vector<std::string> expected = {"0 f", "1 h", "3 b", "3\td", "5 a", "5,c", "10 e", "10 g"};
  EXPECT_EQ(order, expected);

  mailers::ReleaseSortedAreaLines(lines);
  EXPECT_EQ(lines.Head, nullptr);
  EXPECT_EQ(pool.Free(), dos::kPoolBudget);
}

// Many lines with few keys, arriving in runs up, runs down and scattered:
// the list is the arrivals stably sorted by key, ties in arrival order.
TEST(SortedAreaLines, AStableSortOfTheArrivalsByKey) {
  std::vector<std::pair<int, std::string>> arrivals;
  // The tag is the line's place in the arrivals, which makes lines with the same key tell apart:
  // key 3 comes as "3 tag3" on the way up and "3 tag21" on the way down.
  const auto arrive = [&](int key) {
    arrivals.emplace_back(key, std::to_string(key) + " tag" + std::to_string(arrivals.size()));
  };
  for (int key = 0; key < 12; ++key) arrive(key);
  for (int key = 12; key >= 0; --key) arrive(key);
  // A fixed seed gives the same scattered keys, 0 to 19, on each run.
  uint32_t state = 7;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    arrive(static_cast<int>((state >> 16) % 20));
  }
  // The highest key goes to the tail, and the 0 right after it must go back to the front, behind
  // the earlier zeros and before the first 1.
  arrive(999);
  arrive(0);
  std::vector<std::pair<int, std::string>> expected = arrivals;
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  dos::MemoryPool pool;
  mailers::SortedAreaLines lines{&pool, std::nullopt, nullptr};
  for (const auto& arrival : arrivals) mailers::InsertSortedAreaLine(lines, arrival.second);
  std::vector<std::string> order;
  for (mailers::SortedAreaLine* node = lines.Head; node != nullptr; node = node->Next) order.emplace_back(node->Line);
  std::vector<std::string> expectedOrder;
  for (const auto& arrival : expected) expectedOrder.push_back(arrival.second);
  EXPECT_EQ(order, expectedOrder);
  mailers::ReleaseSortedAreaLines(lines);
}

TEST(SortedAreaLines, ExhaustedPoolIsTheRunTimeError) {
  dos::MemoryPool pool(8192);
  mailers::SortedAreaLines lines{&pool, std::nullopt, nullptr};
  // At 252 characters a line, 33 lines hold 8316 characters, more than the pool's 8192 bytes, so
  // the hundred insertions cannot all succeed.
  std::string line = "5 " + std::string(250, 'x');
  EXPECT_EQ(support::RunTimeCodeOf([&] {
              for (int i = 0; i < 100; ++i) mailers::InsertSortedAreaLine(lines, line);
            }),
            dos::kHeapOverflow);
  // The lines inserted before the error are still in the list, and the failed insertion must not
  // have kept bytes of its own.
  mailers::ReleaseSortedAreaLines(lines);
  EXPECT_EQ(pool.Free(), 8192u);
}

}  // namespace
