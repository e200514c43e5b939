#include "converter/text/processing.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ascii.hpp"
#include "common/char_sides.hpp"
#include "common/entities.hpp"
#include "common/scan.hpp"
#include "common/unicode_space.hpp"

namespace tidewell {
namespace {

// ---------------------------------------------------------------------------
// Whitespace folding

// Bytes that may start a folding space.
constexpr std::array<bool, 256> make_fold_starts() {
  std::array<bool, 256> t{};
  t[' '] = t['\t'] = true;
  t[0xC2] = t[0xE1] = t[0xE2] = t[0xE3] = true;
  return t;
}
constexpr std::array<bool, 256> kFoldStart = make_fold_starts();

// Byte length of the folding space at p, or 0 when p does not start one.
inline std::size_t fold_space_len(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b == ' ' || b == '\t') return 1;
  const std::size_t left = static_cast<std::size_t>(end - p);
  switch (b) {
    case 0xC2:  // U+00A0
      return left >= 2 && p[1] == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return left >= 3 && p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    case 0xE2:
      if (left < 3) return 0;
      if (p[1] == 0x80) return (p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xAF ? 3 : 0;  // U+2000..U+200A, U+202F
      if (p[1] == 0x81) return p[2] == 0x9F ? 3 : 0;                                    // U+205F
      return 0;
    case 0xE3:  // U+3000
      return left >= 3 && p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// Offset of the first run that folding changes, or npos.
std::size_t first_fold(std::string_view text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  for (const unsigned char* p = begin; p < end; ++p) {
    if (!kFoldStart[*p]) continue;
    if (*p == ' ') {
      if (p + 1 < end && p[1] == ' ') return static_cast<std::size_t>(p - begin);
      continue;
    }
    if (fold_space_len(p, end) != 0) {
      // A single space before it belongs to the same run (two would have
      // been found already).
      if (p > begin && p[-1] == ' ') --p;
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Markdown escaping

// kTag, kReference, kBackslash: page text's '<', '&' and '\\', escaped
// where they would be read as markup (see EscapeMode::PageText); kAutolink:
// djot's '<', which opens no tag, only an autolink; kDjotBackslash: djot's
// '\\', which also escapes a space (a no-break space).
enum : std::uint8_t {
  kKeep = 0,
  kEscape = 1,
  kAfterDigit = 2,
  kTag = 3,
  kReference = 4,
  kBackslash = 5,
  kAutolink = 6,
  kDjotBackslash = 7,
};

using EscapeClass = std::array<std::uint8_t, 256>;

// Tables 0..7: bit 0 escape_misc, bit 1 escape_asterisks, bit 2
// escape_underscores. Table 8: escape_ascii.
constexpr std::array<EscapeClass, 9> make_escape_tables() {
  std::array<EscapeClass, 9> tables{};
  for (int flags = 0; flags < 8; ++flags) {
    EscapeClass& t = tables[flags];
    if (flags & 1) {
      for (unsigned char c : {'#', '&', '+', '-', '<', '=', '>', '[', '\\', ']', '`', '|', '~'}) t[c] = kEscape;
      t['.'] = t[')'] = kAfterDigit;
    }
    if (flags & 2) t['*'] = kEscape;
    if (flags & 4) t['_'] = kEscape;
  }
  for (int b = 0; b < 256; ++b) tables[8][b] = is_ascii_punct(static_cast<unsigned char>(b)) ? kEscape : kKeep;
  return tables;
}
constexpr std::array<EscapeClass, 9> kEscapeTables = make_escape_tables();

// The tables for page text: the same, with the markup checks where a table
// keeps '<', '&' or '\\' as they are.
constexpr std::array<EscapeClass, 9> make_page_tables() {
  std::array<EscapeClass, 9> tables = kEscapeTables;
  for (EscapeClass& t : tables) {
    if (t['<'] == kKeep) t['<'] = kTag;
    if (t['&'] == kKeep) t['&'] = kReference;
    if (t['\\'] == kKeep) t['\\'] = kBackslash;
  }
  return tables;
}
constexpr std::array<EscapeClass, 9> kPageTables = make_page_tables();

// Djot decodes no character references: its '&' is text.
constexpr std::array<EscapeClass, 9> make_djot_page_tables() {
  std::array<EscapeClass, 9> tables = kPageTables;
  for (EscapeClass& t : tables) {
    if (t['<'] == kTag) t['<'] = kAutolink;
    if (t['&'] == kReference) t['&'] = kKeep;
    if (t['\\'] == kBackslash) t['\\'] = kDjotBackslash;
  }
  return tables;
}
constexpr std::array<EscapeClass, 9> kDjotPageTables = make_djot_page_tables();

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void collapse_whitespace_into(std::string_view text, std::string& out) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const unsigned char* run = begin;  // start of the bytes not yet copied
  const unsigned char* p = begin;
  while (p < end) {
    if (!kFoldStart[*p]) {
      ++p;
      continue;
    }
    const std::size_t len = fold_space_len(p, end);
    if (len == 0) {
      ++p;
      continue;
    }
    const unsigned char* q = p + len;
    while (q < end && kFoldStart[*q]) {
      const std::size_t more = fold_space_len(q, end);
      if (more == 0) break;
      q += more;
    }
    if (q - p == 1 && *p == ' ') {  // a lone space stays as it is
      p = q;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out.push_back(' ');
    p = q;
    run = q;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
}

std::optional<std::string> collapse_whitespace(std::string_view text) {
  const std::size_t first = first_fold(text);
  if (first == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  out.append(text.data(), first);
  collapse_whitespace_into(text.substr(first), out);
  return out;
}

namespace {

// The escape table for a flag combination, or nullptr when no flag is set
// and `page` is not. `page`: the table with the checks for page text (of
// djot output when `djot`).
const EscapeClass* escape_table(bool escape_misc, bool escape_asterisks, bool escape_underscores, bool escape_ascii,
                                bool page, bool djot) {
  const int index =
      escape_ascii ? 8 : (escape_misc ? 1 : 0) | (escape_asterisks ? 2 : 0) | (escape_underscores ? 4 : 0);
  if (page) return &(djot ? kDjotPageTables : kPageTables)[static_cast<std::size_t>(index)];
  return index == 0 ? nullptr : &kEscapeTables[static_cast<std::size_t>(index)];
}

// The text holds a byte that page text may need escaped: most texts hold
// none, and take the plain tables.
bool holds_markup_byte(std::string_view text) {
  return scan::find_byte(text, '<', 0) != scan::npos || scan::find_byte(text, '&', 0) != scan::npos ||
         scan::find_byte(text, '\\', 0) != scan::npos;
}

inline bool needs_escape(const EscapeClass& cls, std::string_view text, const unsigned char* p) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  switch (cls[*p]) {
    case kEscape:
      return true;
    case kAfterDigit:
      return p > begin && is_digit(p[-1]);
    case kTag:
      return p + 1 < end && opens_tag(p[1]);
    case kAutolink:
      return opens_autolink(p + 1, end);
    case kReference:
      return starts_decoded_reference(text, static_cast<std::size_t>(p - begin));
    case kBackslash:
      // What follows may be punctuation or a line break: at the end too.
      return p + 1 == end || is_ascii_punct(p[1]) || p[1] == '\n' || p[1] == '\r';
    case kDjotBackslash:
      return p + 1 == end || is_ascii_punct(p[1]) || p[1] == '\n' || p[1] == '\r' || p[1] == ' ';
    default:
      return false;
  }
}

// Offset of the first character to escape, or the text's length.
std::size_t first_escape(const EscapeClass& cls, std::string_view text) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const unsigned char* p = begin;
  while (p < end && !needs_escape(cls, text, p)) ++p;
  return static_cast<std::size_t>(p - begin);
}

// Appends `text` to `out` with a backslash before every character to escape
// from offset `from` on (nothing before it needs one).
void append_escaped(const EscapeClass& cls, std::string_view text, std::size_t from, std::string& out) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const unsigned char* run = begin;
  for (const unsigned char* p = begin + from; p < end; ++p) {
    if (!needs_escape(cls, text, p)) continue;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out.push_back('\\');
    run = p;  // the character itself starts the next run
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
}

}  // namespace

namespace {

// A backslash before out[at] for each offset in `at` (sorted here, each
// once), in one pass over the tail of `out` from the first.
void insert_backslashes(std::string& out, std::vector<std::size_t>& at) {
  if (at.empty()) return;
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  std::string tail;
  tail.reserve(out.size() - at.front() + at.size());
  std::size_t copied = at.front();
  for (const std::size_t pos : at) {
    tail.append(out, copied, pos - copied);
    tail += '\\';
    copied = pos;
  }
  tail.append(out, copied);
  out.resize(at.front());
  out += tail;
}

// A backslash before every character of `chars` in out[from..] that none
// escapes, in one pass: counted first, then moved back from the end.
void escape_unescaped(std::string& out, std::size_t from, std::string_view chars) {
  std::size_t count = 0;
  for (std::size_t at = out.find_first_of(chars, from); at != std::string::npos;
       at = out.find_first_of(chars, at + 1)) {
    if (!is_escaped_at(out, at)) ++count;
  }
  if (count == 0) return;
  std::size_t read = out.size();
  out.resize(out.size() + count);
  std::size_t write = out.size();
  // The bytes before `read` are still those counted.
  while (count > 0) {
    const char c = out[--read];
    out[--write] = c;
    if (chars.find(c) != std::string_view::npos && !is_escaped_at(out, read)) {
      out[--write] = '\\';
      --count;
    }
  }
}

void escape_every_tilde(std::string& out, std::size_t from) { escape_unescaped(out, from, "~"); }

// Page text's inline markup (see escape_inline_markup), where the escape
// options have not escaped it already.
void escape_page_markup(std::string& out, std::size_t from, const ConversionOptions& o, TextNeighbours around) {
  const bool djot = o.output_format == OutputFormat::Djot;
  escape_inline_markup(out, from, around.before, around.after, djot);
  if (around.struck && !djot) escape_every_tilde(out, from);
}

const EscapeClass* text_table(const ConversionOptions& o, bool force_emphasis, bool page = false) {
  return escape_table(o.escape_misc, force_emphasis || o.escape_asterisks, force_emphasis || o.escape_underscores,
                      o.escape_ascii, page, o.output_format == OutputFormat::Djot);
}

// The table for `text` in `mode` (Text or PageText).
const EscapeClass* running_text_table(std::string_view text, EscapeMode mode, const ConversionOptions& o) {
  return text_table(o, false, mode == EscapeMode::PageText && holds_markup_byte(text));
}

void escape_table_cell(std::string_view text, const ConversionOptions& o, bool page, std::string& out,
                       TextNeighbours around) {
  const std::size_t start = out.size();
  // The page's own text escapes '*' and '_' as in a paragraph: only where
  // they could be read as emphasis.
  if (const EscapeClass* cls = text_table(o, !page, page && holds_markup_byte(text))) {
    append_escaped(*cls, text, 0, out);
  } else {
    out.append(text);
  }
  if (page) escape_page_markup(out, start, o, around);
  // The ASCII rule already escapes "|"; escaping it again would leave a
  // bare "|" after an escaped backslash and split the row.
  if (o.escape_misc || o.escape_ascii) return;
  if (std::memchr(out.data() + start, '|', out.size() - start) == nullptr) return;
  std::string cell = out.substr(start);
  out.resize(start);
  for (char c : cell) {
    if (c == '|') out += '\\';
    out += c;
  }
}

// The backtick runs of a text, for finding where a code span that one
// opens ends: the run after it of the same length. One pass over the text,
// and a search per run among the runs of its length.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view text) : text_(text) {
    for (std::size_t i = text.find('`'); i != std::string_view::npos; i = text.find('`', i)) {
      const std::size_t end = std::min(text.find_first_not_of('`', i), text.size());
      by_length_[end - i].push_back(end);
      i = end;
    }
  }

  // The end of the code span opened by the backticks from `i` to the end of
  // their run; npos when no run of that length closes it.
  std::size_t span_end(std::size_t i) const {
    const std::size_t run_end = std::min(text_.find_first_not_of('`', i), text_.size());
    const auto found = by_length_.find(run_end - i);
    if (found == by_length_.end()) return std::string_view::npos;
    const std::vector<std::size_t>& ends = found->second;
    const auto next = std::upper_bound(ends.begin(), ends.end(), run_end + (run_end - i) - 1);
    return next == ends.end() ? std::string_view::npos : *next;
  }

  // Where the text after the backticks from `i` goes on: past the code
  // span they open, or past their run when they open none.
  std::size_t skip(std::size_t i) const {
    const std::size_t end = span_end(i);
    return end != std::string_view::npos ? end : std::min(text_.find_first_not_of('`', i), text_.size());
  }

 private:
  std::string_view text_;
  std::unordered_map<std::size_t, std::vector<std::size_t>> by_length_;  // run ends by run length
};

void escape_link_text(std::string_view text, std::string& out) {
  // Most labels hold no bracket, backslash or code.
  bool plain = true;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == '\\' || c == '`') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append(text);
    return;
  }
  // Brackets that pair up stay as they are; every other one gets a
  // backslash. A bracket after an odd number of backslashes is escaped
  // already. Unpaired '[' are known only at the end, so they are found first.
  // A code span binds before the brackets: it is copied as it stands.
  std::vector<std::size_t> open;  // positions of '[' not paired yet
  std::vector<std::size_t> unpaired_open;
  std::optional<BacktickRuns> code;
  if (text.find('`') != std::string_view::npos) code.emplace(text);
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool escaped = backslashes % 2 == 1;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if (escaped) continue;
    if (c == '`') {
      i = code->skip(i) - 1;
      continue;
    }
    if (c == '[') {
      open.push_back(i);
    } else if (c == ']' && !open.empty()) {
      open.pop_back();
    }
  }
  unpaired_open = std::move(open);
  std::size_t next_unpaired = 0;
  std::size_t depth = 0;
  backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool escaped = backslashes % 2 == 1;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if (!escaped && c == '`') {
      const std::size_t next = code->skip(i);
      out.append(text.substr(i, next - i));
      i = next - 1;
      continue;
    }
    if (!escaped && c == '[') {
      if (next_unpaired < unpaired_open.size() && unpaired_open[next_unpaired] == i) {
        ++next_unpaired;
        out += '\\';
      } else {
        ++depth;
      }
    } else if (!escaped && c == ']') {
      if (depth == 0) {
        out += '\\';
      } else {
        --depth;
      }
    }
    out += c;
  }
  if (backslashes % 2 == 1) out += '\\';
}

// Djot reads a link's text up to the "](" that follows its last '[': no
// bracket of the text's own may stand bare, only those of an image inside
// ("![alt](src)", "![alt][n]"), whose alt text has every bracket escaped.
// Code spans are copied as they stand.
void escape_djot_link_text(std::string_view text, std::string& out) {
  // A final odd run of backslashes would escape the closing bracket.
  const bool open_escape = is_escaped_at(text, text.size());
  if (text.find_first_of("[]") == std::string_view::npos) {
    out.append(text);
    if (open_escape) out += '\\';
    return;
  }
  std::optional<BacktickRuns> code;
  if (text.find('`') != std::string_view::npos) code.emplace(text);
  const auto bare = [&](std::size_t i) { return !is_escaped_at(text, i); };
  // The first bare ']' at or after `from`, or the end; linear over a text,
  // since the places asked for only grow.
  std::size_t close = 0;
  const auto close_from = [&](std::size_t from) {
    if (close < from) {
      close = from;
      while (close < text.size() && (text[close] != ']' || !bare(close))) ++close;
    }
    return close;
  };
  std::size_t kept[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`' && bare(i)) {
      const std::size_t next = code->skip(i);
      out.append(text.substr(i, next - i));
      i = next - 1;
      continue;
    }
    if ((c == '[' || c == ']') && bare(i) && i != kept[0] && i != kept[1] && i != kept[2]) {
      bool image = false;
      if (c == '[' && i > 0 && text[i - 1] == '!' && bare(i - 1)) {
        const std::size_t alt_end = close_from(i + 1);
        image = alt_end + 1 < text.size() && (text[alt_end + 1] == '(' || text[alt_end + 1] == '[');
        if (image) {
          kept[0] = alt_end;
          // The brackets of a reference number ("![alt][n]") stay too.
          const bool reference = text[alt_end + 1] == '[';
          kept[1] = reference ? alt_end + 1 : std::string_view::npos;
          kept[2] = reference ? close_from(alt_end + 2) : std::string_view::npos;
        }
      }
      if (!image) out += '\\';
    }
    out += c;
  }
  if (open_escape) out += '\\';
}

// ---------------------------------------------------------------------------
// Link destinations and titles

constexpr char kHexDigits[] = "0123456789ABCDEF";

inline void append_percent_byte(unsigned char c, std::string& out) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 15];
}

// RFC 3986's unreserved and reserved characters.
constexpr std::array<bool, 256> make_url_characters() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (unsigned char c : {'-', '.', '_', '~', ':', '/', '?', '#', '[', ']', '@', '!', '$', '&', '\'', '(', ')', '*',
                          '+', ',', ';', '='}) {
    t[c] = true;
  }
  return t;
}
constexpr std::array<bool, 256> kUrlCharacters = make_url_characters();

inline bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
inline bool is_tab_or_line_break(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

inline bool is_ascii_punct_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_ascii_punct(static_cast<unsigned char>(text[pos]));
}

// Appends a character of a destination or title that CommonMark would
// otherwise read as something else: a backslash before ASCII punctuation or
// at the end (an escape) twice, a '&' that starts a character reference as
// "&amp;". Returns false for any other character, which the caller writes.
bool append_literal_escape(std::string_view text, std::size_t pos, std::string& out) {
  const char c = text[pos];
  if (c == '\\' && (pos + 1 == text.size() || is_ascii_punct_at(text, pos + 1))) {
    out += "\\\\";
    return true;
  }
  if (c == '&' && starts_character_reference(text, pos)) {
    out += "&amp;";
    return true;
  }
  return false;
}

// Parentheses nest in pairs (and not deeper than CommonMark readers follow),
// so the bare form may keep them.
bool parentheses_nest(std::string_view url) {
  std::size_t depth = 0;
  for (char c : url) {
    if (c == '(') {
      if (++depth > 32) return false;
    } else if (c == ')') {
      if (depth == 0) return false;
      --depth;
    }
  }
  return depth == 0;
}

// The destination as a browser reads the attribute: leading and trailing
// C0 controls and spaces dropped, tabs and line breaks removed, the other
// controls percent-encoded.
std::string_view clean_destination(std::string_view url, std::string& holder) {
  std::size_t begin = 0, end = url.size();
  while (begin < end && is_c0_or_space(static_cast<unsigned char>(url[begin]))) ++begin;
  while (end > begin && is_c0_or_space(static_cast<unsigned char>(url[end - 1]))) --end;
  url = url.substr(begin, end - begin);
  bool clean = true;
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      clean = false;
      break;
    }
  }
  if (clean) return url;
  holder.clear();
  holder.reserve(url.size() + 8);
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_tab_or_line_break(c)) continue;
    if (c < 0x20 || c == 0x7F) {
      append_percent_byte(c, holder);
    } else {
      holder += ch;
    }
  }
  return holder;
}

void escape_url(std::string_view url, const ConversionOptions& o, std::string& out) {
  const bool percent_encode = o.url_escape_style == UrlEscapeStyle::Percent;
  if (o.output_format == OutputFormat::Djot) {
    append_djot_destination(url, percent_encode, out);
  } else {
    append_link_destination(url, percent_encode, out);
  }
}

}  // namespace

std::optional<std::string> encode_reference_ampersands(std::string_view text) {
  std::size_t i = text.find('&');
  while (i != std::string_view::npos && !starts_character_reference(text, i)) i = text.find('&', i + 1);
  if (i == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size() + 8);
  out.append(text.substr(0, i));
  for (; i < text.size(); ++i) {
    if (text[i] == '&' && starts_character_reference(text, i)) {
      out += "&amp;";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percent_encode_url(std::string_view url) {
  std::string out;
  out.reserve(2 * url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool escape_start = c == '%' && i + 2 < url.size() && is_ascii_hex_digit(url[i + 1]) &&
                              is_ascii_hex_digit(url[i + 2]);
    if (kUrlCharacters[c] || escape_start) {
      out += static_cast<char>(c);
    } else {
      append_percent_byte(c, out);
    }
  }
  return out;
}

// Nothing in the URL needs cleaning, encoding or escaping in the bare form.
bool is_plain_destination(std::string_view url) {
  if (url.empty() || url.front() == '<') return false;
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '(' || c == ')' || c == '\\' || c == '&') return false;
  }
  return true;
}

void append_link_destination(std::string_view url, bool percent_encode, std::string& out) {
  if (!percent_encode && is_plain_destination(url)) {
    out += url;
    return;
  }
  std::string holder;
  url = clean_destination(url, holder);
  if (url.empty()) {
    out += "<>";
    return;
  }
  std::string encoded;
  if (percent_encode) {
    encoded = percent_encode_url(url);
    url = encoded;
  }
  if (url.find(' ') != std::string_view::npos || url.front() == '<') {
    out += '<';
    for (std::size_t i = 0; i < url.size(); ++i) {
      if (append_literal_escape(url, i, out)) continue;
      if (url[i] == '<' || url[i] == '>') out += '\\';
      out += url[i];
    }
    out += '>';
    return;
  }
  const bool escape_parentheses = !parentheses_nest(url);
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (append_literal_escape(url, i, out)) continue;
    if (escape_parentheses && (url[i] == '(' || url[i] == ')')) out += '\\';
    out += url[i];
  }
}

void append_djot_destination(std::string_view url, bool percent_encode, std::string& out) {
  std::string holder;
  url = clean_destination(url, holder);
  std::string encoded;
  if (percent_encode) {
    encoded = percent_encode_url(url);
    url = encoded;
  }
  const bool escape_parentheses = !parentheses_nest(url);
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const char next = i + 1 < url.size() ? url[i + 1] : '\0';
    switch (c) {
      case ' ':
        append_percent_byte(' ', out);
        continue;
      case '\\':
        if (next == '\0' || next == ' ' || is_ascii_punct(static_cast<unsigned char>(next))) out += '\\';
        break;
      case '(':
      case ')':
        if (escape_parentheses) out += '\\';
        break;
      // A '[' or a backtick would open a link or code of its own, which
      // ends the destination early. The others would close markup that the
      // link stands in, read across the destination.
      case '[':
      case '`':
      case '_':
      case '*':
      case '~':
      case '^':
      case '"':
      case '\'':
        out += '\\';
        break;
      case '-':
      case '+':
      case '=':
        if (next == '}') out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
}

namespace {

// A character that opens or closes djot markup beside a brace.
bool is_djot_marker_byte(char c) { return c != '\0' && std::string_view("_*^~-+=").find(c) != std::string_view::npos; }

}  // namespace

bool closes_djot_brace(char before) { return is_djot_marker_byte(before) || before == '\'' || before == '"'; }

void join_djot_seam(std::string& out, std::string_view next) {
  if (out.empty() || next.empty()) return;
  const char last = out.back();
  // (A backtick after a backslash may close a code span whose code ends
  // with one; a '$' after one still starts math.)
  if ((last == '`' && next.starts_with("{=")) || (last == '$' && next.front() == '`')) {
    out += "{}";
    return;
  }
  if (is_escaped_at(out, out.size() - 1)) return;
  if (last == '[' && next.front() == '^') {
    out += "{}";
  } else if (next.front() == '}' && closes_djot_brace(last)) {
    out += '\\';
  } else if (last == '{' && is_djot_marker_byte(next.front())) {
    out.insert(out.size() - 1, 1, '\\');
  }
}

void append_djot_reference_destination(std::string_view url, std::string& out) {
  std::string holder;
  for (const char c : clean_destination(url, holder)) {
    if (c == ' ') {
      append_percent_byte(' ', out);
    } else {
      out += c;
    }
  }
}

void append_djot_attribute_value(std::string_view value, std::string& out) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\n' || c == '\r') {
      out += ' ';
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

void append_link_title(std::string_view title, std::string& out) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (append_literal_escape(title, i, out)) continue;
    switch (title[i]) {
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += title[i];
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Inline markup in page text

// Bytes that may take part in inline markup (bit 0: CommonMark and GFM,
// bit 1: djot).
constexpr std::array<std::uint8_t, 256> make_inline_markup_bytes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {'*', '_', '`', '~', '[', ']'}) t[c] = 3;
  t['^'] = t['{'] = t['}'] = t['"'] = t['\''] = t[':'] = 2;
  return t;
}
constexpr std::array<std::uint8_t, 256> kInlineMarkupBytes = make_inline_markup_bytes();

#if defined(__SSE2__)
// A bit for each of the 16 bytes at `p` that may take part in inline
// markup: '*', '~', '{' and '[' to '`'; with `page`, '<' and '&' too; with
// `djot`, its quotes, '}' and ':' too.
inline unsigned markup_block_mask(const char* p, bool page, bool djot) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i range = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('[' - 1)),
                                      _mm_cmplt_epi8(block, _mm_set1_epi8('`' + 1)));
  __m128i single = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('*')),
                                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('~')),
                                             _mm_cmpeq_epi8(block, _mm_set1_epi8('{'))));
  if (page) {
    single = _mm_or_si128(single, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                               _mm_cmpeq_epi8(block, _mm_set1_epi8('&'))));
  }
  if (djot) {
    const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\'')));
    const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('}')),
                                        _mm_cmpeq_epi8(block, _mm_set1_epi8(':')));
    single = _mm_or_si128(single, _mm_or_si128(quotes, others));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(range, single)));
}
#endif

