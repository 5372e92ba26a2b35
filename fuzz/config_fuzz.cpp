// DORVANE.CFG and its two list files, read as the program reads them: every
// line on its own, then the whole file with its checks and error windows.
#include <unistd.h>

#include "config/read_configuration.h"
#include "dos/run_time_error.h"
#include "fuzz/fuzz_input.h"
#include "headless_screen/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = fuzz::SplitFiles(data, size, 3);
  static const std::filesystem::path kDirectory = [] {
    std::filesystem::path made = fuzz::ScratchDirectory() / "cfg";
    std::filesystem::create_directories(made);
    // Relative names and "DRIVE C: ." in the seeds lead here.
    if (::chdir(made.c_str()) != 0) std::abort();
    return made;
  }();
  fuzz::WriteFile(kDirectory / "DORVANE.CFG", files[0]);
  fuzz::WriteFile(kDirectory / "MAIL" / "AREAS.LST", files[1]);
  fuzz::WriteFile(kDirectory / "MAIL" / "TNET.LST", files[2]);

  {
    config::Settings settings;
    dos::Dos dos;
    std::string_view text = files[0];
    while (!text.empty()) {
      const std::size_t end = text.find_first_of("\r\n");
      config::ApplyConfigurationLine(text.substr(0, end), settings, dos);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    for (const std::string* path : {&settings.WildcatDir, &settings.MailerDir, &settings.GoMailDir,
                                    &settings.AreasFileList, &settings.TnetFileList})
      FUZZ_CHECK(path->size() <= dos::kMaxPath);
  }

  screen::HeadlessBackend backend;
  dos::MemoryPool pool;
  dos::Dos dos;
  screen::Screen screen;
  screen::InitScreen(screen, backend, pool);
  config::Settings settings;
  bool deletionsAllowed = true;
  try {
    config::ReadConfigurationFile(screen, dos, kDirectory.string() + "/" + config::kConfigName, settings,
                                  deletionsAllowed);
  } catch (const dos::RunTimeError&) {
  } catch (const dos::ProgramEnd&) {
  }
  return 0;
}
