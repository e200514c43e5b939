// Converted Markdown or djot cut into its paragraphs and the blocks between
// them. Inline markers pair only within one paragraph, and a block written
// with markers of its own (a heading, a list, a quotation, code, a table, a
// rule, raw HTML) holds none around it: an inline element whose content
// holds blocks writes its markers around each paragraph alone.
//
// The text is the converter's own: text that a reader would take for a
// block marker at a line start carries a backslash there, so an unescaped
// one was written by a block.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tidewell {

struct BlockPiece {
  std::size_t start = 0;
  std::size_t end = 0;     // the piece is text[start, end): whole lines, without their last line feed
  bool paragraph = false;  // a paragraph; else a block
};

// The pieces of `text` in order. Blank lines end a piece (not inside fenced
// code or an HTML block that a blank line does not end); a line that starts
// a block ends a paragraph before it, and an underline makes the paragraph
// above it a heading; a heading line or a rule is a piece of its own. What
// lies between two pieces is line feeds, blank lines and indentation.
// `first_line_text`: the first line is text whatever it starts with (it was
// converted where it did not start a line, and carries no backslash
// there). `indent`: the lines after the first are lines of a list item's
// content, indented by as many spaces (which are not part of a piece).
std::vector<BlockPiece> block_pieces(std::string_view text, bool djot, bool first_line_text = false,
                                     std::size_t indent = 0);

}  // namespace tidewell
