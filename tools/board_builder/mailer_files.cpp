#include "board_builder/mailer_files.h"

namespace builder {

std::string WriteMailerFiles(const std::string&, const BoardOptions&) { return {}; }

}  // namespace builder
