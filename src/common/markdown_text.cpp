#include "common/markdown_text.hpp"

#include <algorithm>
#include <string>

#include "common/ascii.hpp"
#include "common/entities.hpp"
#include "common/marker_runs.hpp"
#include "common/scan.hpp"

namespace tidewell {

using scan::is_digit;

bool starts_character_reference(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  std::size_t n = 0;
  if (at(i) == '#') {
    ++i;
    if (at(i) == 'x' || at(i) == 'X') {
      ++i;
      while (n < 6 && is_ascii_hex_digit(at(i + n))) ++n;
    } else {
      while (n < 7 && is_digit(at(i + n))) ++n;
    }
  } else {
    while (n < 32 && is_ascii_alnum(at(i + n))) ++n;
  }
  return n > 0 && at(i + n) == ';';
}

bool starts_decoded_reference(std::string_view text, std::size_t pos) {
  if (!starts_character_reference(text, pos)) return false;
  if (pos + 1 < text.size() && text[pos + 1] == '#') return true;
  std::string value;
  const std::size_t taken = read_character_reference(text.substr(pos), false, value);
  return taken != 0 && text[pos + taken - 1] == ';';
}

bool opens_tag(unsigned char c) { return scan::is_letter(c) || c == '/' || c == '!' || c == '?'; }

bool opens_autolink(const unsigned char* p, const unsigned char* end) {
  if (p == end || !scan::is_letter(*p)) return false;
  bool marked = false;
  for (; p < end; ++p) {
    if (*p == '>') return marked;
    if (*p == '<' || *p <= ' ') return false;
    if (*p == ':' || *p == '@') marked = true;
  }
  return true;
}

bool opens_bracket_before(std::string_view text, std::size_t end) {
  constexpr std::size_t kReach = 1024;
  std::size_t closed = 0;
  for (std::size_t i = end; i > 0; --i) {
    if (end - i >= kReach) return true;
    const char c = text[i - 1];
    if (c == '\n' && i >= 2 && text[i - 2] == '\n') return false;
    if ((c != '[' && c != ']') || is_escaped_at(text, i - 1)) continue;
    if (c == ']') {
      ++closed;
    } else if (closed == 0) {
      return true;
    } else {
      --closed;
    }
  }
  return false;
}

namespace {

inline bool ends_line(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == '\n' || text[i] == '\r');
}

// A space or tab, or the end of the text or of the line: what must follow
// a bullet, an ordered marker or a heading's hashes.
inline bool is_marker_end(std::string_view text, std::size_t i) {
  return i >= text.size() || text[i] == ' ' || text[i] == '\t' || ends_line(text, i);
}

// The rest of the line from `i` holds only `c`, spaces and tabs (`spaced`),
// or only spaces and tabs (not `spaced`). `marks` counts the `c`; `open`
// tells that the text ended before the line did.
bool rest_of_line_is(std::string_view text, std::size_t i, char c, bool spaced, std::size_t& marks, bool& open) {
  for (; i < text.size() && !ends_line(text, i); ++i) {
    if (text[i] == c && spaced) {
      ++marks;
    } else if (text[i] != ' ' && text[i] != '\t') {
      return false;
    }
  }
  open = i == text.size();
  return true;
}

// The end of an ordered item's number at text[from]: digits, one letter,
// or a roman numeral in one case; npos when none stands there.
std::size_t djot_enumerator_end(std::string_view text, std::size_t from) {
  std::size_t k = from;
  while (k < text.size() && is_digit(static_cast<unsigned char>(text[k]))) ++k;
  if (k > from || from >= text.size()) return k > from ? k : std::string_view::npos;
  const char c = text[from];
  const bool lower = c >= 'a' && c <= 'z';
  if (!lower && !(c >= 'A' && c <= 'Z')) return std::string_view::npos;
  const std::string_view roman = lower ? "ivxlcdm" : "IVXLCDM";
  k = from + 1;
  if (roman.find(c) != std::string_view::npos) {
    while (k < text.size() && roman.find(text[k]) != std::string_view::npos) ++k;
  }
  return k;
}

// A line of '*' and '-' from text[i] on, three or more, spaced or not
// (or fewer where the text ends before the line does): the first hyphen.
LineBlockMarker find_djot_mixed_rule(std::string_view text, std::size_t i) {
  std::size_t marks = 0;
  std::size_t hyphen = std::string_view::npos;
  std::size_t k = i;
  for (; k < text.size() && !ends_line(text, k); ++k) {
    if (text[k] == '-' && hyphen == std::string_view::npos) hyphen = k;
    if (text[k] == '-' || text[k] == '*') {
      ++marks;
    } else if (text[k] != ' ' && text[k] != '\t') {
      return {};
    }
  }
  const bool open = k == text.size();
  return hyphen != std::string_view::npos && (marks >= 3 || open) ? LineBlockMarker{hyphen, 1} : LineBlockMarker{};
}

// Djot's markers beyond Markdown's at text[i]: an ordered item's number
// with its delimiter ("a.", "iv)", "(3)"), a definition (": ", or a div
// fence ":::"), a table row ('|': a line that also holds a later '|' is
// one), a caption ("^ "), a deletion whose text starts with a key and '='
// (a line "{-k=v-}" is block attributes: the '=' takes the backslash) and
// a rule of '*' and '-' mixed (strong emphasis around hyphens, "*-*": text
// escapes its own '*', so the first hyphen takes the backslash).
LineBlockMarker find_djot_line_marker(std::string_view text, std::size_t i) {
  if (text.substr(i).starts_with("{-")) {
    std::size_t k = i + 2;
    while (k < text.size() && (is_ascii_alnum(text[k]) || text[k] == '_' || text[k] == ':' || text[k] == '-')) ++k;
    return k < text.size() && text[k] == '=' ? LineBlockMarker{k, 1} : LineBlockMarker{};
  }
  if (text[i] == '*') {
    if (const LineBlockMarker rule = find_djot_mixed_rule(text, i)) return rule;
  }
  if (text[i] == ':') {
    return is_marker_end(text, i + 1) || text.substr(i).starts_with(":::") ? LineBlockMarker{i, 1}
                                                                            : LineBlockMarker{};
  }
  if (text[i] == '|') return LineBlockMarker{i, 1};
  if (text[i] == '^') return is_marker_end(text, i + 1) ? LineBlockMarker{i, 1} : LineBlockMarker{};
  const bool parenthesized = text[i] == '(';
  const std::size_t end = djot_enumerator_end(text, parenthesized ? i + 1 : i);
  // A '(' with no more than a number after it: what follows could close it.
  if (parenthesized && (i + 1 == text.size() || end == text.size())) return LineBlockMarker{i, 1};
  if (end == std::string_view::npos || end >= text.size() || !is_marker_end(text, end + 1)) return {};
  if (parenthesized) return text[end] == ')' ? LineBlockMarker{i, 1} : LineBlockMarker{};
  return text[end] == '.' || text[end] == ')' ? LineBlockMarker{end, 1} : LineBlockMarker{};
}

}  // namespace

