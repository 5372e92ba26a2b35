// Small text helpers for the inspector's aligned, plain-text output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inspector {

// Code page 437 text as UTF-8 for the terminal; control codes become ".".
std::string Printable(std::string_view cp437);
// Columns a UTF-8 text takes (one per code point).
std::size_t Columns(std::string_view utf8);
// Left-aligned in width columns (never cut).
std::string PadRight(std::string_view utf8, std::size_t width);
// Right-aligned in width columns.
std::string PadLeft(std::string_view utf8, std::size_t width);
// Sorted numbers as ranges: {0,1,2,5,7,8} gives "0-2, 5, 7-8"; "none" when empty.
std::string Ranges(std::vector<unsigned> numbers);
// The same cut after whole ranges to about maxColumns: "1, 3, 5, ... (40 in all)".
std::string Ranges(const std::vector<unsigned>& numbers, std::size_t maxColumns);
// "1 user", "3 users".
std::string Count(std::size_t n, std::string_view singular, std::string_view plural);
// Rows as aligned columns, two blanks apart, each line indented by two
// blanks; right[k] right-aligns column k. The last column is not padded.
std::string RenderTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right);
// The same for rows whose first cell is a mark ("!" or empty): without any
// mark, that column is left out.
std::string RenderMarkedTable(std::vector<std::vector<std::string>> rows, std::vector<bool> right);
// Joins with a separator.
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace inspector
