#include "board/message_moves.h"

#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "board/progress.h"
#include "dos/host_files.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "screen/windows.h"

namespace board {

namespace {

// The directory part of a host path, without copying it.
// The directory of a host path without its last slash, as a held
// directory is named.
std::string_view DirectoryPart(std::string_view hostPath) {
  std::string_view directory = dos::DirectoryPart(hostPath, dos::kHostSeparator);
  if (!directory.empty()) directory.remove_suffix(1);
  return directory;
}

const char* StageText(MoveStage stage) {
  switch (stage) {
    case MoveStage::kDeletion: return "Updating Deletions/Clearings";
    case MoveStage::kToTemporary: return "Creating TEMP Files";
    case MoveStage::kToFinal: return "Renaming TEMP Files";
  }
  return "";
}

// The conferences of the list by position.
std::vector<const conferences::ConfNode*> ListNodes(const conferences::ConfList& list) {
  std::vector<const conferences::ConfNode*> nodes;
  for (const conferences::ConfNode& node : list) nodes.push_back(&node);
  return nodes;
}

// Each changed directory's DORVANE.UND first, then the directory itself:
// a file moved aside is never without a name on disk.
void FlushChanged(dos::Dos& dos, const MessagePlan& plan) {
  if (!dos.Durable) return;
  for (const std::string& directory : plan.Directories) {
    const std::string kept = directory + "/" + dos::kKeepDirectoryName;
    if (dos::IdentityOf(kept).Exists) dos::FlushHostDirectory(dos, kept);
  }
  for (const std::string& directory : plan.Directories) dos::FlushHostDirectory(dos, directory);
}

// A run finished after a crash finds a file that a later move of the plan
// has taken on already (to its final name from its temporary one).
bool MovedFurther(const MessagePlan& plan, std::size_t index, const MessageMove& move) {
  for (std::size_t later = index + 1; later < plan.Moves.size(); ++later) {
    if (plan.Moves[later].Inode != move.Inode) continue;
    const dos::Identity at = dos::IdentityOf(plan.Moves[later].To);
    if (at.Exists && at.Inode == move.Inode) return true;
  }
  return false;
}

// The directories the moves are made in, each held open once.
class HeldDirectories {
 public:
  const dos::HeldDirectory& Of(const std::string& hostPath) {
    const std::string_view directory = DirectoryPart(hostPath);
    if (last_ == nullptr || directory != lastDirectory_) {
      std::unique_ptr<dos::HeldDirectory>& held = held_[std::string(directory)];
      if (held == nullptr) held = std::make_unique<dos::HeldDirectory>(std::string(directory));
      last_ = held.get();
      lastDirectory_ = directory;
    }
    return *last_;
  }

 private:
  std::map<std::string, std::unique_ptr<dos::HeldDirectory>, std::less<>> held_;
  const dos::HeldDirectory* last_ = nullptr;
  std::string lastDirectory_;
};

}  // namespace

bool IsSetAside(const MessageMove& move) { return DirectoryPart(move.To) != DirectoryPart(move.From); }

bool AtEarlierName(const MessagePlan& plan, std::size_t index) {
  const uint64_t inode = plan.Moves[index].Inode;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (plan.Moves[earlier].Inode != inode) continue;
    const dos::Identity at = dos::IdentityOf(plan.Moves[earlier].From);
    if (at.Exists && at.Inode == inode) return true;
  }
  return false;
}

void CarryOutMessagePlan(dos::Dos& dos, screen::Screen& screen, bool processing, const conferences::ConfList& list,
                         const MessagePlan& plan, MoveMode mode) {
  const screen::ScopedStatusWindow window(
      screen, screen::StepStatusWindow(screen, " Updating Message Base Files ", processing));
  if (!window) return;
  const std::vector<const conferences::ConfNode*> nodes = ListNodes(list);
  std::set<std::string> keepDirectories;
  auto show = [&](uint16_t conference, MoveStage stage) {
    if (conference < nodes.size()) ShowProgress(screen, StageText(stage), "Conf: " + nodes[conference]->Name.Str());
  };
  std::size_t nextShow = 0;
  auto showUpTo = [&](std::size_t index) {
    for (; nextShow < plan.Shows.size() && plan.Shows[nextShow].Before <= index; ++nextShow)
      show(plan.Shows[nextShow].Conference, plan.Shows[nextShow].Stage);
  };
  int shownConference = -1;
  MoveStage shownStage = MoveStage::kDeletion;
  const dos::MoveCheck check = mode.Finishing ? dos::MoveCheck::kByInode : dos::MoveCheck::kTrustPlan;
  HeldDirectories held;
  for (std::size_t index = 0; index < plan.Moves.size(); ++index) {
    const MessageMove& move = plan.Moves[index];
    if (!plan.Shows.empty()) {
      showUpTo(index);
    } else if (static_cast<int>(move.Conference) != shownConference || move.Stage != shownStage) {
      shownConference = move.Conference;
      shownStage = move.Stage;
      show(move.Conference, move.Stage);
    }
    const bool aside = IsSetAside(move);
    if (aside && !mode.SetAside) {
      // Deleted outright when no undo is kept: only while the name still
      // holds the file the plan found there, for a run finished after a
      // cut may find a later move's file under that name already.
      dos::RemoveFileHolding(dos, move.From, move.Inode);
      continue;
    }
    if (aside) {
      const std::string kept = dos::host::DirectoryOf(move.To);
      if (keepDirectories.insert(kept).second) dos::MakeDirectory(dos, kept);
    }
    if (move.Stage == MoveStage::kDeletion) {
      // A deleted conference's file that cannot be moved away stays, as a
      // file that cannot be deleted does.
      try {
        if (!mode.SetAside)
          dos::RemoveFileHolding(dos, move.From, move.Inode);
        else
          dos::MoveFile(dos, move.From, move.To, move.Inode, check, &held.Of(move.From));
      } catch (const dos::RunTimeError&) {
      }
      continue;
    }
    if (dos::MoveFile(dos, move.From, move.To, move.Inode, check, &held.Of(move.From)) == dos::MoveResult::kMissing &&
        !MovedFurther(plan, index, move))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"rename", ENOENT, move.From});
  }
  showUpTo(plan.Moves.size());
  FlushChanged(dos, plan);
}

std::size_t UndoMessagePlan(dos::Dos& dos, const MessagePlan& plan) {
  std::size_t moved = 0;
  HeldDirectories held;
  for (auto move = plan.Moves.rbegin(); move != plan.Moves.rend(); ++move) {
    const dos::MoveResult result =
        dos::MoveFile(dos, move->To, move->From, move->Inode, dos::MoveCheck::kByInode, &held.Of(move->From));
    if (result != dos::MoveResult::kMissing) {
      ++moved;
      continue;
    }
    // A cut run's file that never came this far stands at an earlier name
    // of its own; anywhere else it is lost (the undo checked it first).
    const std::size_t index = static_cast<std::size_t>(plan.Moves.rend() - move) - 1;
    if (!AtEarlierName(plan, index))
      dos::RaiseRunTimeError(dos::kFileNotFound, dos::IoFailure{"move back", ENOENT, move->To});
  }
  FlushChanged(dos, plan);
  return moved;
}

}  // namespace board
