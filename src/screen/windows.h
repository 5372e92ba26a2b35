// The program's windows: where each stands and how it looks, written once.
#pragma once

#include <exception>
#include <initializer_list>
#include <string_view>

#include "screen/screen.h"

namespace screen {

// Text attributes of the windows' insides.
constexpr uint8_t kStatusText = 0x1F;   // bright white on blue
constexpr uint8_t kErrorText = 0x4E;    // yellow on red
constexpr uint8_t kErrorBright = 0x4F;  // bright white on red: key prompts, a fatal error's message

// The status, error and question windows explode; the editor's list and
// message windows do not.
constexpr WindowStyle kStatusStyle{.Attr = kStatusText, .FrameAttr = kStatusText, .HeaderAttr = 0x2F, .Explode = true};
constexpr WindowStyle kErrorStyle{
    .Attr = kErrorText, .FrameAttr = kErrorText, .HeaderAttr = kErrorBright, .Explode = true};
constexpr WindowStyle kQuestionStyle{
    .Attr = kErrorBright, .FrameAttr = kErrorBright, .HeaderAttr = kErrorBright, .Explode = true};
constexpr WindowStyle kMessageStyle{.Attr = kErrorText, .FrameAttr = kErrorText, .HeaderAttr = kErrorBright};
constexpr WindowStyle kListStyle{.Attr = kStatusText, .FrameAttr = kStatusText, .HeaderAttr = 0x2F};

constexpr Box kStatusBox{22, 9, 58, 15};     // status, completion, exit question, most check errors
constexpr Box kReadingBox{22, 10, 58, 14};   // reading the configuration and the conferences
constexpr Box kErrorBox{11, 9, 69, 15};      // a fatal error, a board refused
constexpr Box kFileErrorBox{17, 9, 63, 15};  // a configuration check that names a file
constexpr Box kSpaceErrorBox{17, 8, 63, 15};
constexpr Box kMessageBox{3, 8, 77, 17};  // the editor's messages
constexpr Box kListBox{1, 2, 80, 24};     // the editor's pick list

constexpr std::string_view kStatusHeader = " Status ";
constexpr std::string_view kErrorHeader = " Error! ";
constexpr std::string_view kPressAnyKeyToContinue = "Press any key to continue..";

// The current status window's inside cleared and text centred on its row 3
// in kStatusText, sent at once.
void ShowStatusLine(Screen& screen, std::string_view text);

// An error window in box: the lines centred from row 2 in lineAttr, a
// blank row, then kPressAnyKeyToContinue in kErrorBright; closed by
// any key. Nothing is shown, and no key read, when it cannot be had.
void ShowErrorNotice(Screen& screen, const Box& box, std::initializer_list<std::string_view> lines,
                     uint8_t lineAttr = kErrorText);

// A step's status window. Once the run is processing, one that cannot be
// shown is the run-time error for exhausted memory (a skipped step would
// leave the board's files in two numberings); before, it is null.
Window* StepStatusWindow(Screen& screen, std::string_view header, bool processing);

// A status window held for a scope: closed when the scope ends normally,
// left up while an error unwinds, so that the error's notice stands over
// the window of the work it stopped.
class ScopedStatusWindow {
 public:
  explicit ScopedStatusWindow(Screen& screen, Window* window = nullptr)
      : screen_(screen), window_(window), unwinding_(std::uncaught_exceptions()) {}
  ~ScopedStatusWindow() {
    if (std::uncaught_exceptions() == unwinding_) CloseStatusWindow(screen_, window_);
  }
  ScopedStatusWindow(const ScopedStatusWindow&) = delete;
  ScopedStatusWindow& operator=(const ScopedStatusWindow&) = delete;
  // The window held from now on (one opened after the scope began).
  void Hold(Window* window) { window_ = window; }
  // False when no window could be had.
  explicit operator bool() const { return window_ != nullptr; }

 private:
  Screen& screen_;
  Window* window_;
  int unwinding_;
};

}  // namespace screen
