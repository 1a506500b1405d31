// Lines of a dialog's text in the width it has: breaks between words and between the characters of
// Japanese text, never inside a run of Latin letters, digits and signs (a file name such as
// "System.ini"), nor before closing punctuation.
#pragma once
#include <functional>
#include <string>

// The UTF-8 text with a line break wherever a line would be wider than `width` as `measure` gives a
// line's width: at the last place the line may break, or, in a run that has none, before the
// character that does not fit. Breaks in the text are kept; blanks at a break are dropped.
std::string BreakLines(const std::string& utf8, float width, const std::function<float(const std::string&)>& measure);
