// Text that must stay on one line (a heading, a link's label, a table cell).
#pragma once

#include <cstddef>
#include <string>

namespace tidewell {

// Folds every run of ASCII white space in text[from, to) that holds a line
// feed or a carriage return into one space, in place, and removes the
// folded bytes; returns the new end of the range. Runs without a line break
// stay as they are.
std::size_t fold_line_breaks(std::string& text, std::size_t from, std::size_t to);

// Removes the backslash of every hard break ("\\" that no backslash escapes,
// right before a line feed) from converted text about to go onto one line,
// where its line feed becomes a space: there is no line left to break to.
void drop_hard_break_backslashes(std::string& text);

}  // namespace tidewell
