#include "dos/host/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

namespace dos {

BoardLock::BoardLock(BoardLock&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    if (Fd >= 0) ::close(Fd);
    Fd = std::exchange(other.Fd, -1);
  }
  return *this;
}

BoardLock::~BoardLock() {
  if (Fd >= 0) ::close(Fd);
}

LockAttempt TryLockBoard(const std::string& hostDirectory) {
  LockAttempt attempt;
  int fd;
  do {
    fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return attempt;
  BoardLock lock(fd);
  int answer;
  do {
    answer = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (answer != 0 && errno == EINTR);
  if (answer == 0) {
    attempt.Result = LockResult::kTaken;
    attempt.Lock = std::move(lock);
    return attempt;
  }
  if (errno != EWOULDBLOCK) return attempt;
  attempt.Result = LockResult::kHeld;
  struct stat status {};
  if (::fstat(fd, &status) == 0) attempt.Holder = FlockHolder(status.st_dev, status.st_ino);
  return attempt;
}

pid_t FlockHolder(dev_t device, ino_t inode) {
  std::ifstream stream("/proc/locks");
  const std::string table{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  return FlockHolderIn(table, device, inode);
}

namespace {

// The words of a line, split at blanks.
std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t most) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (count < most) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    words[count++] = line.substr(at, end - at);
    at = end;
  }
  return count;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "08:01:1234567": major and minor in hexadecimal, the inode in decimal.
bool MatchesFile(std::string_view text, dev_t device, ino_t inode) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  unsigned long long number = 0;
  return ParseNumber(text.substr(0, first), major, 16) &&
         ParseNumber(text.substr(first + 1, second - first - 1), minor, 16) &&
         ParseNumber(text.substr(second + 1), number) && major == ::major(device) && minor == ::minor(device) &&
         number == inode;
}

}  // namespace

// A line of the table: "1: FLOCK  ADVISORY  WRITE 4321 08:01:1234567 0 EOF";
// a process waiting for a lock has "->" after the number and holds nothing.
pid_t FlockHolderIn(std::string_view lockTable, dev_t device, ino_t inode) {
  std::size_t at = 0;
  while (at < lockTable.size()) {
    std::size_t end = lockTable.find('\n', at);
    if (end == std::string_view::npos) end = lockTable.size();
    const std::string_view line = lockTable.substr(at, end - at);
    at = end + 1;
    std::string_view words[6];
    if (SplitWords(line, words, 6) < 6 || words[1] != "FLOCK") continue;
    pid_t pid = 0;
    if (ParseNumber(words[4], pid) && MatchesFile(words[5], device, inode)) return pid;
  }
  return 0;
}

}  // namespace dos
