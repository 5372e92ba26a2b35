#include "shell/executor.h"

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <vector>

#include "board/message_moves.h"
#include "board/record_stream.h"
#include "board/updaters.h"
#include "dos/file_copy.h"
#include "dos/required_file.h"
#include "dos/run/keep.h"
#include "dos/run/pre_image.h"
#include "dos/run/replace_file.h"
#include "dos/run/replacement.h"
#include "dos/text_file.h"
#include "mailers/line_rules.h"
#include "screen/windows.h"

namespace shell {

namespace {

// The step's status window, opened once where the table says.
class StepWindow {
 public:
  StepWindow(RunState& state, const Step& step) : state_(state), step_(step), window_(state.Screen) {}
  // False when no window could be had (outside processing): the step does
  // nothing more.
  bool Open() {
    if (opened_) return static_cast<bool>(window_);
    opened_ = true;
    window_.Hold(ProcessingWindow(state_, step_.Title));
    if (!window_) return false;
    // The step's work begins: what it leaves for later steps holds now.
    if (step_.Settle != nullptr) step_.Settle(state_);
    return true;
  }
  bool IsOpen() const { return opened_; }

 private:
  RunState& state_;
  const Step& step_;
  screen::ScopedStatusWindow window_;
  bool opened_ = false;
};

// The run's modes, as the files see them.
bool Journalled(const RunState& state) { return state.Dos.Run != nullptr; }
bool WithoutUndoData(const RunState& state) { return Journalled(state) && !state.Dos.Run->KeepForUndo; }

// True, after clearing what a cut run left, when the run being finished
// has put this file's new form in place already.
bool ReplacedByCutRun(RunState& state, const StepFile& file) {
  if (!Journalled(state)) return false;
  if (!file.Backup.empty()) return dos::ReplacedByCutRun(state.Dos, file.Path, file.Temporary);
  return dos::ReplacedAlready(state.Dos, file.Path);
}

dos::File OpenSource(RunState& state, const StepFile& file) {
  dos::OpenResult source = file.Mode == OpenMode::kText ? dos::OpenForReading(state.Dos, file.Path)
                                                        : dos::OpenRecordFile(state.Dos, file.Path);
  if (!source) dos::FatalOpenError(file.ShownName, source.Failure);
  return std::move(*source);
}

// A file a cut run has replaced already: the step's window shows as it
// would have, and what later steps need of the file is read again.
bool PassOver(RunState& state, const StepFile& file, const Step& step, StepWindow& window) {
  if (!window.IsOpen() && step.WindowAt == WindowAt::kAfterOpenUnlessDone) {
    if (step.Settle != nullptr) step.Settle(state);
    return true;
  }
  const FileWork work = file.Work(state, file);
  const auto* first = std::get_if<FirstRecordWork>(&work);
  const bool reread = first != nullptr && first->Keep;
  if (window.IsOpen() && !reread) return true;
  dos::File source = OpenSource(state, file);
  if (!window.Open()) return false;
  if (reread) {
    std::vector<uint8_t> record(first->Size);
    dos::ReadExact(source, record.data(), record.size());
    dos::Close(source);
    first->Keep(record.data());
    return true;
  }
  dos::Close(source);
  return true;
}

// The text's lines through the transform into the temporary file.
void RewriteLines(dos::File& source, dos::File& temporary, const LineWork& work) {
  dos::TextReader reader = dos::MakeTextReader(source);
  dos::TextWriter writer = dos::MakeTextWriter(temporary);
  work.Rewrite([&](std::string& line) { return dos::ReadLine(reader, line); },
               [&](std::string_view line) { dos::WriteLine(writer, line); });
  dos::FlushWriter(writer);
}

void BuildPicked(dos::File& source, dos::File& temporary, const PickedRecordWork& work) {
  board::RecordWriter writer = board::MakeRecordWriter(temporary);
  board::RecordReader reader = board::MakeRecordReader(source);
  work.Build(
      [&](uint64_t offset, uint8_t* record, std::size_t size) { board::ReadRecordAt(reader, offset, record, size); },
      [&](const uint8_t* record, std::size_t size) { std::memcpy(board::AppendRecord(writer, size), record, size); });
  board::FlushRecords(writer);
}

// The first record in its new form, then the rest of source as it is.
void WriteWithFirstRecord(dos::File& source, const std::vector<uint8_t>& record, dos::File& out) {
  dos::Write(out, record.data(), record.size());
  board::CopyRest(source, record.size(), out);
}

// The temporary file as its "Error opening: " text names it.
std::string ShownTemporary(const StepFile& file) {
  return mailers::ForceExtension(file.ShownName, kTemporaryExtension);
}

// A whole file written anew as its temporary file; the old one becomes the
// backup as the new one takes its name.
bool Rewrite(RunState& state, const StepFile& file, StepWindow& window) {
  dos::File source = OpenSource(state, file);
  if (file.Mode == OpenMode::kText) {
    // A listed "X.$$$" or "X.DVN" would be its own temporary file or
    // backup, and the rewrite would destroy it.
    const std::string sourceHost = dos::ResolvePath(state.Dos, file.Path);
    if (dos::ResolvePath(state.Dos, file.Temporary) == sourceHost) dos::FatalOpenError(ShownTemporary(file));
    if (dos::ResolvePath(state.Dos, file.Backup) == sourceHost) dos::FatalOpenError(file.Backup);
  }
  dos::OpenResult temporary = dos::CreateFile(state.Dos, file.Temporary, source.HostPath);
  if (!temporary) dos::FatalOpenError(ShownTemporary(file), temporary.Failure);
  if (!window.Open()) return false;
  if (!file.Status.empty()) screen::ShowStatusLine(state.Screen, file.Status);

  const FileWork work = file.Work(state, file);
  if (const auto* lines = std::get_if<LineWork>(&work)) {
    RewriteLines(source, *temporary, *lines);
  } else if (const auto* picked = std::get_if<PickedRecordWork>(&work)) {
    BuildPicked(source, *temporary, *picked);
  } else if (const auto* records = std::get_if<RecordWork>(&work)) {
    // The header: a short one is the failed read, before anything is written.
    std::pmr::vector<uint8_t> header(std::max({records->HeaderWorkArea, records->HeaderIn, records->HeaderOut}), 0,
                                     &state.Pool);
    dos::ReadExact(source, header.data(), records->HeaderIn);
    if (records->RenewHeader) records->RenewHeader(header.data());
    dos::Write(*temporary, header.data(), records->HeaderOut);
    // A trailing part-record ends the copy quietly: it is not carried over.
    board::RewriteRecordsInto(source, records->HeaderIn, records->RecordSize, *temporary,
                              [&](uint8_t* record, board::RecordPieces& pieces) { records->Shape(record, pieces); });
  } else if (const auto* first = std::get_if<FirstRecordWork>(&work)) {
    std::vector<uint8_t> record(first->Size);
    dos::ReadExact(source, record.data(), record.size());
    first->Change(record.data());
    WriteWithFirstRecord(source, record, *temporary);
  }
  dos::Close(*temporary);
  dos::Close(source);
  dos::BackupAndReplace(state.Dos, file.Path, file.Backup, file.Temporary);
  return true;
}

// A file rewritten where it stands: while the run is journalled its new
// form goes to a replacement beside the kept original, which takes the
// name at the end; without room for undo data, a file that allows it goes
// through a pre-image of each batch.
bool RewriteInPlace(RunState& state, const StepFile& file, StepWindow& window) {
  dos::File target = OpenSource(state, file);
  if (!window.Open()) return false;
  const FileWork work = file.Work(state, file);
  std::optional<dos::File> replacement;
  if (const auto* first = std::get_if<FirstRecordWork>(&work)) {
    std::vector<uint8_t> record(first->Size);
    dos::ReadExact(target, record.data(), record.size());
    first->Change(record.data());
    if (Journalled(state)) replacement = dos::CreateReplacement(state.Dos, target);
    if (replacement) {
      WriteWithFirstRecord(target, record, *replacement);
    } else {
      dos::Seek(target, 0);
      dos::Write(target, record.data(), record.size());
    }
    dos::FinishRewrite(state.Dos, target, replacement);
    if (first->Keep) first->Keep(record.data());
    return true;
  }
  const auto& records = std::get<RecordWork>(work);
  if (records.HeaderIn > 0) {
    // A short header is the failed read, before anything is written.
    std::vector<uint8_t> header(records.HeaderIn);
    dos::ReadExact(target, header.data(), header.size());
  }
  if (file.PreImageWithoutUndo && WithoutUndoData(state)) {
    // No room for a second copy: in place, batch by batch.
    dos::PreImage preImage = dos::OpenPreImage(state.Dos, target, records.HeaderIn);
    board::ShapeRecordsInPlace(target, records.HeaderIn, records.RecordSize, records.Shape, nullptr, &preImage);
    dos::Close(preImage.File);
  } else {
    if (Journalled(state)) replacement = dos::CreateReplacement(state.Dos, target);
    board::ShapeRecordsInPlace(target, records.HeaderIn, records.RecordSize, records.Shape,
                               replacement ? &*replacement : nullptr);
  }
  dos::FinishRewrite(state.Dos, target, replacement);
  return true;
}

// One file of the step; false when the step can go no further.
bool CarryOutFile(RunState& state, const Step& step, const StepFile& file, StepWindow& window) {
  if (!file.Touched) return true;  // a list, read as the table was made
  if (file.OnlyIfThere && !dos::FileExists(state.Dos, file.Path)) return true;
  if (ReplacedByCutRun(state, file)) return PassOver(state, file, step, window);
  return file.Backup.empty() ? RewriteInPlace(state, file, window) : Rewrite(state, file, window);
}

}  // namespace

board::MoveMode MoveModeOf(const RunState& state) {
  if (!Journalled(state)) return {};
  return {.SetAside = state.Dos.Run->KeepForUndo, .Finishing = state.Dos.Run->Finishing};
}

void CarryOutStep(RunState& state, const Step& step, const board::MessagePlan* plan) {
  if (step.MessageBase) {
    if (plan == nullptr)
      board::UpdateMessageBase(state.Dos, state.Screen, state.Processing, state.Board.ConfList, MoveModeOf(state));
    else
      board::CarryOutMessagePlan(state.Dos, state.Screen, state.Processing, state.Board.ConfList, *plan,
                                 MoveModeOf(state));
    return;
  }
  StepWindow window(state, step);
  if (step.WindowAt == WindowAt::kFirst && !window.Open()) return;
  for (const StepFile& file : step.Files(state))
    if (!CarryOutFile(state, step, file, window)) return;
}

}  // namespace shell