// The first byte at or after `from` that kInlineMarkupBytes marks with
// `want`, or the text's length. Most text holds none: blocks of 16 bytes
// are passed over at once (see markup_block_mask).
std::size_t find_inline_markup_byte(std::string_view t, std::size_t from, std::uint8_t want) {
  const std::size_t n = t.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const char* const data = t.data();
  while (i + 16 <= n) {
    const unsigned mask = markup_block_mask(data + i, false, (want & 2) != 0);
    if (mask == 0) {
      i += 16;
      continue;
    }
    const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
    if ((kInlineMarkupBytes[static_cast<unsigned char>(data[at])] & want) != 0) return at;
    i = at + 1;
  }
#endif
  while (i < n && (kInlineMarkupBytes[static_cast<unsigned char>(t[i])] & want) == 0) ++i;
  return i;
}

// The side of a neighbour given by its byte: the last byte of a character
// that is not at hand may be of any.
std::uint8_t side_of_neighbour(int c) {
  if (c == kUnknownNeighbour || c >= 0x80) return kAnySide;
  return ascii_side(static_cast<unsigned char>(c));
}

// The side of the character that ends at `pos` in `text`; `fallback` at 0.
std::uint8_t side_before(std::string_view text, std::size_t pos, int fallback) {
  return pos == 0 ? side_of_neighbour(fallback) : category_side_of_char_before(text, pos);
}

