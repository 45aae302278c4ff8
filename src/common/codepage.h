#pragma once
// Conversions between the three encodings the program meets: OEM 866 (table
// files), Windows-1251 (every text inside the program, the settings files and
// the exchange file) and UTF-8 (source literals and the Qt layer).
#include <cstddef>
#include <string>
#include <string_view>

namespace sirta {

// A Windows-1251 byte string: one byte per character. Plain std::string is used
// for it throughout the core; UTF-8 appears only at the Qt edge and in literals,
// which go through Win1251().
using Cp1251String = std::string;

unsigned char OemToAnsiByte(unsigned char oem);
unsigned char AnsiToOemByte(unsigned char ansi);
char16_t AnsiToUnicode(unsigned char ansi);
// The 1251 byte of a Unicode code point, or -1 when 1251 has no such character.
int UnicodeToAnsi(char32_t code);

std::string OemToAnsi(std::string_view oem);
// Translates `size` bytes where they stand.
void OemToAnsiInPlace(char* text, std::size_t size);
std::string AnsiToOem(std::string_view ansi);
std::string AnsiToUtf8(std::string_view ansi);
// Characters that 1251 cannot carry, and broken UTF-8 sequences, become "?".
std::string Utf8ToAnsi(std::string_view utf8);

// A UTF-8 source literal as a Windows-1251 text: Win1251("Вид не выбран").
inline Cp1251String Win1251(std::string_view utf8Literal) { return Utf8ToAnsi(utf8Literal); }

}  // namespace sirta
