#include "mailers/line_rules.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dos/text_rules.h"

namespace mailers {

namespace {

// Hand-edited mail configurations separate fields with tabs as with blanks.
constexpr std::string_view kAreaDelimiters = " ,;\t";
constexpr std::string_view kNetmailDelimiters = " \t";
constexpr std::string_view kKeywordDelimiters = " ,;\t";
constexpr std::string_view kNumberDelimiters = " ,;=\t";

// What the number word of a line says: no number at all (the line stays as
// it is), or a number with the new number of its conference, empty when the
// new numbering has none for it.
struct RenumberedWord {
  bool IsNumber = false;
  std::optional<uint16_t> NewNumber;
};

// One to three digits is a conference number; four or more digits name no
// conference; anything else (an area tag, "5x", an empty word) is no number.
RenumberedWord RenumberWord(std::string_view word, const conferences::NewNumberTable& numbers) {
  uint16_t value = 0;
  if (dos::IsConferenceNumberWord(word, value)) return {true, conferences::FindNewNumber(numbers, value)};
  if (word.empty()) return {};
  for (char c : word) {
    if (c < '0' || c > '9') return {};
  }
  return {true, std::nullopt};
}

// The new number text: zero-padded to three characters when the old one was
// written with a leading zero, else padded with fill (none for "").
std::string NewNumberText(uint16_t newNumber, std::string_view oldText, char fill) {
  std::string text = dos::Decimal(newNumber);
  if (oldText.size() > 1 && oldText[0] == '0') return dos::PadLeft(text, 3, '0');
  if (fill != '\0') return dos::PadLeft(text, 3, fill);
  return text;
}

// line with the word (a view into it) replaced by replacement, built in text.
std::string_view ReplaceWord(std::string_view line, std::string_view word, std::string_view replacement,
                             std::string& text) {
  const std::size_t at = static_cast<std::size_t>(word.data() - line.data());
  text.assign(line.substr(0, at));
  text += replacement;
  text += line.substr(at + word.size());
  return text;
}

// keyword in upper case; compared letter by letter, with no upper-case copy
// of each line's word.
bool FirstWordIs(std::string_view line, std::string_view keyword) {
  const std::string_view word = dos::Word(line, 1, kKeywordDelimiters);
  return word.size() == keyword.size() && std::equal(word.begin(), word.end(), keyword.begin(),
                                                     [](char c, char upper) { return dos::UpperChar(c) == upper; });
}

uint16_t AreaLineKey(std::string_view line) {
  std::string_view word = dos::Word(line, 1, kAreaDelimiters);
  uint16_t value = 0;
  if (dos::IsConferenceNumberWord(word, value)) return value;
  return static_cast<uint16_t>(dos::ConvertToInt16(word).Value);
}

}  // namespace

std::string ForceExtension(std::string_view path, std::string_view extension) {
  std::size_t separator = path.find_last_of("\\/");
  std::size_t dot = path.rfind('.');
  std::string result(path);
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
    result.resize(dot + 1);
  } else {
    result += '.';
  }
  result += extension;
  return result;
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

ListEntry AreasListEntry(std::string_view line) {
  std::string_view entry = dos::Trim(line);
  if (entry.empty()) return ListEntry::kEnd;
  if (entry[0] == ';') return ListEntry::kSkip;
  return ListEntry::kFile;
}

ListEntry TnetListEntry(std::string_view line, bool firstLine) {
  std::string_view entry = dos::Trim(line);
  if (line.empty() || (firstLine && entry.empty())) return ListEntry::kEnd;
  if (entry.empty() || entry[0] == ';') return ListEntry::kSkip;
  return ListEntry::kFile;
}

std::optional<std::string_view> AreaNumberWord(std::string_view line) {
  std::string_view trimmed = dos::Trim(line);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == 'P' || trimmed[0] == 'p') return std::nullopt;
  return dos::Word(trimmed, 1, kAreaDelimiters);
}

std::optional<std::string_view> NetmailNumberWord(std::string_view line) {
  std::string_view trimmed = dos::Trim(line);
  bool netmail =
      trimmed.find("NETMAIL ") != std::string_view::npos || trimmed.find("NETMAIL\t") != std::string_view::npos;
  if (trimmed.empty() || trimmed[0] == ';' || !netmail) return std::nullopt;
  return dos::Word(trimmed, 2, kNetmailDelimiters);
}

std::optional<std::string_view> ConfNumberWord(std::string_view line) {
  if (!FirstWordIs(line, "CONF")) return std::nullopt;
  return dos::Word(line, 2, kNumberDelimiters);
}

