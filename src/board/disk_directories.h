// The message-base directories as the DOS layer finds them on disk, and
// the step's plans made of them.
#pragma once

#include "board/message_directory.h"
#include "board/message_plan.h"
#include "conferences/conf_list.h"
#include "dos/dos.h"

namespace board {

// Each directory listed once and held open while the plan asks about its
// names; when the plan will ask about most of them, all are looked at from
// the listing on, side by side and ahead of their asking, rather than one
// by one as they are asked for.
class DiskDirectories final : public MessageDirectories {
 public:
  explicit DiskDirectories(dos::Dos& dos) : dos_(dos) {}
  std::string HostDirectoryOf(const std::string& dosFile) override;
  std::unique_ptr<ListedDirectory> Read(const std::string& hostDirectory, std::size_t namesAskedFor,
                                        std::vector<ListedName>& names) override;

 private:
  dos::Dos& dos_;
};

// The plan of message_planning.h, of the run's conference list and the
// directories on disk.
MessagePlan PlanMessageBase(dos::Dos& dos, const conferences::ConfList& list);

}  // namespace board