// The side of the character that starts at `pos` in `text`; `fallback` at
// its end.
std::uint8_t side_at(std::string_view text, std::size_t pos, int fallback) {
  return pos >= text.size() ? side_of_neighbour(fallback) : category_side_of_char_at(text, pos);
}

// White space to a djot reader: ASCII's only (a no-break space is a
// character like any other). A neighbour not known may be any.
bool is_djot_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// text[at] stands between white space inside text[from..], with something
// other than white space before that white space and after it.
bool inside_djot_spaces(std::string_view text, std::size_t from, std::size_t at) {
  std::size_t before = at;
  while (before > from && is_djot_space(static_cast<unsigned char>(text[before - 1]))) --before;
  std::size_t after = at + 1;
  while (after < text.size() && is_djot_space(static_cast<unsigned char>(text[after]))) ++after;
  return before > from && before < at && after > at + 1 && after < text.size();
}

// Djot pairs straight quotes as it pairs emphasis (and shows them curly):
// a quote preceded by something other than white space closes the last one
// open; else it opens when something other than white space follows it,
// and for '\'' when white space, a quote, '(' or '[' (or nothing) precedes
// it. `open` holds the offsets of the quotes of this kind still open.
void pair_djot_quote(std::string_view text, std::size_t at, int before, int after, std::vector<std::size_t>& open) {
  const bool after_space = after != kUnknownNeighbour && is_djot_space(after);
  const bool before_space = before != kUnknownNeighbour && is_djot_space(before);
  if (!before_space && !open.empty()) {
    open.pop_back();
  } else if (!after_space && (text[at] == '"' || before == kUnknownNeighbour || before_space || before == '"' ||
                              before == '\'' || before == '(' || before == '[')) {
    open.push_back(at);
  }
}

