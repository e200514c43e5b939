// Markdown's rules for text where it meets other text: what starts a line
// (a block's marker there), what two texts make together (a tag, a
// reference, a link, an image) and code spans, read and written. Every
// writer that puts texts side by side asks these, the writer of markers
// (marker_writer.hpp) among them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// A '&' at `pos` that CommonMark would read as the start of a character
// reference: "&name;", "&#digits;" or "&#xhex;".
bool starts_character_reference(std::string_view text, std::size_t pos);

// A '&' at `pos` that CommonMark decodes: a numeric reference, or a named
// one whose name (with its ';') is in the table of character names.
bool starts_decoded_reference(std::string_view text, std::size_t pos);

// A '<' followed by this reads as the start of a tag, comment, declaration,
// processing instruction or autolink.
bool opens_tag(unsigned char c);

// A '<' before [p, end) opens a djot autolink ("<scheme:...>" or
// "<name@host>"), or may where the text ends first. Stops at the next '<',
// so the scans of a text's '<'s never overlap.
bool opens_autolink(const unsigned char* p, const unsigned char* end);

// Some '[' that no backslash escapes and no ']' closes stands in the
// paragraph before `end`. The look goes back 1 KB at most, and beyond that
// answers yes: the caller then escapes a ']', which is right either way.
bool opens_bracket_before(std::string_view text, std::size_t end);

// A block marker that Markdown reads at the start of a line: a bullet
// ("-", "+", "*" and a space), an ordered marker (up to nine digits, "." or
// ")" and a space), a heading ("#" to "######" and a space), a quotation
// (">"), a fence ("```", "~~~"), a setext underline (a run of "=" or "-")
// or a rule (three of "-", "*" or "_", spaced or not).
struct LineBlockMarker {
  std::size_t pos = 0;    // the first character that takes a backslash
  std::size_t count = 0;  // how many from `pos` on take one each; 0: no marker
  explicit operator bool() const { return count != 0; }
};

// The block marker at the start of a line that begins with `text` (after
// at most three spaces), whatever may follow `text` on that line: where
// `text` ends before the line does, what follows could still complete a
// rule or an underline, so those count. The backslash goes before the
// delimiter of an ordered marker (a backslash before a digit is a
// character of its own), before every character of a backtick or tilde
// run (what is left of a run could pair with a later one as a code span or
// a strikethrough), and before the first character otherwise. `djot`: djot's
// own markers too, an ordered one numbered by a letter or a roman numeral
// ("a.", "IV)") or in parentheses ("(1)", "(c)"), a definition's ':', a
// table row's '|' and a caption's "^ ".
LineBlockMarker find_line_block_marker(std::string_view text, bool djot = false);

// The '[' of a link reference definition at the start of a line that begins
// with `text` (after at most three spaces): a label of at most 999
// characters, not blank, without unescaped brackets, followed by ':'. A
// label or definition still open where `text` ends counts (what follows
// could complete it).
LineBlockMarker find_reference_definition(std::string_view text);

// The offset in `out` of a '<' or '&' that no backslash escapes and that
// `next`, written right after `out`, would complete into a tag, comment or
// autolink, or a character reference, of the '[' of a label that ends `out`
// and that a '(' or '[' starting `next` would make a link, or of a '!' that
// ends `out` before a '[' (an image); npos when there is none. In `djot`
// output a '<' opens an autolink only.
std::size_t joining_markup_at(std::string_view out, std::string_view next, bool djot = false);

// The content between a code span's backtick runs as a reader takes it: one
// space off each end when both are spaces and it is not all spaces; in
// djot (`djot`) one space off an end whose spaces a backtick follows inside.
std::string_view code_span_content(std::string_view between, bool djot = false);

// The code span whose closing backticks end `out`: where its opening run
// starts, and its content as a reader takes it (code_span_content). The opening run is the nearest
// run of the closing one's length before it (the content holds none of that
// length), a backtick that a backslash escapes being text. nullopt when `out` does not end with a backtick or no such run
// stands before it.
struct CodeSpanAtEnd {
  std::size_t start = 0;
  std::string_view content;
};
std::optional<CodeSpanAtEnd> code_span_at_end(std::string_view out, bool djot = false);
// The same for a span whose opening run starts within the last `reach`
// bytes of `out`. Code spans side by side are joined by taking the span
// before up again; a longer one is left to stand, so that a row of spans
// costs no more than its length.
std::optional<CodeSpanAtEnd> code_span_at_end(std::string_view out, std::size_t reach, bool djot = false);
inline constexpr std::size_t kCodeSpanJoinReach = 1024;
// How far back joining_markup_at looks for the '[' of a label that ends
// the output.
inline constexpr std::size_t kLabelJoinReach = 1000;
// How far back from the output's end a writer may change what was written
// before its own text: a code span taken up by the next one, a backslash
// before the '[' of a label that the next text makes a link. Twice the
// farther of the two, for the white space a writer may take off the end
// first.
inline constexpr std::size_t kRewriteReach = 2 * std::max(kCodeSpanJoinReach, kLabelJoinReach);
// Whether the last backtick of `out` closes a code span (a backslash before
// it is then the span's own, not an escape), read forward as a reader does
// over the last `reach` bytes: outside spans a backslash escapes the
// character after it, and a backtick run opens a span that the next run of
// its length closes. Linear in `reach`.
bool ends_with_code_span(std::string_view out, std::size_t reach);

// The code span that `text` starts with, as written by write_code_span
// (converter/blocks): where it ends and its content as a reader takes it
// (code_span_content). nullopt when `text` does not start with a backtick,
// or no run of the opening one's length closes it on the same line within
// the first `reach` bytes.
struct CodeSpanAtStart {
  std::size_t end = 0;
  std::string_view content;
};
std::optional<CodeSpanAtStart> code_span_at_start(std::string_view text, std::size_t reach, bool djot = false);

// `text` with a backslash before the block marker or reference definition
// at the start of every line of it that starts a line of the output: the
// first when `starts_line`, each one after a line feed. A marker the escape
// options have escaped already is none any more. nullopt when nothing
// changes.
std::optional<std::string> escape_line_block_markers(std::string_view text, bool starts_line, bool djot = false);

// Whether text appended to `written` starts a line there: `written` is
// empty, or its last line holds only indentation and quote or list markers
// so far. A short look back; a longer run of such characters counts as a
// start too, which at worst costs a harmless backslash.
bool output_at_line_start(std::string_view written);

// `written` ends with a number of one to nine digits that starts a line's
// content (see output_at_line_start): a '.' or ')' written next would make
// it an ordered list marker.
bool ends_in_line_start_number(std::string_view written);

// The length of the longest run of `c` in `text` (0 when there is none).
std::size_t longest_run(std::string_view text, char c);

// A code span of `text`: a backtick fence longer than any backtick run
// inside, and a space inside the fences when the text starts or ends with a
// backtick.
void append_code_span(std::string_view text, std::string& out);

}  // namespace tidewell
