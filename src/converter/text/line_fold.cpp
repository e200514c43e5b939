/*
 * Puts converted text on one line in place: fold_line_breaks compacts a range, writing one space
 * per white-space run that holds a line break, and drop_hard_break_backslashes deletes each
 * unescaped backslash before a line feed.
 */
#include "converter/text/line_fold.hpp"

#include <cstring>

namespace tidewell {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::size_t fold_line_breaks(std::string& text, std::size_t from, std::size_t to) {
  if (to <= from) return to;
  const char* const data = text.data() + from;
  // Without a line break nothing folds, so the text is left untouched.
  if (std::memchr(data, '\n', to - from) == nullptr && std::memchr(data, '\r', to - from) == nullptr) return to;
  std::size_t write = from;
  std::size_t i = from;
  while (i < to) {
    if (!is_ascii_space(text[i])) {
      text[write++] = text[i++];
      continue;
    }
    std::size_t j = i;
    bool line_break = false;
    for (; j < to && is_ascii_space(text[j]); ++j) line_break |= text[j] == '\n' || text[j] == '\r';
    if (line_break) {
      text[write++] = ' ';
    } else {
      for (; i < j; ++i) text[write++] = text[i];
    }
    i = j;
  }
  // The bytes from write to `to` are leftovers of the compaction; erasing them shifts the rest of
  // the text back.
  text.erase(write, to - write);
  return write;
}

void drop_hard_break_backslashes(std::string& text) {
  if (text.find("\\\n") == std::string::npos) return;
  std::size_t write = 0;
  std::size_t backslashes = 0;
  for (const char c : text) {
    // An odd run ends in an unescaped backslash, which stepping write back drops: one backslash
    // before a line feed goes, two stay.
    if (c == '\n' && backslashes % 2 == 1) --write;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    text[write++] = c;
  }
  text.resize(write);
}

}  // namespace tidewell
