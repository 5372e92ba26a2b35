#include "board/disk_directories.h"

#include <fcntl.h>

#include "board/message_planning.h"
#include "dos/run/keep.h"

namespace board {

namespace {

class DiskDirectory final : public ListedDirectory {
 public:
  DiskDirectory(dos::Dos& dos, const std::string& host) : dos_(dos), host_(host), held_(host) {
    if (held_.Fd() >= 0) ownerBitsDecide_ = dos::OwnerBitsDecide(held_.Fd());
  }
  int Fd() const { return held_.Fd(); }

  bool Look(const std::string& name, dos::ListedStatus& status) override {
    const int directory = held_.Fd();
    if (directory >= 0) return dos::StatListed(directory, name.c_str(), status);
    return dos::StatListed(AT_FDCWD, (host_ + "/" + name).c_str(), status);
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
};

}  // namespace

std::string DiskDirectories::HostDirectoryOf(const std::string& dosFile) {
  return dos::ResolveDirectoryOf(dos_, dosFile);
}

std::unique_ptr<ListedDirectory> DiskDirectories::Read(const std::string& hostDirectory, std::size_t namesAskedFor,
                                                       std::vector<ListedName>& names) {
  std::optional<std::vector<std::string>> listed = dos::ListNames(hostDirectory);
  if (!listed) return nullptr;
  auto directory = std::make_unique<DiskDirectory>(dos_, hostDirectory);
  names.clear();
  names.reserve(listed->size());
  for (std::string& name : *listed) names.push_back({std::move(name), ListedName::Looked::kNotYet, {}});
  if (directory->Fd() < 0 || namesAskedFor * 2 < names.size()) return directory;
  std::vector<const char*> looked;
  looked.reserve(names.size());
  for (const ListedName& name : names) looked.push_back(name.Name.c_str());
  const std::vector<std::optional<dos::ListedStatus>> statuses = dos::StatListedMany(directory->Fd(), looked);
  for (std::size_t index = 0; index < names.size(); ++index) {
    names[index].Looked = statuses[index] ? ListedName::Looked::kThere : ListedName::Looked::kGone;
    if (statuses[index]) names[index].Status = *statuses[index];
  }
  return directory;
}

MessagePlan PlanMessageBase(dos::Dos& dos, const conferences::ConfList& list) {
  DiskDirectories directories(dos);
  return PlanMessageBase(list, directories);
}

}  // namespace board
