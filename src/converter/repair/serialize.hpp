// Writes an HTML5 document back as HTML text.
#pragma once

#include <string>

#include "html5/tree.hpp"

namespace tidewell::repair {

// Appends the children of the document node to `out`: the doctype as
// "<!DOCTYPE name>", comments, elements with every attribute value quoted
// and escaped, void elements without end tags, the text of raw-text
// elements (noscript among them: scripting is on) as it stands and every
// other text escaped. A template is written without its content.
//
// Returns whether the text reads back as itself through repair_html: the
// self-closing rewrite leaves it as it is (no "/>" ends a tag here: one
// stands only in quoted values and in raw text, which the rewrite passes
// over), and parsed and written again it comes out byte for byte the same.
// False where the parser doubted its tree (html5::Document::
// round_trip_doubtful) or where the writer wrote a plaintext element, a pre,
// textarea or listing whose text starts with a line feed, a doctype, or a
// foreign element named like a raw-text element that holds markup.
bool serialize_document(const html5::Document& doc, std::string& out);

}  // namespace tidewell::repair
