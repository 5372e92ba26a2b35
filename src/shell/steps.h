// The processing steps as one table, in their fixed order: what each runs,
// what it is called, and the files it opens, replaces or creates. The run,
// the check before processing, the journal and the executor all walk this
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "board/message_plan.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/required_file.h"
#include "mailers/updaters.h"
#include "shell/run_state.h"

namespace shell {

using dos::OpenMode;

// What the executor does with the contents of one file: the step's
// transform, in one of the shapes the files take.

// Text read and written a line at a time.
struct LineWork {
  std::function<void(const mailers::LineSource& in, const mailers::LineSink& out)> Rewrite;
};

// Fixed-size records after a header: the header (HeaderIn bytes, written
// as HeaderOut) renewed, then each record shaped into its new form (of
// the length the work gives it). A file rewritten in place keeps its
// lengths.
struct RecordWork {
  std::size_t HeaderIn = 0;
  std::size_t HeaderOut = 0;
  std::size_t HeaderWorkArea = 0;  // the buffer the header of a file written anew is read into
  std::function<void(uint8_t* header)> RenewHeader;
  std::size_t RecordSize = 0;
  // Adds the pieces of the record's new form; false when it is unchanged.
  std::function<bool(uint8_t* record, board::RecordPieces& pieces)> Shape;
};

// The new file made of records read from the old one by their place.
struct PickedRecordWork {
  std::function<void(const board::RecordSource& readAt, const board::RecordSink& write)> Build;
};

// The first record changed, the rest of the file carried over as it is.
struct FirstRecordWork {
  std::size_t Size = 0;
  std::function<void(uint8_t* record)> Change;
  // What later steps need of the record in its new form, whether changed
  // now or by the cut run being finished (none: the record is not read
  // again when the cut run has replaced the file).
  std::function<void(const uint8_t* record)> Keep;
};

using FileWork = std::variant<std::monostate, LineWork, RecordWork, PickedRecordWork, FirstRecordWork>;

// One file a step opens. Paths are DOS paths spelt as the step spells them.
// The extension of the new form of a file while it is written.
constexpr const char* kTemporaryExtension = "$$$";

struct StepFile {
  std::string Path;
  std::string ShownName;  // in its "Error opening: " text
  OpenMode Mode = OpenMode::kRecord;
  bool Required = false;     // checked before processing begins
  bool Touched = true;       // replaced or rewritten (a list file is only read)
  std::string Backup;        // the old file's name afterwards; empty: rewritten in place
  std::string Temporary;     // the new file while it is written; empty: none
  std::string Status;        // the status line shown as its rewrite starts; empty: none
  bool OnlyIfThere = false;  // passed over when there is no such file
  // Rewritten in place without undo data: through a pre-image of each batch.
  bool PreImageWithoutUndo = false;
  // The transform, made as the step reaches the file.
  FileWork (*Work)(RunState& state, const StepFile& file) = nullptr;
};

// When a step's status window opens.
enum class WindowAt {
  kFirst,                // before its first file is opened
  kAfterOpen,            // once its first file is open (and its temporary file made)
  kAfterOpenUnlessDone,  // the same, but not at all when a cut run has replaced the file
};

struct Step {
  const char* Name;   // the function's name, the unit the journal records
  const char* Shown;  // what the window that offers finishing a cut run names
  const char* Title;  // the status window's header
  shell::WindowAt WindowAt;
  std::vector<StepFile> (*Files)(RunState& state);
  // State the step leaves for later steps, set as its window opens or as
  // a cut run is found to have done its work; none: nothing.
  void (*Settle)(RunState& state) = nullptr;
  // The step that moves the message-base files by a plan instead of files.
  bool MessageBase = false;
};

const std::vector<Step>& ProcessingSteps();

// The step that moves the message-base files by a plan.
inline constexpr const char* kMessageBaseStep = "UpdateMessageBase";

// Position of the step of that name in the table; the table's size if none.
std::size_t StepIndex(const std::string& name);

}  // namespace shell