// A '{' followed by this starts a djot attribute set (an empty one "{}"
// too, or one that starts with white space, "{ .c}") or a braced inline
// ("{-", "{+", "{=", "{_", "{*", "{~", "{^").
bool opens_djot_brace(int next) {
  if (next == kUnknownNeighbour || is_djot_space(next)) return true;
  const auto c = static_cast<unsigned char>(next);
  return is_ascii_alnum(static_cast<char>(c)) || (c != '{' && is_ascii_punct(c) && c != '\\');
}

}  // namespace

bool letter_or_digit_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && side_at(text, pos, kUnknownNeighbour) == kWordSide;
}

bool letter_or_digit_before(std::string_view text, std::size_t pos) {
  return pos > 0 && side_before(text, pos, kUnknownNeighbour) == kWordSide;
}

namespace {

// The text holds a byte that page text may need escaped for ('<', '&',
// '\\') or that escape_inline_markup looks at (in djot when `djot`): one
// pass, 16 bytes at a time. Most texts hold none and are copied as they
// stand.
bool holds_page_markup_byte(std::string_view t, bool djot) {
  const std::size_t n = t.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    if (markup_block_mask(t.data() + i, true, djot) != 0) return true;
  }
#endif
  for (; i < n; ++i) {
    const char c = t[i];
    if ((c >= '[' && c <= '`') || c == '*' || c == '~' || c == '{' || c == '<' || c == '&') return true;
    if (djot && (c == '"' || c == '\'' || c == '}' || c == ':')) return true;
  }
  return false;
}

}  // namespace

