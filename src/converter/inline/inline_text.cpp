/*
 * Small text helpers for the inline handlers. They fold text onto one line, escape brackets in
 * link text, keep a link from turning a preceding '!' into an image, escape '|' for pipe-table
 * cells, and lower-case tag names only when they need it. escape_cell_pipes rebuilds the output
 * from `from` onward. It tracks the parity of each backslash run, and in djot it copies verbatim
 * spans through unchanged, using verbatim_end to find where each span closes.
 */
#include "converter/inline/inline_text.hpp"

#include <algorithm>
#include <vector>

#include "common/ascii.hpp"
#include "common/unicode_space.hpp"
#include "converter/text/processing.hpp"
#include "converter/walk/output.hpp"

namespace tidewell {

std::string fold_line_breaks(std::string_view text) {
  std::string one_line;
  // The text is copied only when it has a line break; otherwise the view is folded directly.
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    one_line.assign(text);
    for (char& c : one_line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    text = one_line;
  }
  std::string folded;
  folded.reserve(text.size());
  collapse_whitespace_into(text, folded);
  return std::string(trim_unicode_space(folded));
}

std::string escape_link_text_brackets(std::string_view text, const ConversionOptions& options) {
  std::string out;
  out.reserve(text.size() + 4);
  escape_markdown_into(text, EscapeMode::LinkText, options, out);
  return out;
}

void append_link_after_text(std::string& out, std::string_view link) {
  // The backslash goes just before the final '!': "Wow!" followed by "[x](u)" becomes
  // "Wow\![x](u)".
  if (link.starts_with('[') && end_of(out).is_image_bang()) out.insert(out.size() - 1, 1, '\\');
  out += link;
}

namespace {

// The end of the djot verbatim span whose opening run of `fence` backticks
// starts at text[at]: past the next run of as many; npos when none closes
// it.
std::size_t verbatim_end(std::string_view text, std::size_t at, std::size_t fence) {
  for (std::size_t i = text.find('`', at + fence); i != std::string_view::npos; i = text.find('`', i)) {
    // If the run reaches the end of the text, find_first_not_of returns npos, and min clamps it to
    // the text size.
    const std::size_t run = std::min(text.find_first_not_of('`', i), text.size()) - i;
    // Only a run of exactly `fence` backticks closes the span. For fence 2 in "``a```b``", the run
    // of 3 is skipped and the final 2 close it.
    if (run == fence) return i + run;
    i += run;
  }
  return std::string_view::npos;
}

}  // namespace

void escape_cell_pipes(std::string& markdown, std::size_t from, bool djot) {
  if (markdown.find('|', from) == std::string::npos) return;
  std::string tail;
  tail.reserve(markdown.size() - from + 8);
  std::size_t backslashes = 0;
  // The lengths of backtick runs that found no closing run: none later will.
  std::vector<bool> unclosed;
  for (std::size_t i = from; i < markdown.size(); ++i) {
    const char c = markdown[i];
    if (djot && c == '`' && backslashes % 2 == 0) {
      const std::size_t fence = std::min(markdown.find_first_not_of('`', i), markdown.size()) - i;
      std::size_t end = i + fence;
      // If a run of this length found no closer before, the rest of the text is not searched
      // again, since no later run can close it either.
      if (fence >= unclosed.size() || !unclosed[fence]) {
        const std::size_t closed = verbatim_end(markdown, i, fence);
        if (closed != std::string_view::npos) {
          end = closed;
        } else {
          if (fence >= unclosed.size()) unclosed.resize(fence + 1, false);
          unclosed[fence] = true;
        }
      }
      tail.append(markdown, i, end - i);
      // The loop's ++i then resumes right after the copied span.
      i = end - 1;
      backslashes = 0;
      continue;
    }
    // "a\|b" stays as it is, but "a\\|b" gets a backslash, because its two backslashes only escape
    // each other.
    if (c == '|' && backslashes % 2 == 0) tail += '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
    tail += c;
  }
  markdown.resize(from);
  markdown += tail;
}

CowText ascii_lowercase_name(std::string_view name) {
  for (char c : name) {
    // A lowered copy is made only when the first upper-case letter is found.
    if (c >= 'A' && c <= 'Z') return CowText(ascii_lowercase(name));
  }
  return CowText(name);
}

}  // namespace tidewell
