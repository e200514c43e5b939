// The fast parser's document, built while the repair writes its HTML5 tree
// back as text.
#pragma once

#include <optional>
#include <string>

#include "html5/tree.hpp"
#include "html_parser/dom.hpp"
#include "options/options.hpp"

namespace tidewell::repair {

// Appends the document to `out` as serialize_document does and returns the
// document that the preprocessing passes and then the parser `backend` make
// of what it wrote, over `out` (re-point its input when `out` moves), when
// the passes leave the text as it stands and the parser reads it as the
// tree stands; nullopt when that is not certain (the caller then runs them).
std::optional<TlDom> serialize_document_with_dom(const html5::Document& doc, std::string& out, ParserBackend backend);

}  // namespace tidewell::repair