bool holds_inline_markup_byte(std::string_view text, bool djot) {
  return find_inline_markup_byte(text, 0, djot ? 2 : 1) != text.size();
}

void escape_inline_markup(std::string& out, std::size_t from, int before, int after, bool djot) {
  const std::uint8_t want = djot ? 2 : 1;
  const std::size_t first = find_inline_markup_byte(out, from, want);
  if (first == out.size()) return;

  const std::string_view text(out);
  const std::size_t end = text.size();
  const int before_first = from == 0 ? before : kUnknownNeighbour;
  const auto next_char = [&](std::size_t pos) { return pos < end ? static_cast<int>(static_cast<unsigned char>(text[pos])) : after; };
  std::vector<std::size_t> inserts;  // positions that take a backslash
  const auto escape_run = [&](std::size_t pos, std::size_t len) {
    for (std::size_t k = pos; k < pos + len; ++k) inserts.push_back(k);
  };
  std::vector<std::size_t> brackets;  // '[' not closed yet
  std::size_t tilde_openers[2] = {0, 0};
  std::vector<std::pair<std::size_t, std::size_t>> open_double_tildes;  // runs of two and more that may open
  bool code_pairs = false;
  std::uint64_t backtick_lengths = 0;  // the lengths of the backtick runs seen, longer ones as 63
  const auto length_bit = [](std::size_t len) { return std::uint64_t{1} << std::min<std::size_t>(len, 63); };
  std::size_t backticks_from = end;  // the first backtick that no backslash escapes

  std::vector<std::size_t> open_quotes[2];  // djot's '"' and '\'' that may open and are not closed yet

  for (std::size_t i = first; i < end; ++i) {
    const char c = text[i];
    if ((kInlineMarkupBytes[static_cast<unsigned char>(c)] & want) == 0 || is_escaped_at(text, i)) continue;
    if (c == '"' || c == '\'') {
      pair_djot_quote(text, i, i == 0 ? before : static_cast<unsigned char>(text[i - 1]), next_char(i + 1),
                      open_quotes[c == '"' ? 0 : 1]);
      continue;
    }
    std::size_t run = i + 1;
    while (run < end && text[run] == c) ++run;
    const std::size_t len = run - i;
    // A tilde or backtick run right after one that no backslash escapes (the
    // closing marker of a strikethrough or code span) would join it. A code
    // span's content may end with a backslash, which escapes nothing.
    if (!djot && (c == '~' || c == '`') &&
        (i == 0 ? before == c
                : text[i - 1] == c && (!is_escaped_at(text, i - 1) ||
                                       (c == '`' && i == from && code_span_at_end(text.substr(0, i)))))) {
      escape_run(i, len);
      i = run - 1;
      continue;
    }
    switch (c) {
      case '*':
      case '_':
      case '^':
      case '~': {
        if (djot) {
          // Each marker of a run reads on its own: in a run of two or more
          // one faces a marker, which is no white space. A lone one stays
          // bare only between white space inside the text, with more text
          // on both sides: at an edge, markers may be written beside it, or
          // the white space beside it may move outside those of its element.
          if (run - i > 1 || !inside_djot_spaces(text, from, i)) escape_run(i, len);
          break;
        }
        const std::uint8_t left = i == 0 ? side_of_neighbour(before_first) : side_before(text, i, before_first);
        // Beside some neighbour it may have.
        const RunFlanks reach = possible_run_flanks(c, left, side_at(text, run, after)).some;
        if (c != '~') {
          if (reach.can_open || reach.can_close) escape_run(i, len);
          break;
        }
        // A strikethrough: a run of one or of two and more pairs with an
        // earlier run of its kind that may open.
        std::size_t& openers = tilde_openers[len == 1 ? 0 : 1];
        if (reach.can_close && openers != 0) {
          escape_run(i, len);
        } else if (reach.can_open) {
          ++openers;
          if (len > 1) open_double_tildes.emplace_back(i, len);
        }
        break;
      }
      case '`':
        if (backticks_from == end) backticks_from = i;
        // Two runs of one length pair (a backslash does not keep a closing
        // run from closing).
        code_pairs |= (backtick_lengths & length_bit(len)) != 0;
        backtick_lengths |= length_bit(len);
        break;
      case '[':
        for (std::size_t k = i; k < run; ++k) brackets.push_back(k);
        if (djot && next_char(run) == '^') inserts.push_back(run - 1);  // a footnote reference
        break;
      case ']':
        for (std::size_t k = i; k < run; ++k) {
          const int next = k + 1 < run ? ']' : next_char(run);
          // (In djot a '{' that markup written next starts also joins.)
          const bool joins = next == '(' || next == '[' || (djot && (next == '{' || next == kUnknownNeighbour));
          if (brackets.empty()) {
            if (joins) inserts.push_back(k);
          } else if (joins && (brackets.size() > 1 || opens_bracket_before(text, from))) {
            // With the innermost '[' escaped, the ']' would close one below
            // it ("[\[]()" is a link), here or in the text before: the ']'
            // itself closes nothing once escaped, and every '[' stays open.
            inserts.push_back(k);
          } else {
            if (joins) inserts.push_back(brackets.back());
            brackets.pop_back();
          }
        }
        break;
      case '{':
        // The reader takes "{-", "{+" and "{=" for openers even after
        // "\\{": the second character takes the backslash.
        if (run < end && (text[run] == '-' || text[run] == '+' || text[run] == '=')) {
          inserts.push_back(run);
        } else if (opens_djot_brace(next_char(run))) {
          inserts.push_back(run - 1);
        }
        break;
      case ':': {
        // A symbol (":name:") takes in what it spans: one whose name runs
        // to the text's end could take in a marker written next.
        std::size_t name = run;
        while (name < end && (is_ascii_alnum(text[name]) || text[name] == '_' || text[name] == '+' ||
                              text[name] == '-')) {
          ++name;
        }
        if (name == end && after == kUnknownNeighbour) inserts.push_back(run - 1);
        break;
      }
      case '}':
        // "-}", "+}" and "=}" close a deletion, insertion or highlight, and
        // "'}" or "\"}" is a closing quote that takes the brace in: the
        // text's own character takes the backslash, a marker written before
        // the text leaves it to the brace ("*a*" then "}": "*}" would close).
        if (i > 0 ? closes_djot_brace(text[i - 1]) && !is_escaped_at(text, i - 1)
                  : before == kUnknownNeighbour || closes_djot_brace(static_cast<char>(before))) {
          inserts.push_back(i > from ? i - 1 : i);
        }
        break;
      default:
        break;
    }
    i = run - 1;
  }
  // A quote that opens and is not closed in its text could pair with one
  // inside markup that follows, and end that markup early.
  for (const std::vector<std::size_t>& quotes : open_quotes) inserts.insert(inserts.end(), quotes.begin(), quotes.end());
  // Code spans and strikethroughs cross elements: a run that pairs with
  // none in the text is left only where the text ends its block.
  if (after != '\n') {
    for (const auto& [pos, len] : open_double_tildes) escape_run(pos, len);
  }
  if (backticks_from != end && (code_pairs || djot || after != '\n')) {
    for (std::size_t i = backticks_from; i < end; ++i) {
      if (text[i] == '`' && !is_escaped_at(text, i)) inserts.push_back(i);
    }
  }
  insert_backslashes(out, inserts);
}

