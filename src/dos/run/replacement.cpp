/*
 * Carries a rewrite from its new file to its end. CreateReplacement makes the file that receives
 * the new contents, and FinishRewrite either swaps it in or, without one, closes the original
 * where it is.
 */
#include "dos/run/replacement.h"

#include "dos/run/keep.h"
#include "dos/run_time_error.h"

namespace dos {

std::optional<File> CreateReplacement(Dos& dos, const File& original) {
  const std::string path = ReplacementPathOf(original.HostPath);
  MakeDirectory(dos, KeepDirectoryOf(original.HostPath));
  OpenResult replacement = CreateFile(dos, path);
  if (!replacement) {
    const OpenFailure& failed = replacement.Failure;
    // The code is access denied whatever the cause; the system's own reason travels in the
    // failure.
    RaiseRunTimeError(kAccessDenied, {"create", failed.Error, failed.HostPath});
  }
  return replacement;
}

void FinishRewrite(Dos& dos, File& file, std::optional<File>& replacement) {
  if (!replacement) {
    CloseInPlace(dos, file);
    return;
  }
  const std::string name = file.HostPath;
  const std::string fresh = replacement->HostPath;
  // Both files are closed before the swap, which works on names alone.
  Close(*replacement);
  Close(file);
  SwapIn(dos, name, fresh);
}

bool ReplacedAlready(Dos& dos, std::string_view dosPath) {
  // The replacement's name after the exchange, if the cut came before it went.
  return ReplacedByCutRun(dos, dosPath, ReplacementPathOf(ResolvePath(dos, dosPath)));
}

void CloseInPlace(const Dos& dos, File& file) {
  if (dos.Durable) Flush(file);
  Close(file);
}

}  // namespace dos
