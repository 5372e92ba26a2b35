#include "board_builder/mailer_files.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "conferences/conf_list.h"
#include "conferences/layouts.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

std::string Number(int n) { return std::to_string(n); }

std::string Padded(int n, std::size_t width) {
  std::string text = std::to_string(n);
  while (text.size() < width) text = "0" + text;
  return text;
}

std::string AreaTag(int conference) { return "SAMPLE_" + Number(conference); }

// DOS text: CR LF after every line; endOfFileMark adds a Ctrl-Z as old
// editors left it.
void WriteLines(const std::string& path, const Lines& lines, bool endOfFileMark = false) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (endOfFileMark) text += '\x1a';
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The DOS or host spelling of a directory for DORVANE.CFG (no trailing
// separator: the configuration adds the backslash).
std::string ConfigDir(const std::string& dir, const BoardOptions& options, const std::string& relative) {
  std::string path = BoardPath(dir, options, relative);
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Conferences first..last-1, in pairs swapped, so that the file is not in
// number order even before an edit.
std::vector<int> SwappedOrder(int first, int last) {
  std::vector<int> order;
  for (int k = first; k < last; ++k) {
    bool firstOfPair = (k - first) % 2 == 0;
    if (firstOfPair)
      order.push_back(k + 1 < last ? k + 1 : k);
    else
      order.push_back(k - 1);
  }
  return order;
}

std::string AreaLine(int k) {
  switch (k % 5) {
    case 0: return Number(k) + " " + AreaTag(k) + " 1:100/1 1:100/2";
    case 1: return Padded(k, 3) + " " + AreaTag(k) + " 1:100/1";
    case 2: return Number(k) + "," + AreaTag(k) + ",1:100/1";
    case 3: return "   " + Number(k) + "\t" + AreaTag(k) + "\t1:100/3  ";
    default: return (k < 100 ? "0" + Number(k) : Number(k)) + " " + AreaTag(k) + " 1:100/4";
  }
}

Lines AreaFile(const std::string& firstLine, const std::vector<int>& conferences, int unknown) {
  Lines lines = {firstLine, "; Echo areas of the sample board", "", "P C:\\MAIL\\NETMAIL NETMAIL 1:100/0"};
  int count = 0;
  for (int k : conferences) {
    if (count % 8 == 0 && count > 0) {
      lines.push_back("");
      lines.push_back("; Group " + Number(count / 8));
    }
    if (count == 3) lines.push_back("  p C:\\MAIL\\BADMAIL BAD_MAIL");
    lines.push_back(AreaLine(k));
    ++count;
  }
  if (unknown >= 0) lines.push_back(Number(unknown) + " " + AreaTag(unknown) + " 1:100/9");
  lines.push_back("LOCAL_TAG 1:100/9");
  lines.push_back("1234 FOUR_DIGITS 1:100/9");
  lines.push_back("   ; end of list   ");
  return lines;
}

int UnknownConference(const BoardOptions& options) {
  return options.Conferences + 7 <= 999 ? options.Conferences + 7 : -1;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> range;
  for (int k = first; k < last; ++k) range.push_back(k);
  return range;
}

void WriteAreaLists(const std::string& dir, const BoardOptions& options, std::string& config) {
  const std::string mail = MailHostDir(dir);
  const int n = options.Conferences;
  const int unknown = UnknownConference(options);
  if (options.Mailers) {
    WriteLines(mail + "AREAS.BBS", AreaFile("Sample Board ! Sample Sysop", SwappedOrder(0, n), unknown));
  }
  if (!options.AreasFile) {
    config += "AREAS\r\n";
    return;
  }
  WriteLines(mail + "AREAS1.BBS", AreaFile("AREAS1 first half", SwappedOrder(0, n / 2), unknown));
  WriteLines(mail + "ECHOAREA", AreaFile("ECHOAREA second half", SwappedOrder(n / 2, n), -1));
  std::vector<int> third;
  for (int k = n - 1; k >= 0; --k)
    if (k % 3 == 0) third.push_back(k);
  WriteLines(mail + "NET.BBS", AreaFile("NET every third", third, unknown));
  WriteLines(mail + "OLD.BBS", AreaFile("OLD never listed", Range(0, n), -1));
  WriteLines(mail + "UNUSED.BBS", AreaFile("UNUSED after the blank line", Range(0, n), -1));
  Lines list = {"; AREAS.BBS files of the sample board"};
  if (options.Mailers) list.push_back(BoardPath(dir, options, "MAIL\\AREAS.BBS"));
  list.push_back("  " + BoardPath(dir, options, "MAIL\\AREAS1.BBS") + "  ");
  list.push_back(";" + BoardPath(dir, options, "MAIL\\OLD.BBS"));
  list.push_back(BoardPath(dir, options, "MAIL\\ECHOAREA"));
  list.push_back(BoardPath(dir, options, "MAIL\\NET.BBS"));
  list.push_back("");
  list.push_back(BoardPath(dir, options, "MAIL\\UNUSED.BBS"));
  WriteLines(mail + "AREAS.LST", list);
  config += "AREASFILE " + BoardPath(dir, options, "MAIL\\AREAS.LST") + "\r\n";
}

void WriteWmCfg(const std::string& dir, const BoardOptions& options) {
  const int n = options.Conferences;
  Lines lines = {"; WildMail! configuration of the sample board", "SYSTEM Sample Board", "  ADDRESS 1:100/1",
                 "; NETMAIL 0 was the old netmail area", "netmail is set below"};
  if (n > 0) lines.push_back("  NETMAIL " + Number(NetmailConference(options)) + "   ; netmail area");
  if (n > 1) lines.push_back("NETMAIL\t0" + Number(1));
  lines.push_back("ORIGIN Sample Board, Somewhere");
  lines.push_back("INBOUND " + BoardPath(dir, options, "MAIL\\IN\\"));
  WriteLines(MailHostDir(dir) + "WM.CFG", lines, true);
}

void WriteGoMailDat(const std::string& dir, const BoardOptions& options) {
  std::vector<uint8_t> record(conferences::gomail::kRecordSize);
  uint32_t state = options.Seed * 2654435761u + 17;
  for (uint8_t& b : record) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>((state >> 16) | 1);
  }
  conferences::PutU16(&record[conferences::gomail::kGoMailConf], static_cast<uint16_t>(GoMailConference(options)));
  std::string path = MailHostDir(dir) + "GOMAIL.DAT";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Lines ConfBlock(const std::string& dir, const BoardOptions& options, int k) {
  std::string confLine;
  switch (k % 4) {
    case 0: confLine = "CONF " + Number(k); break;
    case 1: confLine = "  conf  " + Padded(k, 2) + "   ; " + ConferenceName(k); break;
    case 2: confLine = "Conf = " + Number(k); break;
    default: confLine = "\tCONF, " + Number(k); break;
  }
  return {confLine, "  NAME " + ConferenceName(k), "  TAG " + AreaTag(k),
          "  PATH " + BoardPath(dir, options, "WC\\MSGS\\"), "  ORIGIN Sample Board"};
}

Lines TnetFile(const std::string& dir, const BoardOptions& options, const std::vector<int>& conferences) {
  Lines lines = {"; TNet! configuration", "SYSTEM Sample Board", "CONF=ALL", ""};
  for (int k : conferences) {
    for (const std::string& line : ConfBlock(dir, options, k)) lines.push_back(line);
    lines.push_back("");
  }
  lines.push_back("; end");
  return lines;
}

void WriteTnetFiles(const std::string& dir, const BoardOptions& options, std::string& config) {
  const int n = options.Conferences;
  if (options.Tnet) WriteLines(WildcatHostDir(dir) + "TNET.CFG", TnetFile(dir, options, SwappedOrder(0, n)));
  if (!options.TnetFile) {
    config += "TNET\r\n";
    return;
  }
  const std::string mail = MailHostDir(dir);
  WriteLines(mail + "TNET1.CFG", TnetFile(dir, options, SwappedOrder(0, n / 2)));
  WriteLines(mail + "TNET2", TnetFile(dir, options, SwappedOrder(n / 2, n)));
  WriteLines(mail + "TNET3.CFG", TnetFile(dir, options, Range(0, n)));
  Lines list;
  if (options.Tnet) list.push_back(BoardPath(dir, options, "WC\\TNET.CFG"));
  list.push_back(BoardPath(dir, options, "MAIL\\TNET1.CFG"));
  list.push_back("   ");
  list.push_back(" " + BoardPath(dir, options, "MAIL\\TNET2"));
  list.push_back("; TNET3.CFG is kept for later");
  list.push_back("");
  list.push_back(BoardPath(dir, options, "MAIL\\TNET3.CFG"));
  WriteLines(mail + "TNET.LST", list);
  config += "TNETFILE " + BoardPath(dir, options, "MAIL\\TNET.LST") + "\r\n";
}

void WriteTomcatCfg(const std::string& dir, const BoardOptions& options) {
  Lines lines = {"; TomCat! configuration", "SYSTEM Sample Board", "SHORTNAME=DEFAULT", ""};
  int count = 0;
  for (int k : SwappedOrder(0, options.Conferences)) {
    switch (k % 3) {
      case 0: lines.push_back("SHORTNAME " + Number(k) + " " + AreaTag(k)); break;
      case 1: lines.push_back("  shortname, " + Number(k) + " = AREA" + Number(k)); break;
      default: lines.push_back(";SHORTNAME " + Number(k) + " " + AreaTag(k)); break;
    }
    if (++count % 6 == 0) lines.push_back("");
  }
  lines.push_back("SHORTNAME 0" + Number(1) + " LEADING_ZERO");
  lines.push_back("; end");
  WriteLines(WildcatHostDir(dir) + "TOMCAT.CFG", lines);
}

}  // namespace

int NetmailConference(const BoardOptions& options) { return options.Conferences > 11 ? 11 : options.Conferences - 1; }

int GoMailConference(const BoardOptions& options) {
  return options.Conferences > 3 ? 3 : options.Conferences > 0 ? options.Conferences - 1 : 0;
}

std::string WriteMailerFiles(const std::string& dir, const BoardOptions& options) {
  std::string config;
  fs::create_directories(MailHostDir(dir));
  if (options.Mailers || options.AreasFile) {
    WriteAreaLists(dir, options, config);
    WriteWmCfg(dir, options);
    WriteGoMailDat(dir, options);
    config += "WILDMAIL " + ConfigDir(dir, options, "MAIL\\") + "\r\n";
    config += "GOMAIL " + ConfigDir(dir, options, "MAIL\\") + "\r\n";
  }
  if (options.Tnet || options.TnetFile) WriteTnetFiles(dir, options, config);
  if (options.Tomcat) WriteTomcatCfg(dir, options);
  return config;
}

}  // namespace builder