void escape_markdown_into(std::string_view text, EscapeMode mode, const ConversionOptions& options,
                          std::string& out, TextNeighbours around) {
  switch (mode) {
    case EscapeMode::Text:
    case EscapeMode::PageText: {
      // Without escape options, text holding no byte of markup is itself.
      if (mode == EscapeMode::PageText && !options.escape_ascii && !options.escape_misc &&
          !options.escape_asterisks && !options.escape_underscores &&
          !holds_page_markup_byte(text, options.output_format == OutputFormat::Djot)) {
        out.append(text);
        return;
      }
      const std::size_t start = out.size();
      if (const EscapeClass* cls = running_text_table(text, mode, options)) {
        append_escaped(*cls, text, 0, out);
      } else {
        out.append(text);
      }
      if (mode == EscapeMode::PageText) escape_page_markup(out, start, options, around);
      return;
    }
    case EscapeMode::EmphasizedText: {
      if (!options.escape_ascii && !options.escape_misc && !options.escape_asterisks && !options.escape_underscores &&
          !holds_page_markup_byte(text, options.output_format == OutputFormat::Djot)) {
        out.append(text);
        return;
      }
      // Djot marks emphasis with '_' and strong emphasis with '*' whatever
      // `strong_em_symbol` says: both are escaped there. Emphasis of '_' is
      // written with '*' where '_' cannot open or close (in a word): both
      // are escaped then too.
      const bool djot = options.output_format == OutputFormat::Djot;
      const bool asterisk = djot || options.strong_em_symbol == U'*' || options.strong_em_symbol == U'_';
      const bool underscore = djot || options.strong_em_symbol != U'*';
      // Page text between the markers: PageText's additions apply too.
      const std::size_t start = out.size();
      append_escaped(*escape_table(options.escape_misc, asterisk || options.escape_asterisks,
                                   underscore || options.escape_underscores, options.escape_ascii,
                                   holds_markup_byte(text), djot),
                     text, 0, out);
      escape_page_markup(out, start, options, around);
      return;
    }
    case EscapeMode::TableCell:
    case EscapeMode::PageCell:
      escape_table_cell(text, options, mode == EscapeMode::PageCell, out, around);
      return;
    case EscapeMode::LinkText:
      if (options.output_format == OutputFormat::Djot) {
        escape_djot_link_text(text, out);
      } else {
        escape_link_text(text, out);
      }
      return;
    case EscapeMode::Url:
      escape_url(text, options, out);
      return;
    case EscapeMode::LinkTitle:
      if (options.output_format == OutputFormat::Djot) {
        append_djot_attribute_value(text, out);
      } else {
        append_link_title(text, out);
      }
      return;
    case EscapeMode::Code:
      out.append(text);
      return;
  }
}

