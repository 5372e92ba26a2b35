#include "mailers/line_rules.h"
#include "mailers/updaters.h"

namespace mailers {

void RewriteShortnameLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers) {
  std::string line;
  std::string text;
  while (in(line)) {
    const std::optional<std::string_view> renumbered = ShortnameLine(line, numbers, text);
    if (renumbered) out(*renumbered);
  }
}

}  // namespace mailers
