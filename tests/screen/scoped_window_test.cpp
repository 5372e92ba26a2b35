#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "screen/windows.h"
#include "screen_fixture.h"

namespace {

using namespace screen;

// Runs its work from its destructor, so while an error unwinds past it.
struct DuringUnwinding {
  std::function<void()> work;
  ~DuringUnwinding() { work(); }
};

// Closed at the end of a scope left normally; left standing for the notice
// while an error unwinds through it, also when the scope itself runs while
// another error unwinds (the count of errors in flight tells them apart).
TEST(ScopedStatusWindow, ClosesOnANormalExitAndStaysWhileAnErrorUnwinds) {
  for (bool unwinding : {false, true}) {
    SCOPED_TRACE(unwinding ? "while another error unwinds" : "plain");
    ScreenFixture f;
    auto scopes = [&] {
      {
        const ScopedStatusWindow window(f.screen, StatusWindow(f.screen, kStatusBox, kStatusStyle, kStatusHeader));
        ASSERT_TRUE(window);
        EXPECT_EQ(f.screen.Stack.size(), 1u);
      }
      EXPECT_TRUE(f.screen.Stack.empty());
      try {
        const ScopedStatusWindow window(f.screen, StatusWindow(f.screen, kStatusBox, kStatusStyle, kStatusHeader));
        throw std::runtime_error("stopped");
      } catch (const std::runtime_error&) {
        EXPECT_EQ(f.screen.Stack.size(), 1u);
      }
    };
    if (!unwinding) {
      scopes();
      continue;
    }
    try {
      const DuringUnwinding guard{scopes};
      throw std::logic_error("earlier");
    } catch (const std::logic_error&) {
    }
  }
}

TEST(ScopedStatusWindow, AWindowHeldLaterIsClosedAndNoneIsNothing) {
  ScreenFixture f;
  {
    ScopedStatusWindow window(f.screen);
    EXPECT_FALSE(window);
    window.Hold(StatusWindow(f.screen, kStatusBox, kStatusStyle, kStatusHeader));
    EXPECT_TRUE(window);
  }
  EXPECT_TRUE(f.screen.Stack.empty());
}

}  // namespace
