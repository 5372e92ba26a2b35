#include "mailers/line_rules.h"
#include "mailers/updaters.h"

namespace mailers {

void RewriteShortnameLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers) {
  std::string line;
  while (in(line)) {
    std::optional<std::string> renumbered = ShortnameLine(line, numbers);
    if (renumbered) out(*renumbered);
  }
}

}  // namespace mailers
