#include "mailers/line_rules.h"
#include "mailers/updaters.h"

namespace mailers {

namespace {
constexpr int kBlockFollowers = 4;  // lines after a CONF line that belong to its block
}  // namespace

void RewriteTnetBlocks(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers) {
  std::string line;
  std::string text;
  // Kept from block to block, as line and text are: no allocation per line.
  std::string followers[kBlockFollowers];
  while (in(line)) {
    const ConfLine conf = TnetConfLine(line, numbers, text);
    if (conf.Kind == ConfLineKind::kNotConf) {
      out(line);
      continue;
    }
    int read = 0;
    while (read < kBlockFollowers && in(followers[read])) ++read;
    for (int i = read; i < kBlockFollowers; ++i) followers[i].clear();
    if (conf.Kind == ConfLineKind::kRemoveBlock) continue;
    // A renumbered block is always whole: past the end its lines are empty.
    int written = conf.Kind == ConfLineKind::kRenumbered ? kBlockFollowers : read;
    out(conf.Line);
    for (int i = 0; i < written; ++i) out(followers[i]);
  }
}

}  // namespace mailers
