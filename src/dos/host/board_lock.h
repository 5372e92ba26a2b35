// The lock that keeps one Dorvane per board: flock on the board's WildcatDir
// directory itself. Nothing is written on the board, and the kernel drops
// the lock when the holding process ends, however it ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace dos {

// A taken lock; releasing it (destruction) closes the directory descriptor.
struct BoardLock {
  int Fd = -1;

  BoardLock() = default;
  explicit BoardLock(int descriptor) : Fd(descriptor) {}
  BoardLock(BoardLock&& other) noexcept;
  BoardLock& operator=(BoardLock&& other) noexcept;
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  ~BoardLock();
  bool Held() const { return Fd >= 0; }
};

enum class LockResult {
  kTaken,        // lock holds the lock
  kHeld,         // another process holds it; holder is its process id (0: unknown)
  kUnsupported,  // the directory cannot be opened or its file system does not lock
};

struct LockAttempt {
  LockResult Result = LockResult::kUnsupported;
  BoardLock Lock;
  pid_t Holder = 0;
};

// Tries, without waiting, to take the lock of the board whose WildcatDir is
// the host directory hostDirectory.
LockAttempt TryLockBoard(const std::string& hostDirectory);

// The process id holding a flock on the file with that device and inode,
// per the system's lock table (/proc/locks); 0 when none is listed.
pid_t FlockHolder(dev_t device, ino_t inode);
// The same from the lock table's text, for a test.
pid_t FlockHolderIn(std::string_view lockTable, dev_t device, ino_t inode);

}  // namespace dos
