// The pre-image of a file rewritten in place without undo data, batch by
// batch (the record streams write through it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

namespace dos {

// A file rewritten in place where there is no room for a second copy: the
// old bytes of each batch go to a pre-image file (DORVANE.PRE in the
// DORVANE.UND beside it), on disk before the batch is overwritten, and the
// batch is marked done in it once the batch is on disk itself. A cut run
// puts back the one batch it was in the middle of and goes on from there,
// so no record is ever remapped twice.
struct PreImage {
  dos::File File;
  uint64_t Committed = 0;  // the records before this offset are in their new form
};
// Opens the file's pre-image, made (starting at start) when there is none,
// after putting back a batch that a cut run was writing.
PreImage OpenPreImage(Dos& dos, File& target, uint64_t start);

// The batch's old bytes, on disk before the batch at offset is overwritten.
void WritePending(PreImage& pre, uint64_t offset, const uint8_t* data, std::size_t size);
// The records before offset are in their new form and on disk.
void WriteCommitted(PreImage& pre, uint64_t offset);

}  // namespace dos
