// UTF-8 text written as u8 literals, for names on the host: narrow literals of the tests are compiled
// to the game's code page.
#pragma once
#include <string>

inline std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
