// The DOS-services layer: every file operation of the program goes through
// here. Paths are DOS paths ("C:\WC\CONFDESC.DAT", "USERS\", "/srv/bbs/x")
// resolved onto the host without regard to case. A failing read, write,
// seek, flush, close, rename or delete becomes a run-time error here and
// nowhere else; opening and creating report failure to the caller, which
// decides (FatalError, or a quiet skip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "dos/run_time_error.h"
#include "dos/text_rules.h"

namespace dos {

// Kinds of I/O call, for the test seam.
enum class IoCall { kOpen, kCreate, kRead, kWrite, kSeek, kFlush, kClose, kRename, kLink, kDelete };

// Listings of directories searched for a name without regard to case,
// kept up to date from the system's change events (host/name_cache.cpp).
struct NameCache;
// The run under way, when it is recorded for finishing and undoing (run/keep.h).
struct RunRecord;
// The board's directories that every changing call is confined to while a
// run, its finishing or an undo goes on (run/confine.h).
struct Confinement;
// The processes found holding files of given places (file_holders.h).
struct HolderScan;

struct Dos {
  // Drive letter (upper case) to host directory, from DRIVE lines.
  std::map<char, std::string> Drives;
  // Test seam: called before every I/O call with the host path involved.
  // Return 0 to let the call go ahead, or an errno value to make it fail
  // as if the system had answered so (EINTR is retried like a real one).
  std::function<int(IoCall, const std::string& hostPath)> Fault;
  // Flush rewritten files and their directories to disk before they take
  // their names. Tests and the benchmark may turn it off.
  bool Durable = true;
  // Test seam: at most this many bytes go to one read or write system call
  // (0: no limit), so a test sees the short answers a kernel may give.
  std::size_t IoChunk = 0;
  // Filled by the path lookups; copies of this Dos share it.
  mutable std::shared_ptr<NameCache> Names;
  // Set while processing is recorded in a journal (run/keep.h).
  std::shared_ptr<RunRecord> Run;
  // Set while the changing calls are confined to the board (run/confine.h).
  std::shared_ptr<Confinement> Confine;
  // Test seam: the free bytes every disk reports, when set.
  std::optional<int64_t> FreeBytes;
  // Test seam: when set, called with the host paths of the board's places
  // in place of the scan of /proc for their holders (FindFileHolders).
  std::function<dos::HolderScan(const std::vector<std::string>& hostPlaces)> HolderScan;
};

// --- Paths (dos_paths.cpp) ---

// Host path for a DOS path. Every existing component is matched to the
// host's directory entries without regard to case (an exact match wins);
// components that do not exist are kept as written. "X:" names drive X
// (X:A\B means X:\A\B); "\" or "/" first means a host absolute path; any
// other path is relative to the current directory. Empty when the path
// names a drive that has no DRIVE line.
std::string ResolvePath(const Dos& dos, std::string_view dosPath);
// The host directory the file of a DOS path lies in, as ResolvePath finds
// it, without looking up the name itself (so without listing a directory
// of thousands of files for one name); empty as ResolvePath.
std::string ResolveDirectoryOf(const Dos& dos, std::string_view dosPath);

// --- Files (dos_files.cpp) ---

// An open file. Move-only; the destructor closes a file still open without
// reporting (an error path is already under way then).
struct File {
  dos::Dos* Dos = nullptr;
  int Fd = -1;
  std::string HostPath;

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
};

// What an open or create gives: the file, or nothing and why not. It is an
// optional File, so a caller that needs no reason keeps one as such.
struct OpenResult : std::optional<File> {
  using std::optional<File>::optional;
  OpenResult(std::optional<File>&& file) : std::optional<File>(std::move(file)) {}

