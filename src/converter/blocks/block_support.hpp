// Small pieces shared by the block handlers of this folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/unicode_space.hpp"
#include "common/utf8.hpp"
#include "converter/text/kept_lines.hpp"
#include "converter/walk/text_node.hpp"
#include "converter/walk/walk.hpp"

namespace tidewell::blocks {

// Converts every child of `element` at `depth` itself (not depth + 1), for
// the elements whose children stand at their own level.
inline void walk_children_at(const Walk& w, NodeHandle element, const ConversionContext& context,
                             std::size_t depth) {
  const TlNode::Tag* tag = w.dom().tag(element);
  if (tag == nullptr) return;
  for (NodeHandle child : tag->children) w.node(child, context, depth);
}

// A text for one handler call to convert children into, taken from this
// thread's pool: handlers nest, so buffers are taken and given back in stack
// order, and a buffer keeps its capacity for the next element instead of
// being allocated anew for every block.
class BlockBuffer {
 public:
  BlockBuffer();
  ~BlockBuffer();
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  std::string& text() { return *text_; }
  operator std::string_view() const { return *text_; }

 private:
  std::string* text_;
};

// Converts the children of `element` into `buffer`, at `child_depth`; the
// buffer's content will stand at `place` (text that starts a line there is
// kept from being read as a block marker).
inline void convert_into_buffer(const Walk& w, NodeHandle element, const ConversionContext& context,
                                std::size_t child_depth, BlockBuffer& buffer,
                                BufferPlace place = BufferPlace::Elsewhere) {
  walk_children_at(w.into(buffer.text(), place), element, context, child_depth);
}

// Writes the trimmed text of `buffer` (trim_content: a hard break at its end
// goes too) by `write(text)`. White space at its ends is not lost: a
// boundary space (see Walk::write_boundary_space) goes before where the
// buffer started with white space and, with `space_after`, after where it
// ended with some. A buffer of white space alone writes that one space and
// nothing else; the result says whether there was text.
template <typename Write>
bool write_trimmed(const Walk& w, std::string_view buffer, bool space_after, Write&& write) {
  const std::string_view text = trim_content(buffer);
  if (text.empty()) {
    if (!buffer.empty()) w.write_boundary_space();
    return false;
  }
  if (text.data() != buffer.data()) w.write_boundary_space();
  const std::size_t seam = w.out().size();
  write(text);
  // Text written bare may complete a '<' or '&' of the text before it.
  escape_joining_markup_at(w.out(), seam, w.options());
  if (space_after && text.size() < buffer.size() - static_cast<std::size_t>(text.data() - buffer.data())) {
    w.write_boundary_space();
  }
  return true;
}

// A block's converted content without its leading blank lines and trailing
// white space (nor a hard break there, see trim_content_end). The first line keeps an indentation of four columns or more
// beyond `base` (an indented code block; `base` is the indentation of the
// list item the block stands in) and loses a shorter one, which would
// otherwise start the block with spaces.
inline std::string_view block_body(std::string_view buffer, std::size_t base = 0) {
  std::size_t start = 0;
  std::size_t line_start = 0;
  while (start < buffer.size()) {
    const std::size_t len = space_len_at(buffer, start);
    if (len == 0) break;
    if (buffer[start] == '\n') line_start = start + len;
    start += len;
  }
  const std::string_view indent = buffer.substr(line_start, start - line_start);
  if (indent.find('\t') != std::string_view::npos || indent.size() >= base + 4) start = line_start;
  return trim_content_end(buffer.substr(start));
}

// Inside a list item, at the start of a line: writes the item's
// indentation, so that the block written next stays in the item.
inline void indent_item_line(const Walk& w, const ConversionContext& context) {
  if (w.at_item_line_start(context)) append_spaces(w.out(), context.item_indent);
}

// Appends `text` with `indent` spaces before each of its lines that is not
// empty (a kept empty line of code included), except the first when
// `first_follows` (it continues the line the output ends with).
inline void append_indented_lines(std::string& out, std::string_view text, std::size_t indent, bool first_follows) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    const bool empty = text[pos] == '\n' || text[pos] == kKeptLineMark;
    if (!empty && (pos != 0 || !first_follows)) append_spaces(out, indent);
    out.append(text.substr(pos, end - pos));
    pos = end;
  }
}

// The strong-emphasis marker: `strong_em_symbol` twice ("**"); in djot
// "*" (two would be strong emphasis twice).
inline void append_strong_marker(std::string& out, const ConversionOptions& options) {
  if (is_djot(options)) {
    out += '*';
    return;
  }
  append_utf8(out, options.strong_em_symbol);
  append_utf8(out, options.strong_em_symbol);
}

// `text` between two strong markers.
inline void append_strong(std::string& out, const ConversionOptions& options, std::string_view text) {
  append_strong_marker(out, options);
  out += text;
  append_strong_marker(out, options);
}

