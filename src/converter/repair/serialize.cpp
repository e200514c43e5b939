#include "converter/repair/serialize.hpp"

#include "common/tags.hpp"
#include "html5/scan.hpp"

namespace tidewell::repair {

namespace detail {

void append_escaped(std::string& out, std::string_view s, bool attribute) {
  static constexpr char kText[] = {'&', '<', '>', '\xC2'};
  static constexpr char kAttribute[] = {'&', '<', '>', '\xC2', '"'};
  const char* p = s.data();
  const char* const end = p + s.size();
  while (true) {
    // '\xC2' starts U+00A0, written as "&nbsp;".
    const char* q = attribute ? html5::scan::find_any(p, end, kAttribute) : html5::scan::find_any(p, end, kText);
    out.append(p, q);
    if (q == end) return;
    switch (*q) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (q + 1 < end && q[1] == '\xA0') {
          out += "&nbsp;";
          ++q;
        } else {
          out.push_back(*q);
        }
        break;
    }
    p = q + 1;
  }
}

void append_attribute_name(std::string& out, const html5::Attribute& a) {
  using html5::AttrNs;
  switch (a.ns) {
    case AttrNs::XLink: out += "xlink:"; break;
    case AttrNs::Xml: out += "xml:"; break;
    case AttrNs::Xmlns:
      if (a.name != "xmlns") out += "xmlns:";
      break;
    case AttrNs::None: break;
  }
  out += a.name;
}

// An element whose text the parse reads otherwise than it is written:
// plaintext runs to the end of the input, taking its own end tag and those
// after it as text, and a line feed right after the start tag of pre,
// textarea or listing is dropped.
//
// A foreign element named like a raw-text element (an SVG script, style or
// title) writes its children as markup; the self-closing rewrite before the
// parse reads such content as raw text by the name alone, up to the first
// end tag of that name, and may find it inside the text of a later raw-text
// element and read that text as markup.
bool reads_back_otherwise(const html5::Document& doc, const html5::Node& n) {
  using html5::kNoNode;
  using html5::NodeId;
  using html5::NodeKind;
  if (n.ns != html5::Ns::Html) {
    if (!tag_has(n.tag, kRawText | kEscapableRawText) && n.tag != TagId::Noscript && n.tag != TagId::Plaintext) {
      return false;
    }
    for (NodeId c = n.first_child; c != kNoNode; c = doc.node(c).next_sibling) {
      if (doc.node(c).kind != NodeKind::Text) return true;
    }
    return false;
  }
  if (n.tag == TagId::Plaintext) return true;
  if (n.tag != TagId::Pre && n.tag != TagId::Textarea && n.tag != TagId::Listing) return false;
  if (n.first_child == kNoNode || doc.node(n.first_child).kind != NodeKind::Text) return false;
  bool leading_line_feed = false;
  bool first = true;
  doc.for_each_text_piece(n.first_child, [&](std::string_view piece) {
    if (first && !piece.empty()) {
      leading_line_feed = piece.front() == '\n';
      first = false;
    }
  });
  return leading_line_feed;
}

}  // namespace detail

bool serialize_document(const html5::Document& doc, std::string& out) {
  ReadBackCheck check(doc);
  serialize_document(doc, out, check);
  return check.reads_back();
}

}  // namespace tidewell::repair