LineBlockMarker find_line_block_marker(std::string_view text, bool djot) {
  std::size_t i = 0;
  while (i < 3 && i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return {};
  if (djot) {
    if (const LineBlockMarker marker = find_djot_line_marker(text, i)) return marker;
  }
  const char c = text[i];
  if (is_digit(static_cast<unsigned char>(c))) {
    std::size_t k = i;
    while (k < text.size() && is_digit(static_cast<unsigned char>(text[k]))) ++k;
    const bool ordered = k - i <= 9 && k < text.size() && (text[k] == '.' || text[k] == ')') && is_marker_end(text, k + 1);
    return ordered ? LineBlockMarker{k, 1} : LineBlockMarker{};
  }
  std::size_t run = i;
  while (run < text.size() && text[run] == c) ++run;
  const std::size_t n = run - i;
  const LineBlockMarker first{i, 1};
  std::size_t marks = n;
  bool open = false;
  switch (c) {
    case '>':
      return first;
    case '#':
      return n <= 6 && is_marker_end(text, run) ? first : LineBlockMarker{};
    case '+':
      return n == 1 && is_marker_end(text, run) ? first : LineBlockMarker{};
    case '`': {
      // A backtick later on the line makes it no fence (the info string of
      // a backtick fence holds none).
      const std::size_t line_end = std::min(text.find('\n', run), text.size());
      if (text.substr(run, line_end - run).find('`') != std::string_view::npos) return LineBlockMarker{};
      return n >= 3 ? LineBlockMarker{i, n} : LineBlockMarker{};
    }
    case '~':
      return n >= 3 ? LineBlockMarker{i, n} : LineBlockMarker{};
    case '=':
      return rest_of_line_is(text, run, c, false, marks, open) ? first : LineBlockMarker{};
    case '-':
      // A bullet, an underline or a rule: a line of '-', spaces and tabs
      // is always one of them.
      if (n == 1 && is_marker_end(text, run)) return first;
      return rest_of_line_is(text, run, c, true, marks, open) ? first : LineBlockMarker{};
    case '*':
    case '_':
      if (c == '*' && n == 1 && is_marker_end(text, run)) return first;
      return rest_of_line_is(text, run, c, true, marks, open) && (marks >= 3 || open) ? first : LineBlockMarker{};
    default:
      return {};
  }
}

LineBlockMarker find_reference_definition(std::string_view text) {
  std::size_t i = 0;
  while (i < 3 && i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || text[i] != '[') return {};
  constexpr std::size_t kMaxLabel = 999;
  bool blank = true;
  bool line_blank = false;  // the label's current line holds nothing yet
  for (std::size_t k = i + 1; k < text.size() && k - i <= kMaxLabel + 1; ++k) {
    const char c = text[k];
    if (c == ']') {
      const bool open = k + 1 == text.size();
      return !blank && (open || text[k + 1] == ':') ? LineBlockMarker{i, 1} : LineBlockMarker{};
    }
    if (c == '[') return {};
    if (c == '\n') {
      if (line_blank) return {};  // a blank line ends the paragraph
      line_blank = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    blank = false;
    line_blank = false;
    if (c == '\\') ++k;  // the escaped character belongs to the label
  }
  // The label is still open where the text ends: what follows may close it.
  return text.size() - i <= kMaxLabel + 1 ? LineBlockMarker{i, 1} : LineBlockMarker{};
}

namespace {

// The '[' (or else the ']') to escape where `out` ends with a ']' that
// `next` would join to a link: its '[' when that is found within a label's
// reach and is no reference label ("[text][n]", the converter's own),
// the ']' itself when no '[' is found, another open '[' stands before it
// or a backtick stands between (the
// '[' may be inside a code span, where a backslash would show); npos
// otherwise.
std::size_t joining_link_at(std::string_view out, std::string_view next) {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::size_t close = out.size() - 1;
  if (out[close] != ']' || (next.front() != '(' && next.front() != '[') || is_escaped_at(out, close)) return kNone;
  std::size_t depth = 0;
  for (std::size_t k = close; k > 0 && close - k < kLabelJoinReach;) {
    --k;
    if (out[k] == '`') return close;
    if ((out[k] != '[' && out[k] != ']') || is_escaped_at(out, k)) continue;
    if (out[k] == ']') {
      ++depth;
    } else if (depth != 0) {
      --depth;
    } else {
      if (k > 0 && out[k - 1] == ']') return kNone;
      // With this '[' escaped an open one before it would take the ']'
      // ("[\[]()" is a link): the ']' itself is escaped then.
      return opens_bracket_before(out, k) ? close : k;
    }
  }
  return close;
}

}  // namespace

std::size_t joining_markup_at(std::string_view out, std::string_view next, bool djot) {
  constexpr std::size_t kNone = std::string_view::npos;
  if (out.empty() || next.empty()) return kNone;
  if (const std::size_t link = joining_link_at(out, next); link != kNone) return link;
  // A '!' before a link makes it an image.
  if (!djot && out.back() == '!' && next.front() == '[' && !is_escaped_at(out, out.size() - 1)) {
    return out.size() - 1;
  }
  std::size_t at = out.size() - 1;
  if (out[at] != '<') {
    // The '&' of a reference begun in `out`: a name of up to 32 characters
    // or "&#" and up to seven digits may stand before `next`.
    constexpr std::size_t kReach = 34;
    const auto in_name = [](char c) { return is_ascii_alnum(c) || c == '#'; };
    while (at > 0 && out[at] != '&' && out.size() - at < kReach && in_name(out[at])) --at;
    if (out[at] != '&') return kNone;
  }
  std::size_t backslashes = 0;
  for (std::size_t i = at; i > 0 && out[i - 1] == '\\'; --i) ++backslashes;
  if (backslashes % 2 != 0) return kNone;  // escaped already
  if (out[at] == '<') {
    const auto* const p = reinterpret_cast<const unsigned char*>(next.data());
    return (djot ? opens_autolink(p, p + next.size()) : opens_tag(*p)) ? at : kNone;
  }
  std::string joined(out.substr(at));
  joined.append(next.substr(0, 40));
  return starts_decoded_reference(joined, 0) ? at : kNone;
}

std::string_view code_span_content(std::string_view between, bool djot) {
  if (djot) {
    const std::size_t first = between.find_first_not_of(' ');
    if (first == std::string_view::npos) return between;
    const std::size_t last = between.find_last_not_of(' ');
    const std::size_t front = first > 0 && between[first] == '`' ? 1 : 0;
    const std::size_t back = last + 1 < between.size() && between[last] == '`' ? 1 : 0;
    return between.substr(front, between.size() - front - back);
  }
  if (between.size() >= 2 && between.front() == ' ' && between.back() == ' ' &&
      between.find_first_not_of(' ') != std::string_view::npos) {
    return between.substr(1, between.size() - 2);
  }
  return between;
}

std::optional<CodeSpanAtEnd> code_span_at_end(std::string_view out, bool djot) {
  std::size_t run = out.size();
  while (run > 0 && out[run - 1] == '`') --run;
  const std::size_t len = out.size() - run;
  if (len == 0) return std::nullopt;
  for (std::size_t end = run; end > 0;) {
    const std::size_t last = out.rfind('`', end - 1);
    if (last == std::string_view::npos) return std::nullopt;
    std::size_t first = last;
    // A backtick that a backslash escapes is text before the run.
    while (first > 0 && out[first - 1] == '`' && !is_escaped_at(out, first - 1)) --first;
    // So is an escaped backtick alone: it opens nothing.
    if (first == last && is_escaped_at(out, first)) {
      end = first;
      continue;
    }
    if (last + 1 - first == len) {
      return CodeSpanAtEnd{first, code_span_content(out.substr(last + 1, run - last - 1), djot)};
    }
    end = first;
  }
  return std::nullopt;
}

std::optional<CodeSpanAtEnd> code_span_at_end(std::string_view out, std::size_t reach, bool djot) {
  const std::size_t from = out.size() > reach ? out.size() - reach : 0;
  std::optional<CodeSpanAtEnd> span = code_span_at_end(out.substr(from), djot);
  // An opening run at the window's edge may be the end of a longer run.
  if (!span || (from > 0 && span->start == 0)) return std::nullopt;
  span->start += from;
  return span;
}

bool ends_with_code_span(std::string_view out, std::size_t reach) {
  const std::string_view text = out.substr(out.size() > reach ? out.size() - reach : 0);
  struct Run {
    std::size_t at, len, next_same, next_shorter;  // the next runs of len and of len - 1
  };
  std::vector<Run> runs;
  for (std::size_t i = text.find('`'); i != std::string_view::npos; i = text.find('`', i)) {
    const std::size_t len = std::min(text.find_first_not_of('`', i), text.size()) - i;
    runs.push_back({i, len, SIZE_MAX, SIZE_MAX});
    i += len;
  }
  std::vector<std::size_t> nearest;  // by run length: the nearest run after
  for (std::size_t k = runs.size(); k-- > 0;) {
    Run& r = runs[k];
    if (nearest.size() <= r.len) nearest.resize(r.len + 1, SIZE_MAX);
    r.next_same = nearest[r.len];
    r.next_shorter = nearest[r.len - 1];
    nearest[r.len] = k;
  }
  std::size_t outside = 0;  // where the text outside spans resumes
  for (std::size_t k = 0; k < runs.size();) {
    const Run& r = runs[k];
    std::size_t slashes = 0;
    while (r.at - slashes > outside && text[r.at - slashes - 1] == '\\') ++slashes;
    // An escaped backtick is text; the rest of its run may open a span.
    const bool escaped = slashes % 2 == 1;
    const std::size_t close = escaped ? r.next_shorter : r.next_same;
    if ((escaped && r.len == 1) || close == SIZE_MAX) {
      ++k;
      continue;
    }
    if (runs[close].at + runs[close].len == text.size()) return true;
    outside = runs[close].at + runs[close].len;
    k = close + 1;
  }
  return false;
}

std::optional<CodeSpanAtStart> code_span_at_start(std::string_view text, std::size_t reach, bool djot) {
  const std::size_t fence = std::min(text.find_first_not_of('`'), text.size());
  if (fence == 0) return std::nullopt;
  const std::string_view window = text.substr(0, std::min(text.size(), reach));
  for (std::size_t at = fence; at < window.size();) {
    at = window.find_first_of("`\n", at);
    if (at == std::string_view::npos || window[at] == '\n') return std::nullopt;
    const std::size_t end = std::min(window.find_first_not_of('`', at), window.size());
    // A run cut by the window's edge may be longer.
    if (end == window.size() && window.size() < text.size()) return std::nullopt;
    if (end - at == fence) return CodeSpanAtStart{end, code_span_content(text.substr(fence, at - fence), djot)};
    at = end;
  }
  return std::nullopt;
}

bool output_at_line_start(std::string_view written) {
  for (std::size_t i = written.size(), budget = 64; i > 0 && budget > 0; --i, --budget) {
    const char c = written[i - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '>' && c != '-' && c != '*' && c != '+' && c != '.' && c != ')' && (c < '0' || c > '9')) {
      return false;
    }
  }
  return true;
}

bool ends_in_line_start_number(std::string_view written) {
  std::size_t digits = 0;
  while (digits < written.size() && digits < 10 && is_digit(static_cast<unsigned char>(written[written.size() - 1 - digits]))) {
    ++digits;
  }
  return digits != 0 && digits <= 9 && output_at_line_start(written.substr(0, written.size() - digits));
}

std::optional<std::string> escape_line_block_markers(std::string_view text, bool starts_line, bool djot) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // text before this offset is in `out`
  const auto escape_line = [&](std::size_t line) {
    LineBlockMarker marker = find_line_block_marker(text.substr(line), djot);
    if (!marker) marker = find_reference_definition(text.substr(line));
    if (!marker) return;
    if (!out) {
      out.emplace();
      out->reserve(text.size() + marker.count + 8);
    }
    const std::size_t at = line + marker.pos;
    out->append(text.substr(copied, at - copied));
    for (std::size_t k = at; k < at + marker.count; ++k) {
      *out += '\\';
      *out += text[k];
    }
    copied = at + marker.count;
  };
  if (starts_line) escape_line(0);
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1)) {
    escape_line(nl + 1);
  }
  if (!out) return std::nullopt;
  out->append(text.substr(copied));
  return out;
}

std::size_t longest_run(std::string_view text, char c) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != c) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] == c) ++j;
    longest = std::max(longest, j - i);
    i = j;
  }
  return longest;
}

void append_code_span(std::string_view text, std::string& out) {
  const std::size_t fence = longest_run(text, '`') + 1;
  const bool pad = text.starts_with('`') || text.ends_with('`');
  out.append(fence, '`');
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out.append(fence, '`');
}

}  // namespace tidewell