// Djot's emphasis ("_") around `text`, where its markers pair: within one
// paragraph (no blank line in the text), and no backslash that the text ends
// with escapes the closing one; not where the text holds emphasis of its own
// (an unescaped "_": the reader would pair the outer marker with it, and
// italic in italic reads as italic alone). False, writing nothing, where
// they do not.
inline bool append_djot_emphasis(std::string& out, std::string_view text) {
  if (text.empty() || end_of(text).is_lone_backslash() || text.find("\n\n") != std::string_view::npos) return false;
  for (std::size_t at = text.find('_'); at != std::string_view::npos; at = text.find('_', at + 1)) {
    if (!is_escaped_at(text, at)) return false;
  }
  out += '_';
  out += text;
  out += '_';
  return true;
}

// Markdown's '*' around `text`, where the two pair with each other
// (markdown_emphasis_fits). False, writing nothing, where they do not.
bool append_markdown_emphasis(std::string& out, std::string_view text);

// A caption's emphasis in the output's format (the two above).
inline bool append_caption_emphasis(std::string& out, std::string_view text, bool djot) {
  return djot ? append_djot_emphasis(out, text) : append_markdown_emphasis(out, text);
}

// What sets `content` apart from the text it follows on a line of an item
// (a task item's box, a row's other cells): a space where it starts with
// text; where it starts with a block, a line break where the block
// interrupts a paragraph, else a blank line (a rule of '-' or an underline
// would make the text before a heading, an ordered list past 1 or an empty
// item would continue it; in djot no block interrupts a paragraph). The
// content must have been converted where it starts a line
// (BufferPlace::LineStart), so that a block marker of the page's text at
// its start is escaped already.
std::string_view separator_before_content(std::string_view content, bool djot);

// `content` (converted at BufferPlace::LineStart) for a place after text on
// a line, where separator_before_content gave a space: without the
// backslash that kept a block marker at its start from being read as one,
// which is not needed there.
std::string without_line_start_escape(std::string_view content, bool djot);

// A blank line after the output, an empty output included: nothing after
// "\n\n", "\n" after a single "\n", "\n\n" otherwise.
inline void end_with_blank_line(std::string& out) {
  if (end_of(out).is_blank_line()) return;
  out += end_of(out).is_line_break() ? "\n" : "\n\n";
}

// The output ends with a list item's marker alone: a block written now is the
// item's first content and follows the marker on its line.
inline bool at_item_start(const Walk& w, const ConversionContext& context) {
  return context.in_list_item && w.end().is_bare_list_marker();
}

// In an item of a tight list (no item of the list holds a paragraph
// element): a block that can interrupt a paragraph goes on the line after
// the text before it, since a blank line there would make a reader take the
// list as loose. Not in djot, where no block interrupts a paragraph: there
// a blank line always sets a block off from text.
inline bool in_tight_item(const Walk& w, const ConversionContext& context) {
  return context.in_list_item && !context.loose_list && !context.in_table_cell && !context.inline_mode &&
         w.options().output_format != OutputFormat::Djot;
}

// A blank line before a block ("\n\n" unless the output is empty or ends
// with a blank line), except as an item's first content.
inline void blank_line_before_block(const Walk& w, const ConversionContext& context) {
  if (!at_item_start(w, context)) blank_line_before(w.out());
}

// A cell_break in a table cell, unless the cell's text is white space alone
// or ends with a space, a "|" or a cell_break already; a line break at its
// end makes way for it (lists.cpp).
void break_in_cell(std::string& out, const ConversionOptions& options);

// The separator before a list (lists.cpp): "<br>" in a table cell after
// text; none at the start, right after an item's marker or for a list
// directly inside a list; a line break inside an item; else a blank line.
// In djot, where a list interrupts no paragraph, a blank line after
// anything but a marker.
void ensure_list_start_separator(const Walk& w, const ConversionContext& context);

// A child of a list or menu that is an inline element holding items of it
// (lists.cpp): writes each item as an item of the list, its content inside
// the markup of the elements around it, and their other content in that
// markup too, in `context` (the list's children's) at `depth`. False,
// writing nothing, for any other child.
bool convert_wrapped_items(const Walk& w, NodeHandle child, const ConversionContext& context, std::size_t depth);

// A block of the trimmed converted children (walked at the element's own
// depth) between blank lines: nothing when it is empty; in inline rendering
// the children in place. dl, details, form and fieldset.
void convert_framed_block(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth);

// The trimmed converted children (at depth + 1) after `marker`, followed by
// `after`; nothing when empty. In inline rendering the text alone.
void convert_text_line(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth,
                       std::string_view marker, std::string_view after);

// The trimmed converted children (at depth + 1, inside strong emphasis) in
// bold, then a blank line; nothing when empty. In inline rendering the text
// alone. summary and legend.
void convert_bold_line(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth);

}  // namespace tidewell::blocks