bool holds_escaped_markup(std::string_view text, const ConversionOptions& options) {
  const EscapeClass* cls = running_text_table(text, EscapeMode::PageText, options);
  return cls != nullptr && first_escape(*cls, text) != text.size();
}

std::optional<std::string> escape_markdown(std::string_view text, EscapeMode mode, const ConversionOptions& options) {
  if (mode == EscapeMode::Code) return std::nullopt;
  const bool djot = options.output_format == OutputFormat::Djot;
  if (mode == EscapeMode::Text || (mode == EscapeMode::PageText && !holds_inline_markup_byte(text, djot))) {
    // The common case finds nothing to escape without copying.
    const EscapeClass* cls = running_text_table(text, mode, options);
    if (cls == nullptr || text.empty()) return std::nullopt;
    const std::size_t first = first_escape(*cls, text);
    if (first == text.size()) return std::nullopt;
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    append_escaped(*cls, text, first, out);
    return out;
  }
  std::string out;
  out.reserve(text.size() + 8);
  escape_markdown_into(text, mode, options, out);
  if (out == text) return std::nullopt;
  return out;
}

void escape_trailing_tildes(std::string& out) {
  std::size_t start = out.size();
  while (start > 0 && out[start - 1] == '~' && !is_escaped_at(out, start - 1)) --start;
  escape_every_tilde(out, start);
}

