// The board's directories, held open while processing, the finishing of a
// cut run or an undo changes files. Every name those create, write, rename
// or remove is reached through the descriptor of one of these directories
// (or of the DORVANE.UND directly inside one), with the last name looked up
// in it without following a link: never by walking a path string, which a
// link planted on the board could redirect.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {

// The directories, opened as the host resolves their paths now.
struct Confinement;

// A host path in a form that compares equal for one place: absolute, with
// no "." or empty components and no trailing slash.
std::string PlaceKey(const std::string& hostPath);

// Holds the directories open and confines every changing call of the DOS
// layer to them until the scope ends. A directory that cannot be opened
// (not there) is left out: nothing in it can then be changed.
class Confined {
 public:
  Confined(Dos& dos, const std::vector<std::string>& hostDirectories);
  ~Confined();
  Confined(const Confined&) = delete;
  Confined& operator=(const Confined&) = delete;

 private:
  Dos& dos_;
  std::shared_ptr<Confinement> previous_;
};

// True when the host path lies in one of the confined directories or in
// the DORVANE.UND directly in one (by its path, nothing is opened); true
// for any path while nothing is confined.
bool IsBeneathBoard(const Dos& dos, const std::string& hostPath);

namespace host {

// Where a call that changes a host path does so: a directory descriptor
// and the last name. Without confinement, AT_FDCWD and the whole path.
struct Beneath {
  int Directory;
  std::string Name;
};
// Raises the run-time error 5 for a path outside the confined directories,
// a DORVANE.UND that is not a real directory on its parent's device, or a
// name that is empty, "." or "..".
Beneath Locate(const Dos& dos, const std::string& hostPath);
// The same, but the error number instead of the run-time error (0: found;
// ENOENT, with beneath still usable: a DORVANE.UND not there yet).
int TryLocate(const Dos& dos, const std::string& hostPath, Beneath& beneath);

// The confined directory's descriptor of a DORVANE.UND that was removed or
// made is no longer right: it is looked up again when next used.
void ForgetKeepDirectory(const Dos& dos, const std::string& hostDirectory);

// The owner and group a file or directory made in a directory gets when
// Dorvane runs as root: those of the directory (its descriptor, or with
// AT_FDCWD the directory of hostPath), so that the board's own account can
// still change and remove it. False when there is no need (not root) or no
// way to tell.
bool OwnerForNew(int directory, const std::string& hostPath, uid_t& owner, gid_t& group);
// Gives a new file or directory (its descriptor) that owner, as above.
void OwnLikeDirectory(int fd, int directory, const std::string& hostPath);

}  // namespace host

}  // namespace dos
