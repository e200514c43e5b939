// Writes an HTML5 document back as HTML text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/tags.hpp"
#include "html5/tree.hpp"

namespace tidewell::repair {

// Appends the children of the document node to `out`: the doctype as
// "<!DOCTYPE name>", comments, elements with every attribute value quoted
// and escaped, void elements without end tags, the text of raw-text
// elements (noscript among them: scripting is on) as it stands and every
// other text escaped. A template is written without its content.
void serialize_document(const html5::Document& doc, std::string& out);

// What a listener of serialize_document hears, each call right after the
// bytes it names are written, in the order of the text:
//   start_tag(id, lt)           "<name" from lt
//   attribute(name_at, value)   " name=\"value\"": the name from name_at,
//                               the (escaped) value from `value` up to the
//                               closing quote, the last byte written
//   start_tag_end(id, lt, void) ">", the start tag whole from lt; a void
//                               element has no content and no end tag
//   end_tag(id, lt)             "</name>" from lt
//   text(id, from, raw)         a text from `from`, written as it stands
//                               (raw) or escaped
//   comment(lt)                 "<!--data-->" from lt
//   doctype()                   "<!DOCTYPE name>"
template <class Listener>
void serialize_document(const html5::Document& doc, std::string& out, Listener& listener);

namespace detail {

void append_escaped(std::string& out, std::string_view s, bool attribute);
void append_attribute_name(std::string& out, const html5::Attribute& a);

inline bool is_serialized_void(const html5::Node& n) {
  return n.ns == html5::Ns::Html && tag_has(n.tag, kSerializedVoid);
}

// Parents whose text is written as it stands (scripting is on, so noscript
// counts).
inline bool is_raw_text_parent(const html5::Node& n) {
  return n.kind == html5::NodeKind::Element && n.ns == html5::Ns::Html &&
         (tag_has(n.tag, kRawText) || n.tag == TagId::Plaintext || n.tag == TagId::Noscript);
}

}  // namespace detail

// Walks the tree by its links (first child, next sibling, parent): no stack,
// however deep the tree.
template <class Listener>
void serialize_document(const html5::Document& doc, std::string& out, Listener& listener) {
  using html5::Document;
  using html5::kNoNode;
  using html5::Node;
  using html5::NodeId;
  using html5::NodeKind;
  const auto end_tag = [&](NodeId element) {
    const std::size_t lt = out.size();
    out += "</";
    out += doc.node(element).name;
    out += '>';
    listener.end_tag(element, lt);
  };
  NodeId id = doc.node(Document::root()).first_child;
  while (id != kNoNode) {
    const Node& n = doc.node(id);
    bool descend = false;
    const std::size_t at = out.size();
    switch (n.kind) {
      case NodeKind::Element: {
        out += '<';
        out += n.name;
        listener.start_tag(id, at);
        for (const html5::Attribute& a : doc.attributes(id)) {
          out += ' ';
          const std::size_t name_at = out.size();
          detail::append_attribute_name(out, a);
          out += "=\"";
          const std::size_t value_at = out.size();
          detail::append_escaped(out, a.value, true);
          out += '"';
          listener.attribute(name_at, value_at);
        }
        out += '>';
        const bool void_element = detail::is_serialized_void(n);
        listener.start_tag_end(id, at, void_element);
        if (void_element) break;
        // A template's content is not written.
        if (doc.template_contents(id) == kNoNode && n.first_child != kNoNode) descend = true;
        else end_tag(id);
        break;
      }
      case NodeKind::Text: {
        const bool raw = n.parent != kNoNode && detail::is_raw_text_parent(doc.node(n.parent));
        doc.for_each_text_piece(id, [&](std::string_view piece) {
          if (raw) out.append(piece);
          else detail::append_escaped(out, piece, false);
        });
        listener.text(id, at, raw);
        break;
      }
      case NodeKind::Comment:
        out += "<!--";
        out += n.name;
        out += "-->";
        listener.comment(at);
        break;
      case NodeKind::Doctype:
        out += "<!DOCTYPE ";
        out += n.name;
        out += '>';
        listener.doctype();
        break;
      case NodeKind::Document: break;
    }
    if (descend) {
      id = n.first_child;
      continue;
    }
    // On to the next sibling, closing the elements that end here.
    while (true) {
      const Node& node = doc.node(id);
      if (node.next_sibling != kNoNode) {
        id = node.next_sibling;
        break;
      }
      id = node.parent;
      if (id == Document::root() || id == kNoNode) {
        id = kNoNode;
        break;
      }
      end_tag(id);
    }
  }
}

}  // namespace tidewell::repair
