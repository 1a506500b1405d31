// Whether an X display refuses this program, asked before SDL asks: the display library writes a
// server's refusal on standard error by itself, once for each try, where the program has one line of
// its own to say. Nothing is linked for the library; it is loaded only to ask.
#pragma once
#include <string>

namespace x11refusal {

// The server's reason when the display named refuses a connection (for want of the authorization it
// asks for, say), "" when it takes one, cannot be reached or cannot be asked. The library's own words
// on standard error are kept off it meanwhile: it is asked before the window opens, while the game's
// threads do not yet run.
std::string Refusal(const char* display);

}  // namespace x11refusal
