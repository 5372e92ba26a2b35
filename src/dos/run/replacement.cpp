#include "dos/run/replacement.h"

#include "dos/run/keep.h"
#include "dos/run_time_error.h"

namespace dos {

std::optional<File> CreateReplacement(Dos& dos, const File& original) {
  const std::string path = ReplacementPathOf(original.hostPath);
  MakeDirectory(dos, KeepDirectoryOf(original.hostPath));
  OpenResult replacement = CreateFile(dos, path);
  if (!replacement) {
    const OpenFailure& failed = replacement.failure;
    RaiseRunTimeError(kAccessDenied, {"create", failed.error, failed.hostPath});
  }
  return replacement;
}

void FinishRewrite(Dos& dos, File& file, std::optional<File>& replacement) {
  if (!replacement) {
    CloseInPlace(dos, file);
    return;
  }
  const std::string name = file.hostPath;
  const std::string fresh = replacement->hostPath;
  Close(*replacement);
  Close(file);
  SwapIn(dos, name, fresh);
}

bool ReplacedAlready(Dos& dos, std::string_view dosPath) {
  // The replacement's name after the exchange, if the cut came before it went.
  return ReplacedByCutRun(dos, dosPath, ReplacementPathOf(ResolvePath(dos, dosPath)));
}

void CloseInPlace(const Dos& dos, File& file) {
  if (dos.durable) Flush(file);
  Close(file);
}

}  // namespace dos
