/*
 * Answers the message plan's questions about directories from the disk. Read lists a directory and
 * returns an object that the plan then asks for the status of names and whether they can be
 * opened. Where the directory could be opened, questions go through its descriptor; otherwise they
 * go by full host path.
 */
#include "board/disk_directories.h"

#include <fcntl.h>

#include "board/message_planning.h"
#include "dos/run/keep.h"

namespace board {

namespace {

class DiskDirectory final : public ListedDirectory {
 public:
  DiskDirectory(dos::Dos& dos, const std::string& host) : dos_(dos), host_(host), held_(host) {
    // Left empty without a descriptor; CanOpen then takes the path branch, which does not use it.
    if (held_.Fd() >= 0) ownerBitsDecide_ = dos::OwnerBitsDecide(held_.Fd());
  }
  int Fd() const { return held_.Fd(); }

  // The directory's names, read through its descriptor when it has one.
  bool List(std::vector<ListedName>& names) {
    // Cleared first, so a failed listing leaves names empty.
    names.clear();
    if (held_.Fd() < 0) {
      std::optional<std::vector<std::string>> listed = dos::ListNames(host_);
      if (!listed) return false;
      names.reserve(listed->size());
      for (std::string& name : *listed) names.push_back({std::move(name), ListedName::Looked::kNotYet, {}});
      return true;
    }
    if (!dos::ListNamesAt(held_.Fd(), buffer_, listed_)) return false;
    names.reserve(listed_.size());
    // Both lists keep the same order, so an index into names also picks the right status in
    // LookListed.
    for (const char* name : listed_) names.push_back({name, ListedName::Looked::kNotYet, {}});
    return true;
  }
  // Every name looked at from now on, side by side, ahead of its asking.
  void LookAhead() { ahead_ = std::make_unique<dos::StatusesAhead>(held_.Fd(), listed_); }

  bool Look(const std::string& name, dos::ListedStatus& status) override {
    const int directory = held_.Fd();
    if (directory >= 0) return dos::StatListed(directory, name.c_str(), status);
    return dos::StatListed(AT_FDCWD, (host_ + "/" + name).c_str(), status);
  }
  bool LookListed(std::size_t index, const std::string& name, dos::ListedStatus& status) override {
    // The index matters only to the statuses fetched ahead; without them the name itself is looked
    // up.
    return ahead_ != nullptr ? ahead_->Get(index, status) : Look(name, status);
  }
  bool CanOpen(const std::string& hostPath, const std::string& name, const dos::ListedStatus& status) override {
    const int directory = held_.Fd();
    if (directory < 0) return dos::host::CanOpenRecord(dos_, hostPath);
    return dos::CanOpenListedRecord(dos_, hostPath, directory, name.c_str(), status, ownerBitsDecide_);
  }

 private:
  dos::Dos& dos_;
  std::string host_;
  dos::HeldDirectory held_;
  std::optional<uid_t> ownerBitsDecide_;  // dos::OwnerBitsDecide
  std::vector<char> buffer_;              // the names as read, listed_ pointing into it
  std::vector<const char*> listed_;
  std::unique_ptr<dos::StatusesAhead> ahead_;  // last: its threads stop before the names go
};

}  // namespace

std::string DiskDirectories::HostDirectoryOf(const std::string& dosFile) {
  return dos::ResolveDirectoryOf(dos_, dosFile);
}

std::unique_ptr<ListedDirectory> DiskDirectories::Read(const std::string& hostDirectory, std::size_t namesAskedFor,
                                                       std::vector<ListedName>& names) {
  auto directory = std::make_unique<DiskDirectory>(dos_, hostDirectory);
  if (!directory->List(names)) return nullptr;
  // Looking ahead starts when at least half the names will be asked for: of 100 names, 50 start it
  // and 49 do not. It needs the descriptor.
  if (directory->Fd() >= 0 && namesAskedFor * 2 >= names.size()) directory->LookAhead();
  return directory;
}

// The directories object lives only while the plan is made; the plan is returned by value.
MessagePlan PlanMessageBase(dos::Dos& dos, const conferences::ConfList& list) {
  DiskDirectories directories(dos);
  return PlanMessageBase(list, directories);
}

}  // namespace board
