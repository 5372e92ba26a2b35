#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/read_configuration.h"

namespace {

std::string Describe(const config::Settings& s) {
  std::ostringstream out;
  out << "AREAS=" << s.AREAS << " SORT=" << s.SORT << " LOG=" << s.LogActions << " AREASFILE=" << s.AREASFILE
      << "[" << s.AreasFileList << "] WILDCAT=" << s.WILDCAT << "[" << s.WildcatDir << "] WILDMAIL=" << s.WILDMAIL
      << " WILDMAIL3=" << s.WILDMAIL3 << "[" << s.MailerDir << "] GOMAIL=" << s.GOMAIL << "[" << s.GoMailDir
      << "] TNET=" << s.TNET << " TNETFILE=" << s.TNETFILE << "[" << s.TnetFileList << "]";
  return out.str();
}

config::Settings Wildcat(std::string dir) {
  config::Settings s;
  s.WILDCAT = true;
  s.WildcatDir = std::move(dir);
  return s;
}

struct LineCase {
  const char* what;
  std::vector<std::string> lines;
  config::Settings expected;
};

std::vector<LineCase> LineCases() {
  std::vector<LineCase> cases;
  cases.push_back({"any case, backslash appended", {"wildcat c:\\wc"}, Wildcat("C:\\WC\\")});
  cases.push_back({"drive only keeps no backslash", {"WILDCAT C:"}, Wildcat("C:")});
  cases.push_back({"trailing backslash kept", {"WILDCAT C:\\WC\\"}, Wildcat("C:\\WC\\")});
  cases.push_back({"no value leaves the directory empty", {"WILDCAT"}, Wildcat("")});
  cases.push_back({"tab joins keyword and value into one word", {"WILDCAT\tC:\\WC"}, {}});
  cases.push_back({"front tab trimmed", {"\t  WILDCAT c:\\x ; comment"}, Wildcat("C:\\X\\")});
  cases.push_back({"comment line", {"  ;WILDCAT C:\\WC"}, {}});
  cases.push_back({"empty and unknown lines", {"", "   ", "FOO bar", "WILDCATS c:\\"}, {}});
  cases.push_back({"last line wins", {"WILDCAT C:\\A", "WILDCAT C:\\B"}, Wildcat("C:\\B\\")});
  cases.push_back({"semicolon ends the value", {"WILDCAT c:\\wc;rest"}, Wildcat("C:\\WC\\")});
  cases.push_back({"code page 437 upper case", {"wildcat c:\\\x84\x87"}, Wildcat("C:\\\x8E\x80\\")});
  {
    config::Settings s;
    s.AREAS = true;
    cases.push_back({"AREAS;SORT sets only AREAS", {"AREAS;SORT"}, s});
  }
  {
    config::Settings s;
    s.SORT = true;
    s.LogActions = true;
    s.TNET = true;
    cases.push_back({"flags", {"sort", "Log", "TNET extra words"}, s});
  }
  {
    config::Settings s;
    s.AREASFILE = true;
    s.AreasFileList = "C:\\LISTS\\AREAS.LST";
    s.TNETFILE = true;
    s.TnetFileList = "TNET.LST";
    cases.push_back({"list paths get no backslash", {"areasfile c:\\lists\\areas.lst ; x", "TNETFILE tnet.lst"}, s});
  }
  {
    config::Settings s;
    s.WILDMAIL = true;
    s.WILDMAIL3 = true;
    s.MailerDir = "D:\\WM3\\";
    s.GOMAIL = true;
    s.GoMailDir = "/SRV/GO\\";
    cases.push_back(
        {"WILDMAIL and WILDMAIL3 share MailerDir", {"WILDMAIL c:\\wm", "WILDMAIL3 d:\\wm3", "GOMAIL /srv/go"}, s});
  }
  {
    const std::string longValue = "C:\\" + std::string(70, 'a');
    config::Settings s = Wildcat("C:\\" + std::string(64, 'A'));
    cases.push_back({"value cut to 67 characters", {"WILDCAT " + longValue}, s});
    config::Settings list;
    list.AREASFILE = true;
    list.AreasFileList = "C:\\" + std::string(64, 'A');
    cases.push_back({"list path cut to 67 characters", {"AREASFILE " + longValue}, list});
  }
  {
    // Character 255 is the X; what follows it is cut off with the line.
    const std::string line = "WILDCAT" + std::string(247, ' ') + "XYZ";
    cases.push_back({"line cut to 255 characters", {line}, Wildcat("X\\")});
  }
  return cases;
}

TEST(ApplyConfigurationLine, KeywordsAndValues) {
  for (const LineCase& c : LineCases()) {
    config::Settings settings;
    dos::Dos dos;
    for (const std::string& line : c.lines) config::ApplyConfigurationLine(line, settings, dos);
    EXPECT_EQ(Describe(settings), Describe(c.expected)) << c.what;
    EXPECT_TRUE(dos.Drives.empty()) << c.what;
  }
}

// False only for a line whose first word is no keyword.
TEST(ApplyConfigurationLine, AnswersWhetherTheLineWasUnderstood) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},           {"   \t", true},       {"; comment", true},    {"  ;TNETT", true},
      {"tnet", true},       {"DRIVE C: /x", true}, {"DRIVE", true},        {"AREAS;SORT", true},
      {"TNETT", false},     {"WILDCAT\tC:\\WC", false}, {";", true},     {"wildcats c:\\", false},
      {"-LOG", false},
  };
  for (const auto& [line, known] : cases) {
    config::Settings settings;
    dos::Dos dos;
    EXPECT_EQ(config::ApplyConfigurationLine(line, settings, dos), known) << "[" << line << "]";
  }
  // A line is cut to 255 characters before its words are taken.
  config::Settings settings;
  dos::Dos dos;
  EXPECT_TRUE(config::ApplyConfigurationLine(std::string(255, ' ') + "TNETT", settings, dos));
  EXPECT_EQ(config::KeywordOf("  wildcat\tc:\\wc ; x"), "WILDCAT\tC:\\WC");
  EXPECT_EQ(config::KeywordOf(" ;tnett"), "");
  EXPECT_EQ(config::KeywordOf("tnett;x"), "TNETT");
}

TEST(ApplyConfigurationLine, DriveLines) {
  struct DriveCase {
    std::string line;
    std::map<char, std::string> expected;
  };
  const DriveCase cases[] = {
      {"DRIVE C: /srv/bbs/c", {{'C', "/srv/bbs/c"}}},
      {"drive d /Mixed/Case/Dir", {{'D', "/Mixed/Case/Dir"}}},
      {"  DRIVE e: /x ; a comment", {{'E', "/x"}}},
      {"DRIVE 1: /x", {}},
      {"DRIVE CC: /x", {}},
      {"DRIVE C:", {}},
      {"; DRIVE C: /x", {}},
  };
  for (const DriveCase& c : cases) {
    config::Settings settings;
    dos::Dos dos;
    config::ApplyConfigurationLine(c.line, settings, dos);
    EXPECT_EQ(dos.Drives, c.expected) << c.line;
    EXPECT_EQ(Describe(settings), Describe(config::Settings{})) << c.line;
  }
  config::Settings settings;
  dos::Dos dos;
  config::ApplyConfigurationLine("DRIVE C: /first", settings, dos);
  config::ApplyConfigurationLine("DRIVE c /second", settings, dos);
  EXPECT_EQ(dos.Drives.at('C'), "/second");
}

}  // namespace
