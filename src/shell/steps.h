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
#include "conferences/run_state.h"
#include "dos/required_file.h"
#include "mailers/updaters.h"

namespace shell {

using dos::OpenMode;

// What the executor does with the contents of one file: the step's
// transform, in one of the shapes the files take.

// Text read and written a line at a time.
struct LineWork {
  std::function<void(const mailers::LineSource& in, const mailers::LineSink& out)> rewrite;
};

// Fixed-size records after a header: the header (headerIn bytes, written
// as headerOut) renewed, then each record shaped into its new form (of
// the length the work gives it). A file rewritten in place keeps its
// lengths.
struct RecordWork {
  std::size_t headerIn = 0;
  std::size_t headerOut = 0;
  std::size_t headerWorkArea = 0;  // the buffer the header of a file written anew is read into
  std::function<void(uint8_t* header)> renewHeader;
  std::size_t recordSize = 0;
  // Adds the pieces of the record's new form; false when it is unchanged.
  std::function<bool(uint8_t* record, board::RecordPieces& pieces)> shape;
};

// The new file made of records read from the old one by their place.
struct PickedRecordWork {
  std::function<void(const board::RecordSource& readAt, const board::RecordSink& write)> build;
};

// The first record changed, the rest of the file carried over as it is.
struct FirstRecordWork {
  std::size_t size = 0;
  std::function<void(uint8_t* record)> change;
  // What later steps need of the record in its new form, whether changed
  // now or by the cut run being finished (none: the record is not read
  // again when the cut run has replaced the file).
  std::function<void(const uint8_t* record)> keep;
};

using FileWork = std::variant<std::monostate, LineWork, RecordWork, PickedRecordWork, FirstRecordWork>;

// One file a step opens. Paths are DOS paths spelt as the step spells them.
struct StepFile {
  std::string path;
  std::string shownName;  // in its "Error opening: " text
  OpenMode mode = OpenMode::kRecord;
  bool required = false;  // checked before processing begins
  bool touched = true;    // replaced or rewritten (a list file is only read)
  std::string backup;     // the old file's name afterwards; empty: rewritten in place
  std::string temporary;  // the new file while it is written; empty: none
  std::string status;     // the status line shown as its rewrite starts; empty: none
  bool onlyIfThere = false;  // passed over when there is no such file
  // Rewritten in place without undo data: through a pre-image of each batch.
  bool preImageWithoutUndo = false;
  // The transform, made as the step reaches the file.
  FileWork (*work)(conferences::RunState& state, const StepFile& file) = nullptr;
};

// When a step's status window opens.
enum class WindowAt {
  kFirst,                // before its first file is opened
  kAfterOpen,            // once its first file is open (and its temporary file made)
  kAfterOpenUnlessDone,  // the same, but not at all when a cut run has replaced the file
};

struct Step {
  const char* name;   // the function's name, the unit the journal records
  const char* shown;  // what the window that offers finishing a cut run names
  const char* title;  // the status window's header
  WindowAt windowAt;
  std::vector<StepFile> (*files)(conferences::RunState& state);
  // State the step leaves for later steps, set as its window opens or as
  // a cut run is found to have done its work; none: nothing.
  void (*settle)(conferences::RunState& state) = nullptr;
  // The step that moves the message-base files by a plan instead of files.
  bool messageBase = false;
};

const std::vector<Step>& ProcessingSteps();

// The step that moves the message-base files by a plan.
inline constexpr const char* kMessageBaseStep = "UpdateMessageBase";

// Position of the step of that name in the table; the table's size if none.
std::size_t StepIndex(const std::string& name);

}  // namespace shell
