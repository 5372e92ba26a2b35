#include "board/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_fixture.h"

namespace {

// Every frame offered to the backend, forced or not, with its cursor.
struct Frame {
  screen::CellBuffer cells;
  int cursorX, cursorY;
  bool force;
  bool operator==(const Frame&) const = default;
};

struct RecordingBackend : screen::HeadlessBackend {
  std::vector<Frame> frames;
  void Present(const screen::CellBuffer& cells, bool, int cursorX, int cursorY, bool force) override {
    frames.push_back({cells, cursorX, cursorY, force});
  }
};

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
  ProgressScreen s;
  screen::Window* window = screen::StatusWindow(s.screen, screen::kStatusBox, screen::kStatusStyle, " Updating ");
  EXPECT_NE(window, nullptr);
  board::ItemProgress progress{.What = "Updating Conference Settings"};
  screen::Window* inner = nullptr;
  for (const Item& item : items) {
    if (item.before == Between::kOtherWindow && inner == nullptr)
      inner = screen::StatusWindow(s.screen, screen::Box{30, 5, 50, 12}, screen::kStatusStyle, " Inner ");
    if (item.before == Between::kOtherAttribute) screen::SetTextAttr(s.screen, 0x2E);
    if (itemwise)
      progress.Show(s.screen, item.text);
    else
      board::ShowProgress(s.screen, progress.What, item.text);
  }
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
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t frame = 0; frame < expected.size(); ++frame) EXPECT_TRUE(actual[frame] == expected[frame]) << "frame " << frame;
  }
}

}  // namespace