std::size_t atx_closing_run(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  std::size_t run = end;
  while (run > 0 && text[run - 1] == '#') --run;
  if (run == end) return std::string_view::npos;
  return run == 0 || text[run - 1] == ' ' || text[run - 1] == '\t' ? run : std::string_view::npos;
}

namespace {

// A backslash before each '-' of a run of two or more and each '.' of a run
// of three or more in out[from..]: djot's dashes and ellipses, which its
// reader leaves out of an image's alt text (as it does its smart quotes).
void escape_typography_runs(std::string& out, std::size_t from) {
  std::vector<std::size_t> inserts;
  for (std::size_t i = from; i < out.size();) {
    const char c = out[i];
    std::size_t run = i + 1;
    while (run < out.size() && out[run] == c) ++run;
    if (((c == '-' && run - i >= 2) || (c == '.' && run - i >= 3)) && !is_escaped_at(out, i)) {
      for (std::size_t k = i; k < run; ++k) inserts.push_back(k);
    }
    i = run;
  }
  insert_backslashes(out, inserts);
}

}  // namespace

void append_plain_link_text(std::string_view text, const ConversionOptions& options, std::string& out) {
  const std::size_t start = out.size();
  if (options.output_format == OutputFormat::Djot) {
    std::string one_line;
    if (text.find_first_of("\r\n") != std::string_view::npos) {
      one_line.assign(text);
      std::replace(one_line.begin(), one_line.end(), '\n', ' ');
      std::replace(one_line.begin(), one_line.end(), '\r', ' ');
      text = one_line;
    }
    escape_markdown_into(text, EscapeMode::PageText, options, out, TextNeighbours{'[', ']'});
    escape_unescaped(out, start, "[]\"'");
    escape_typography_runs(out, start);
    return;
  }
  // A decoded "&lt;" must not be decoded again by the reader.
  const std::optional<std::string> encoded = encode_reference_ampersands(text);
  if (encoded) text = *encoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\n':
      case '\r':
        out += ' ';
        continue;
      case '[':
      case ']':
      case '`':
      case '<':
        out += '\\';
        break;
      case '\\':
        if (i + 1 == text.size() || is_ascii_punct(static_cast<unsigned char>(text[i + 1]))) out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  // Emphasis and strikethrough characters: the label stands between brackets.
  escape_inline_markup(out, start, '[', ']', false);
}

bool joins_run_of_three(std::string_view out, std::size_t floor, std::size_t mark, std::size_t marker,
                        std::size_t content) {
  std::size_t before = 0;
  while (mark - before > floor && out[mark - before - 1] == '*' && !is_escaped_at(out, mark - before - 1)) ++before;
  std::size_t lead = 0;
  while (content + lead < out.size() && out[content + lead] == '*') ++lead;
  return (before > 0 || lead > 0) && before + marker + lead == 3;
}

bool emphasis_marker_one_sided(char outside, char inside) {
  if (outside == ' ' || outside == '\t' || outside == '\n' || outside == '\r' || outside == '\f') return true;
  return is_ascii_punct(static_cast<unsigned char>(outside)) &&
         std::string_view("*_\\&`").find(outside) == std::string_view::npos && is_ascii_alnum(inside);
}

std::optional<std::string> drop_line_leading_spaces(std::string_view text, bool line_start) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool leading = line_start && !text.empty() && is_blank(text.front());
  if (!leading && text.find("\n ") == std::string_view::npos && text.find("\n\t") == std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size());
  bool at_start = line_start;
  for (char c : text) {
    if (at_start && is_blank(c)) continue;
    at_start = c == '\n';
    out += c;
  }
  return out;
}

std::optional<std::string> fold_blank_lines(std::string_view text) {
  bool found = false;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos && !found; nl = text.find('\n', nl + 1)) {
    const std::size_t next = text.find_first_not_of(" \t", nl + 1);
    found = next != std::string_view::npos && text[next] == '\n';
  }
  if (!found) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n') {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    std::size_t line_feeds = 0;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n')) {
      if (text[end] == '\n') ++line_feeds;
      ++end;
    }
    if (line_feeds >= 2) {
      out += '\n';
    } else {
      out.append(text, i, end - i);
    }
    i = end;
  }
  return out;
}

}  // namespace tidewell
