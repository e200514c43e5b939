// HTML repair: a round trip through a standards-conformant HTML5 parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "html_parser/dom.hpp"
#include "options/options.hpp"

namespace tidewell {

// Rewrites self-closing start tags of non-void elements ("<div/>") into a
// start and end tag pair, then parses the text as a whole HTML document and
// serialises it back: implied html/head/body present, every element closed,
// attribute values quoted and escaped. Every input parses.
std::string repair_html(std::string_view html);

// A repair with the parsed document of its text, when that is known without
// reading the text again.
struct RepairedDocument {
  std::string text;  // what repair_html gives
  // What the parser `backend` builds from run_preprocessing of `text`, which
  // is then `text` itself; built from the HTML5 tree as it was written, so
  // the text is read only once. Its input views `text`: re-point it when
  // the text moves. nullopt when the passes might change the text or the
  // parser read it otherwise than the tree stands (see direct_dom.hpp).
  std::optional<TlDom> dom;
};
RepairedDocument repair_html_to_dom(std::string_view html, ParserBackend backend);

// The self-closing rewrite alone (nullopt: nothing to rewrite). Comments and
// other "<!"/"<?" declarations are passed over unchanged.
std::optional<std::string> rewrite_self_closing_tags(std::string_view html);

}  // namespace tidewell
