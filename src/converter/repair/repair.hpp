// HTML repair: a round trip through a standards-conformant HTML5 parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Rewrites self-closing start tags of non-void elements ("<div/>") into a
// start and end tag pair, then parses the text as a whole HTML document and
// serialises it back: implied html/head/body present, every element closed,
// attribute values quoted and escaped. Every input parses.
std::string repair_html(std::string_view html);

struct RepairedHtml {
  std::string text;
  // Repairing `text` again gives it byte for byte: the self-closing
  // rewrite finds nothing in it, and it parses into the tree it was written
  // from, which writes the same text. The parser and the writer note where
  // that may fail (html5::Document::round_trip_doubtful, and in the writer a
  // plaintext element, a leading line feed in pre, textarea or listing, a
  // doctype, a foreign element named like a raw-text one holding markup);
  // false there, whether or not it fails.
  bool reads_back = false;
};

// repair_html, telling whether its text is a fixpoint of the repair.
RepairedHtml repair_html_checked(std::string_view html);

// The self-closing rewrite alone (nullopt: nothing to rewrite). Comments and
// other "<!"/"<?" declarations are passed over unchanged.
std::optional<std::string> rewrite_self_closing_tags(std::string_view html);

}  // namespace tidewell
