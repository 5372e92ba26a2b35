/*
 * Checks that board::ItemProgress puts the same frames on the screen as board::ShowProgress does.
 * A backend keeps what it is asked to present, and the same items are shown once through each way
 * on separate fresh screens, so the two lists of frames can be compared one by one. The second
 * test does the same for the record transforms of board/updaters.h: the expected frames come from
 * ShowProgress calls written out by hand, the actual ones from running the transform.
 */
#include "board/progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/updaters.h"
#include "conferences/layouts.h"
#include "screen/screen_fixture.h"
#include "support/conf_list.h"

namespace {

// Every frame offered to the backend, forced or not, with its cursor.
struct Frame {
  screen::CellBuffer cells;
  int cursorX, cursorY;
  bool force;
  // Memberwise, so two frames with equal cells still differ when the cursor or the force flag
  // does.
  bool operator==(const Frame&) const = default;
};

struct RecordingBackend : screen::HeadlessBackend {
  std::vector<Frame> frames;
  // The unnamed bool is not kept, so a difference in it alone goes unseen by these tests. The
  // cells are stored by value, because the screen goes on changing its buffer after the call.
  void Present(const screen::CellBuffer& cells, bool, int cursorX, int cursorY, bool force) override {
    frames.push_back({cells, cursorX, cursorY, force});
  }
};

// The screen is declared last and so destroyed first, while the backend and the pool given to
// InitScreen still exist.
struct ProgressScreen {
  dos::Dos dos;
  dos::MemoryPool pool;
  RecordingBackend backend;
  screen::Screen screen;
  ProgressScreen() { screen::InitScreen(screen, backend, pool); }
};

// What may happen before an item is shown.
enum class Between { kNothing, kOtherWindow, kOtherAttribute };

struct Item {
  std::string text;
  Between before = Between::kNothing;
};

// Shows the items in a status window, each through ShowProgress or through
// one ItemProgress, and gives every frame offered.
std::vector<Frame> Frames(const std::vector<Item>& items, bool itemwise) {
  // A new screen for each call: frames or attributes left from the other way of showing cannot
  // leak into the comparison.
  ProgressScreen s;
  screen::Window* window = screen::StatusWindow(s.screen, screen::kStatusBox, screen::kStatusStyle, " Updating ");
  EXPECT_NE(window, nullptr);
  // Both ways take the heading from What, so the item text is the only argument that varies within
  // a run.
  board::ItemProgress progress{.What = "Updating Conference Settings"};
  screen::Window* inner = nullptr;
  for (const Item& item : items) {
    // The inner window is opened once at most and stays open for the items after it, so those are
    // shown in it too.
    if (item.before == Between::kOtherWindow && inner == nullptr)
      inner = screen::StatusWindow(s.screen, screen::Box{30, 5, 50, 12}, screen::kStatusStyle, " Inner ");
    // The attribute is not set back, so it also holds for the later items of the run.
    if (item.before == Between::kOtherAttribute) screen::SetTextAttr(s.screen, 0x2E);
    if (itemwise)
      progress.Show(s.screen, item.text);
    else
      board::ShowProgress(s.screen, progress.What, item.text);
  }
  // The inner window was opened last and is closed first. The frames offered by opening and
  // closing are recorded as well and must match too.
  if (inner != nullptr) screen::CloseStatusWindow(s.screen, inner);
  screen::CloseStatusWindow(s.screen, window);
  return s.backend.frames;
}

TEST(ItemProgress, OffersTheFramesOfShowProgressForEveryItem) {
  const std::vector<std::vector<Item>> runs = {
      {{"User: A"}},
      // Longer, shorter, empty, as wide as the window, odd and even lengths.
      {{"User: ALEXANDRA LONGNAME-SMITH"}, {"User: BO"}, {""}, {"User: 123456789012345678901234567890"},
       {"User: C"}, {"User: DD"}},
      // Another window or attribute in between starts afresh.
      {{"User: FIRST LONG NAME"}, {"User: SECOND", Between::kOtherWindow}, {"User: X"}, {"User: Y"}},
      {{"User: FIRST LONG NAME"}, {"User: Q", Between::kOtherAttribute}, {"User: RR"}},
  };
  for (std::size_t run = 0; run < runs.size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::vector<Frame> expected = Frames(runs[run], false);
    const std::vector<Frame> actual = Frames(runs[run], true);
    // Stops the test on a different count, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t frame = 0; frame < expected.size(); ++frame) EXPECT_TRUE(actual[frame] == expected[frame]) << "frame " << frame;
  }
}

// The frames offered while show runs in a status window.
std::vector<Frame> FramesOf(const std::function<void(screen::Screen&)>& show) {
  // Expected and actual frames both pass through here, so the window around them is the same and a
  // difference can come only from show.
  ProgressScreen s;
  screen::Window* window = screen::StatusWindow(s.screen, screen::kStatusBox, screen::kStatusStyle, " Status ");
  EXPECT_NE(window, nullptr);
  show(s.screen);
  screen::CloseStatusWindow(s.screen, window);
  return s.backend.frames;
}

// The record transforms show each item as ShowProgress would, with the
// conferences' names from their records or from the list.
TEST(ItemProgress, RecordTransformsOfferTheFramesOfShowProgressForEachItem) {
  namespace confdesc = conferences::confdesc;
  namespace makewild = conferences::makewild;
  namespace nodeinfo = conferences::nodeinfo;
  // In list order: 4, 0, 1 deleted, 2 cleared, 3, 5. The order differs from the numbers, so a
  // transform that walks by old number offers its frames in the wrong order.
  conferences::ConfList list = support::MakeList("4 0 1d 2c 3 5");
  const char* const names[] = {"GENERAL", "B", "", "TWENTY-FIVE CHARACTERS OK", "EVEN", "ODD"};
  // Names go by the node's number and not by its place: the first node has number 4 and becomes
  // EVEN.
  for (conferences::ConfNode& node : list) node.Name.Assign(names[node.Number]);
  // CONFDESC.DAT record n names conference n; the active maps hold 0, 1, 2, 4 and 5.
  std::vector<uint8_t> definitions(6 * confdesc::kRecordSize, 0);
  // A name is stored as a length byte followed by its characters, without a terminating zero.
  for (std::size_t n = 0; n < 6; ++n) {
    uint8_t* name = &definitions[n * confdesc::kRecordSize + confdesc::kName];
    name[0] = static_cast<uint8_t>(std::strlen(names[n]));
    std::memcpy(name + 1, names[n], name[0]);
  }
  const auto activeMap = [](std::size_t size, std::size_t map) {
    std::vector<uint8_t> record(size, 0);
    // 0x37 is 0011 0111 in binary, lowest bit first: conferences 0, 1, 2, 4 and 5 are active and 3
    // is not.
    record[map] = 0x37;
    return record;
  };

  // Runs at once while the table below is built, on a screen of its own, and returns finished
  // frames. The transforms run later, in the loop.
  const auto showEach = [](const char* heading, const std::vector<std::string>& items) {
    return FramesOf([&](screen::Screen& screen) {
      for (const std::string& item : items) board::ShowProgress(screen, heading, "Conf: " + item);
    });
  };
  struct Case {
    const char* name;
    std::function<void(screen::Screen&)> transform;
    std::vector<Frame> expected;
  };
  // CONFDESC.DAT shows all but the deleted conference 1, with the cleared 2 under kClearedName.
  // The two active maps show 4, 0 and 5: 1 is deleted, 2 is cleared and the bit of 3 is not set.
  const Case cases[] = {
      {"CONFDESC.DAT",
       [&](screen::Screen& screen) {
         // The first callback serves reads from the definitions in memory by byte offset. The
         // second drops what is written, as just the frames count here.
         board::RenumberConfDesc(
             list,
             [&](uint64_t offset, uint8_t* record, std::size_t size) { std::memcpy(record, &definitions[offset], size); },
             [](const uint8_t*, std::size_t) {}, screen);
       },
       showEach("Rewriting CONFDESC.DAT file!", {"EVEN", "GENERAL", std::string(conferences::kClearedName),
                                                 "TWENTY-FIVE CHARACTERS OK", "ODD"})},
      {"MAKEWILD.DAT",
       [&](screen::Screen& screen) {
         // Built inside the transform because the remapping changes the record in place.
         std::vector<uint8_t> record = activeMap(makewild::kRecordSize, makewild::kActiveMap);
         board::RemapMakeWild(record.data(), list, screen);
       },
       showEach("Setting ACTIVE Conferences!", {"EVEN", "GENERAL", "ODD"})},
      {"NODEINFO.DAT",
       [&](screen::Screen& screen) {
         std::vector<uint8_t> record = activeMap(nodeinfo::kRecordSize, nodeinfo::kActiveMap);
         board::RemapNodeInfo(record.data(), list, screen);
       },
       showEach("Setting ACTIVE Conferences!", {"EVEN", "GENERAL", "ODD"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Frame> actual = FramesOf(c.transform);
    ASSERT_EQ(actual.size(), c.expected.size());
    for (std::size_t frame = 0; frame < actual.size(); ++frame)
      EXPECT_TRUE(actual[frame] == c.expected[frame]) << "frame " << frame;
  }
}

}  // namespace
