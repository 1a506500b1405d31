// Conversions between the game's code page 932 text and UTF-8, for the edges of the program
// (file names, window title, message boxes).
#pragma once
#include <string>

// Whether byte b starts a two-byte character in code page 932.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Whether byte b can end a two-byte character.
inline bool IsCp932TrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes that cannot be converted become '?'.
// In a build whose compiler keeps the program's narrow literals in UTF-8 (the fuzzing build, where
// PLAYER_UTF8_LITERALS is defined), Cp932ToUtf8 is MixedCp932ToUtf8: the program's own texts are
// UTF-8 already and only what comes from data is code page 932.
std::string Cp932ToUtf8(const std::string& text);
std::string Utf8ToCp932(const std::string& text);
// Keeps each well-formed UTF-8 character of two bytes or more as it stands and converts the other
// bytes from code page 932.
std::string MixedCp932ToUtf8(const std::string& text);
