// Whitespace folding and Markdown escaping of text: the one escape function,
// with a mode for each kind of text the converters write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/marker_runs.hpp"
#include "common/markdown_text.hpp"
#include "options/options.hpp"

namespace tidewell {

// Folds every maximal run of folding spaces (tab, space, U+00A0, U+1680,
// U+2000..U+200A, U+202F, U+205F, U+3000) into one space. Line feeds,
// carriage returns and the other Unicode line separators are not folding
// spaces and end a run. Returns nullopt when the text has nothing to fold:
// no folding space other than U+0020 and no two spaces in a row.
std::optional<std::string> collapse_whitespace(std::string_view text);

// Appends the folded form of `text` to `out`. Runs are taken within `text`
// alone; the end of `out` is not looked at.
void collapse_whitespace_into(std::string_view text, std::string& out);

// Running text with every run of spaces, tabs and line feeds that holds
// two or more line feeds written as one line feed: a blank line would end
// the paragraph. nullopt when there is none.
std::optional<std::string> fold_blank_lines(std::string_view text);

// The text without the spaces and tabs that would start a line: those after
// each line feed, and at its start when `line_start` is set. White space of
// a text never starts a line of the output (four spaces there make Markdown
// code). Returns nullopt when there are none.
std::optional<std::string> drop_line_leading_spaces(std::string_view text, bool line_start);

// What a text is escaped for.
enum class EscapeMode : std::uint8_t {
  // Running text: backslashes by the four escape options. With
  // `escape_ascii` every ASCII punctuation character and the other options
  // are not consulted; otherwise `escape_misc`: # & + - < = > [ \ ] ` | ~,
  // and '.' or ')' right after an ASCII digit; `escape_asterisks`: '*';
  // `escape_underscores`: '_'.
  Text,
  // Running text between emphasis markers of `strong_em_symbol` ('*' or
  // '_'): as PageText with that character always escaped (a literal one next to
  // the markers would be read as one of them: "**" "*" "**" is no bold
  // asterisk).
  EmphasizedText,
  // A table cell: as Text with '*' and '_' always escaped, and '|' escaped
  // when neither `escape_misc` nor `escape_ascii` already does it.
  TableCell,
  // A link label: brackets that pair up stay, every other '[' and ']' gets
  // a backslash; brackets after an odd number of backslashes are taken as
  // escaped already. A run of backslashes at the end gets one more when it
  // is odd, so that it does not escape the label's closing bracket. In
  // djot, whose link text has no brackets of its own, every bracket gets
  // one but those of an image inside.
  LinkText,
  // A link destination (see append_link_destination, in djot
  // append_djot_destination), percent-encoded first with `url_escape_style`
  // percent.
  Url,
  // A link title inside double quotes (see append_link_title, in djot
  // append_djot_attribute_value).
  LinkTitle,
  // Code: written as it stands.
  Code,
  // Text of the page's text nodes: as Text, and where the escape options
  // leave them, a backslash before what CommonMark would read as markup of
  // its own: a '<' before an ASCII letter, '/', '!' or '?' (a tag, comment
  // or autolink), a '&' that starts a character reference it decodes, and a
  // backslash before ASCII punctuation, a line break or the text's end (an
  // escape or a hard break).
  PageText,
  // A table cell's page text: as PageText, with '|' escaped as in
  // TableCell.
  PageCell,
};

// The URL with RFC 3986's unreserved and reserved characters and existing
// "%XX" escapes kept; every other byte (space, controls, non-ASCII bytes,
// '"', '<', '>', '\\', '^', '`', '{', '|', '}', and a '%' that starts no
// escape) written as '%' and two upper-case hex digits.
std::string percent_encode_url(std::string_view url);

// Appends a link destination that CommonMark reads back as the address a
// browser makes of `url`: leading and trailing controls and spaces dropped,
// tabs and line breaks removed, other controls percent-encoded (as a browser
// does); then "<>" when nothing is left, the "<...>" form (with '<' and '>'
// escaped) when it holds a space or starts with '<', else the bare form with
// every parenthesis escaped unless they nest in pairs. `url` is text (its
// character references decoded): in both forms a backslash that would
// escape what follows is doubled and a '&' that would start a reference
// becomes "&amp;", so that the reader gets the same text back.
void append_link_destination(std::string_view url, bool percent_encode, std::string& out);

// Djot link destinations hold no space: the reader folds a run of spaces
// into one and drops a line break (a wrapped line would lose the space), and
// a space ends a reference definition's URL. A space is written as a
// browser sends it, "%20".
//
// Appends a djot link destination that the djot reader reads back as the
// address a browser makes of `url` (cleaned as for append_link_destination):
// the bare form, read up to the ')' that matches the '(' before it, with a
// backslash before every parenthesis unless they nest in pairs, before a
// '[' and a backtick (which would start a link or code of their own), before
// the characters that could close markup around the link ('_', '*', '~',
// '^', the quotes, and '-', '+' or '=' before '}'), and before a backslash
// that would escape what follows. An empty destination is "".
void append_djot_destination(std::string_view url, bool percent_encode, std::string& out);

// Appends the URL of a djot reference definition ("[n]: url"), which the
// reader takes as it stands up to the line's end: the URL cleaned as for
// append_link_destination.
void append_djot_reference_destination(std::string_view url, std::string& out);

// Appends a value for the inside of the double quotes of a djot attribute
// ({title="..."}): '"' and '\\' get a backslash, line breaks become spaces
// (the reader folds them so anyway).
void append_djot_attribute_value(std::string_view value, std::string& out);

// Djot reads some markup across the seam between the output and what is
// written after it, which neither side holds alone. Before `next` is
// appended to `out` (djot output), this keeps each side reading as it
// reads apart: a '}' that starts `next` after a marker character ('_',
// '*', '^', '~', '-', '+', '=' or a quote) gets a backslash ("*a*" "}"
// would close with "*}"), as does a '{' that ends `out` before one ("{"
// "*a*" would open with "{*"); an empty attribute set "{}", which shows
// nothing, goes between a code span and "{=" (its raw format), between a
// '$' and a code span (math, even after "\$") and between a '[' and a
// '^' (a footnote reference).
void join_djot_seam(std::string& out, std::string_view next);

// The character before a '}' that djot reads with it as a closing marker
// ("*}", "-}") or a closing quote that takes the brace in ("'}").
bool closes_djot_brace(char before);

// Appends a link title (text) for the inside of double quotes: '"' and a
// backslash that would escape what follows get a backslash, a '&' that would
// start a reference becomes "&amp;", line breaks become references (a blank
// line would end the link).
void append_link_title(std::string_view title, std::string& out);

// Decoded text back in attribute form: every '&' that would start a
// character reference ("&name;", "&#digits;", "&#xhex;") becomes "&amp;",
// so that a reader that decodes references gets the text back. nullopt when
// nothing changes.
std::optional<std::string> encode_reference_ampersands(std::string_view text);

// A neighbour of a text that is not known where the text is written.
inline constexpr int kUnknownNeighbour = -1;

// The characters around page text that are not in the output it is appended
// to: `before` when the output is empty ('\n': a line start), `after`
// always (kUnknownNeighbour when not known, ' ' white space).
struct TextNeighbours {
  int before = '\n';
  int after = kUnknownNeighbour;
  // The text stands between strikethrough markers ("~~"): every '~' of it
  // is escaped, since a run there could pair with them.
  bool struck = false;
};

// Appends `text` escaped for `mode` to `out`.
void escape_markdown_into(std::string_view text, EscapeMode mode, const ConversionOptions& options,
                          std::string& out, TextNeighbours around = {});

// Page text holds a '<', '&' or '\\' that PageText escapes, or a character
// the escape options escape (inline markup aside: see escape_inline_markup).
bool holds_escaped_markup(std::string_view text, const ConversionOptions& options);

// Copy-on-write form: nullopt when the escaped text equals `text`.
std::optional<std::string> escape_markdown(std::string_view text, EscapeMode mode, const ConversionOptions& options);

// Plain text (an alt text, a URL shown as a label) for the brackets of a
// link or image: line breaks become spaces, a backslash that Markdown would
// read as an escape is doubled, a '&' that would start a character
// reference becomes "&amp;", and every bracket, backtick and '<' gets a
// backslash (so that no link, code span or HTML tag forms: "[a](b)" in an
// alt text stays text, a backtick cannot pair with one after the link), as
// does a '*', '_' or '~' run that would read as emphasis or strikethrough.
// In djot (by `options`) the text is escaped as page text is, between
// brackets, and every bracket, quote, dash run ("--") and ellipsis ("...")
// gets a backslash (the reader shows no typography in an alt text).
void append_plain_link_text(std::string_view text, const ConversionOptions& options, std::string& out);

// Adds the backslashes that keep out[from..] (page text, escaped already)
// text where an inline reader would take it for markup: in CommonMark and
// GFM, a '*' or '_' delimiter run that can open or close emphasis by the
// flanking rules ("snake_case" and "2 * 3" stay), the backtick runs when
// two of them would pair as a code span, a '[' whose ']' a '(' or '['
// follows (or that ']' when its '[' is not in the text; a definition's ':'
// reads only at a line start, see find_reference_definition), and a '~' run that
// would pair with an earlier one as a strikethrough; in djot, every
// backtick, a '_', '*', '~' or '^' run not between white space (a run of
// two or more always: its markers read one by one), a '{' that would start
// an attribute or an inline of its own, the character before a '}' that
// would make a closer of it ("-}", "'}"), a ':' whose symbol name (":name:") would run on into what
// follows the text, and a '"' or '\'' that opens a quotation the text does not
// close (the reader pairs quotes as it pairs emphasis: one left open could
// pair with one inside markup that follows and end that early). Characters
// escaped already are left. The characters before `from` in `out` are its
// neighbours; `before` stands for the one before out[0] when `from` is 0,
// `after` for the one after the end ('\n' a line break,
// kUnknownNeighbour when not known: a run that could be markup beside some
// neighbour is escaped).
void escape_inline_markup(std::string& out, std::size_t from, int before, int after, bool djot);

// The text holds a byte that escape_inline_markup looks at (in djot when
// `djot`).
bool holds_inline_markup_byte(std::string_view text, bool djot = false);

// The character that starts at `pos` (that ends at `pos`, for the
// `_before` form) is a word's (char_sides.hpp): a letter or digit of any
// script, a mark (white space and punctuation are not). False at the text's
// edge.
bool letter_or_digit_at(std::string_view text, std::size_t pos);
bool letter_or_digit_before(std::string_view text, std::size_t pos);

// A backslash before each '~' of the run that ends `out` (those no
// backslash escapes): text that a strikethrough marker written next would
// join ("~" then "~~gone~~" is a fence).
void escape_trailing_tildes(std::string& out);

// The offset of the run of '#' ending an ATX heading's text (before spaces
// and tabs) that a reader would take for the closing sequence and drop: a
// run after a space or tab, or the whole text. npos when there is none.
std::size_t atx_closing_run(std::string_view text);

// The emphasis marker of `marker` bytes at out[mark] joins the unescaped
// '*' before it (from `floor` on) or those that start its content (at
// `content`) into a run of three: once the run's first pair closes, the
// rest opens with the run's length.
bool joins_run_of_three(std::string_view out, std::size_t floor, std::size_t mark, std::size_t marker,
                        std::size_t content);

// Whether an emphasis marker between `outside` and `inside` (the first or
// last byte of the emphasised text) can only open or only close: white
// space outside, or punctuation that stands for itself (not a marker,
// escape, reference or code) before a letter or digit.
bool emphasis_marker_one_sided(char outside, char inside);

}  // namespace tidewell