std::optional<std::string_view> ShortnameNumberWord(std::string_view line) {
  if (!FirstWordIs(line, "SHORTNAME")) return std::nullopt;
  return dos::Word(line, 2, kNumberDelimiters);
}

AreaLine RenumberAreaLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text) {
  std::string_view trimmed = dos::Trim(line);
  const std::optional<std::string_view> numberWord = AreaNumberWord(trimmed);
  if (!numberWord) return {AreaLineKind::kKept, trimmed};
  std::string_view word = *numberWord;
  const RenumberedWord renumbered = RenumberWord(word, numbers);
  if (!renumbered.IsNumber) return {AreaLineKind::kKept, trimmed};
  if (!renumbered.NewNumber) return {AreaLineKind::kDropped, {}};
  return {AreaLineKind::kRenumbered,
          ReplaceWord(trimmed, word, NewNumberText(*renumbered.NewNumber, word, '\0'), text)};
}

std::string_view NetmailLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text) {
  std::string_view trimmed = dos::Trim(line);
  const std::optional<std::string_view> numberWord = NetmailNumberWord(trimmed);
  if (!numberWord) return trimmed;
  std::string_view word = *numberWord;
  const RenumberedWord renumbered = RenumberWord(word, numbers);
  if (!renumbered.IsNumber) return trimmed;
  if (!renumbered.NewNumber) {
    text.assign("; ");
    text += trimmed;
  } else {
    text.assign("  NETMAIL ");
    text += NewNumberText(*renumbered.NewNumber, word, '\0');
  }
  return text;
}

ConfLine TnetConfLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text) {
  const std::optional<std::string_view> numberWord = ConfNumberWord(line);
  if (!numberWord) return {ConfLineKind::kNotConf, line};
  std::string_view word = *numberWord;
  const RenumberedWord renumbered = RenumberWord(word, numbers);
  if (!renumbered.IsNumber) return {ConfLineKind::kKeepBlock, line};
  if (!renumbered.NewNumber) return {ConfLineKind::kRemoveBlock, {}};
  return {ConfLineKind::kRenumbered, ReplaceWord(line, word, NewNumberText(*renumbered.NewNumber, word, ' '), text)};
}

std::optional<std::string_view> ShortnameLine(std::string_view line, const conferences::NewNumberTable& numbers,
                                              std::string& text) {
  const std::optional<std::string_view> numberWord = ShortnameNumberWord(line);
  if (!numberWord) return line;
  std::string_view word = *numberWord;
  if (word.empty()) return std::nullopt;
  // The number is matched as text: only a number's own decimal digits name
  // it, so "05" or "+5" names no conference.
  if (word.size() > 5 || (word.size() > 1 && word[0] == '0')) return std::nullopt;
  uint32_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > UINT16_MAX) return std::nullopt;
  const std::optional<uint16_t> newNumber = conferences::FindNewNumber(numbers, static_cast<uint16_t>(value));
  if (!newNumber) return std::nullopt;
  return ReplaceWord(line, word, dos::Decimal(*newNumber), text);
}

void InsertSortedAreaLine(SortedAreaLines& lines, std::string_view line) {
  if (!lines.Pool) lines.Pool.emplace(4096, lines.Upstream ? lines.Upstream : std::pmr::get_default_resource());
  auto* chars = static_cast<char*>(lines.Pool->allocate(line.size() + 1, 1));
  std::memcpy(chars, line.data(), line.size());
  auto* node = new (lines.Pool->allocate(sizeof(SortedAreaLine), alignof(SortedAreaLine))) SortedAreaLine;
  node->Line = std::string_view(chars, line.size());
  node->Key = AreaLineKey(line);

  // Behind every line of an equal key: arrival order among equals.
  const auto above = std::upper_bound(lines.LastOfKey.begin(), lines.LastOfKey.end(), node->Key,
                                      [](uint16_t key, const SortedAreaLine* last) { return key < last->Key; });
  if (above == lines.LastOfKey.begin()) {
    node->Next = lines.Head;
    lines.Head = node;
    lines.LastOfKey.insert(above, node);
    return;
  }
  SortedAreaLine* before = *(above - 1);
  node->Next = before->Next;
  before->Next = node;
  if (before->Key == node->Key)
    *(above - 1) = node;
  else
    lines.LastOfKey.insert(above, node);
}

void ReleaseSortedAreaLines(SortedAreaLines& lines) {
  lines.Head = nullptr;
  lines.LastOfKey.clear();
  lines.Pool.reset();
}

}  // namespace mailers
