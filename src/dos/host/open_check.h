// A directory of thousands of record files, listed once, and whether each
// file can be opened, told from what one lstat of it found: a plan over
// such a directory asks the system once per file it looks at.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"

namespace dos {

// The names in a host directory, "." and ".." left out; none when it
// cannot be read.
std::optional<std::vector<std::string>> ListNames(const std::string& hostDirectory);

// The names in the directory open at that descriptor, "." and ".." left
// out, as they lie in one buffer filled by getdents64 (each name ends in a
// NUL there); false when it cannot be read. The descriptor must not have
// been read from before.
bool ListNamesAt(int directory, std::vector<char>& buffer, std::vector<const char*>& names);

// What lstat found of one name.
struct ListedStatus {
  uint64_t Inode = 0;
  mode_t Mode = 0;
  uid_t Owner = 0;
  bool MayBeImmutable = true;  // set, or the file system does not say
};

// lstat of the name in the directory (a descriptor, or AT_FDCWD with a
// whole path); false when there is no such name.
bool StatListed(int directory, const char* name, ListedStatus& status);

// StatListed of many names in one directory, begun on a few threads at
// once when there are many and answered name by name: a name asked for
// before a thread has reached it is looked at by the caller, so that the
// caller waits for no other name. The names and the directory's descriptor
// outlive it.
class StatusesAhead {
 public:
  StatusesAhead(int directory, const std::vector<const char*>& names);
  StatusesAhead(const StatusesAhead&) = delete;
  StatusesAhead& operator=(const StatusesAhead&) = delete;
  ~StatusesAhead() = default;  // the threads stop where they are

  // StatListed of the name of that index.
  bool Get(std::size_t index, ListedStatus& status);

 private:
  enum State : uint8_t { kNotYet, kLooking, kThere, kGone };
  // Looks at the name unless another thread has begun it; false if one has.
  bool LookUnlessTaken(std::size_t index);

  int directory_;
  const std::vector<const char*>& names_;
  std::vector<ListedStatus> statuses_;
  std::unique_ptr<std::atomic<uint8_t>[]> states_;
  std::vector<std::jthread> workers_;  // last: stopped and joined first
};

// The effective user when the directory lies on a local file system
// mounted for writing, where the owner's permission bits alone decide
// whether the owner may read and write a file (access control lists keep
// them as the owner's entry); none elsewhere.
std::optional<uid_t> OwnerBitsDecide(int directory);

// The answer of host::CanOpenRecord for the name in the directory, given
// what StatListed found for it: a symbolic link is looked at as
// CanOpenRecord does; a file of that user whose owner bits let it be read
// and written needs no more asking; anything else goes to the system's
// access check.
bool CanOpenListedRecord(Dos& dos, const std::string& hostPath, int directory, const char* name,
                         const ListedStatus& listed, std::optional<uid_t> ownerBitsDecide);

}  // namespace dos
