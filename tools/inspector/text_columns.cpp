#include "inspector/text_columns.h"

#include <algorithm>

namespace inspector {

// Code page 437 characters 0x80 to 0xFF.
static const char* const kUpperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

std::string Printable(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 0x80)
      text += kUpperHalf[code - 0x80];
    else if (c == '\t')
      text += ' ';
    else if (code < 0x20 || code == 0x7F)
      text += '.';
    else
      text += c;
  }
  return text;
}

std::size_t Columns(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string PadRight(std::string_view utf8, std::size_t width) {
  std::string text(utf8);
  std::size_t columns = Columns(utf8);
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

std::string PadLeft(std::string_view utf8, std::size_t width) {
  std::size_t columns = Columns(utf8);
  return std::string(columns < width ? width - columns : 0, ' ') + std::string(utf8);
}

std::string Ranges(std::vector<unsigned> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

std::string Ranges(const std::vector<unsigned>& numbers, std::size_t maxColumns) {
  std::string full = Ranges(numbers);
  if (full.size() <= maxColumns) return full;
  std::vector<unsigned> distinct = numbers;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::string tail = ", ... (" + std::to_string(distinct.size()) + " in all)";
  std::size_t cut = full.rfind(", ", maxColumns > tail.size() ? maxColumns - tail.size() : 0);
  return (cut == std::string::npos ? full.substr(0, full.find(',')) : full.substr(0, cut)) + tail;
}

std::string Count(std::size_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string RenderTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (widths.size() <= k) widths.push_back(0);
      widths[k] = std::max(widths[k], Columns(row[k]));
    }
  std::string text;
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t k = 0; k < row.size(); ++k) {
      bool last = k + 1 == row.size();
      bool alignRight = k < right.size() && right[k];
      line += " ";
      if (alignRight)
        line += PadLeft(row[k], widths[k]);
      else
        line += last ? row[k] : PadRight(row[k], widths[k]);
      if (!last) line += " ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string RenderMarkedTable(std::vector<std::vector<std::string>> rows, std::vector<bool> right) {
  bool marked = std::any_of(rows.begin(), rows.end(), [](const auto& row) { return !row.empty() && !row[0].empty(); });
  if (!marked) {
    for (auto& row : rows)
      if (!row.empty()) row.erase(row.begin());
    if (!right.empty()) right.erase(right.begin());
  }
  return RenderTable(rows, right);
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace inspector