  // Set when there is no file.
  OpenFailure Failure;
};

// Opens an existing file for reading and writing (deny none: nothing locks).
// Fails for a missing file, a directory, or a file whose write permission
// bits are all off (read-only, also for root).
OpenResult OpenRecordFile(Dos& dos, std::string_view dosPath);
// Opens an existing plain file for reading only (text files).
OpenResult OpenForReading(Dos& dos, std::string_view dosPath);
// Opens an existing plain file for appending (writable, positioned at end).
OpenResult OpenForAppend(Dos& dos, std::string_view dosPath);
// Creates an empty file, replacing one of that name (in any case spelling,
// whose spelling it keeps). A link or other file planted at the name is
// removed first and never followed: the file is created exclusively.
// caseModel: the host path of the file the new one is written for; a name
// not on disk is lower case when that file is named so (name_case.h).
OpenResult CreateFile(Dos& dos, std::string_view dosPath, std::string_view caseModel = {});
// Nothing when CreateFile could create the file where none is now (its
// directory is there and writable), found without creating it; otherwise
// the failure CreateFile would meet.
std::optional<OpenFailure> CreateRefusal(Dos& dos, std::string_view dosPath);

// The calls below raise their run-time errors at the caller's location
// (where), so the notice's address names the step that failed.

// Reads up to size bytes; fewer only at the end of the file.
std::size_t Read(File& file, void* data, std::size_t size,
                 std::source_location where = std::source_location::current());
// Reads exactly size bytes; a shorter read is the failed-read error.
void ReadExact(File& file, void* data, std::size_t size, std::source_location where = std::source_location::current());
// Writes all bytes (short writes and EINTR are retried).
void Write(File& file, const void* data, std::size_t size,
           std::source_location where = std::source_location::current());
// Writes the pieces one after the other, as one Write of their bytes in a
// single buffer would, but gathered by the system from where they lie.
struct Piece {
  const void* Data;
  std::size_t Size;
};
void WritePieces(File& file, const Piece* pieces, std::size_t count,
                 std::source_location where = std::source_location::current());
// Sets aside disk room for the next size bytes written at the file's
// position, its length unchanged, so that a large new file costs no
// allocation page by page as it is written. Only a hint: no failure is
// raised, none is asked of the fault seam, and the writes fail as before.
// Nothing is set aside for a file of a durable Dos: its flush allocates
// the room at once, for less than turning set-aside room into written
// room costs the flush.
void ReserveAhead(File& file, std::size_t size);
// For a file of a durable Dos: the size bytes just written, up to the
// position, start on their way to the disk now, so that the flush at the
// end waits for the last of them only. Nothing more is promised, and a
// file system that cannot do it is left to the flush.
void WriteBehind(File& file, std::size_t size);
void Seek(File& file, uint64_t position, std::source_location where = std::source_location::current());
uint64_t Position(File& file, std::source_location where = std::source_location::current());
uint64_t Size(File& file, std::source_location where = std::source_location::current());
void Truncate(File& file, uint64_t size, std::source_location where = std::source_location::current());
// fsync; a failure is the write error, never retried.
void Flush(File& file, std::source_location where = std::source_location::current());
// Flush when the Dos the file was opened through is durable.
void FlushIfDurable(File& file, std::source_location where = std::source_location::current());
void Close(File& file, std::source_location where = std::source_location::current());

// Deletes a file; false when it cannot be deleted (missing among others).
bool DeleteFile(Dos& dos, std::string_view dosPath);
// Flushes the directory holding the path (after a rename into it).
void FlushDirectory(Dos& dos, std::string_view dosPath, std::source_location where = std::source_location::current());

// True when a plain file of that name exists (not a directory); false for
// an empty name.
bool FileExists(const Dos& dos, std::string_view dosPath);

// --- The host's services (host/dos_host.cpp) ---

// Free bytes on drive n (1 = A); -1 for a drive without a DRIVE line.
int64_t DiskFree(const Dos& dos, int drive);
// Free bytes of the file system holding a host path (or "." when empty).
int64_t DiskFreeOfPath(const Dos& dos, std::string_view dosPath);

// Directory of the running program file, ending in "/".
std::string ProgramDirectory();
// A host path made absolute against the current directory.
std::string AbsoluteHostPath(std::string_view hostPath);

Date Today();

}  // namespace dos
