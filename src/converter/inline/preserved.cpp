#include <string>
#include <vector>

#include "common/tags.hpp"
#include "converter/blocks/blocks.hpp"
#include "common/utf8.hpp"
#include "converter/inline/inline.hpp"
#include "converter/inline/serialize.hpp"
#include "converter/text/kept_lines.hpp"
#include "converter/text/processing.hpp"

namespace tidewell {
namespace {

// Appends an element's name, decoded lossily, with ASCII letters lowered.
void append_lower_name(const TlDom& dom, const TlNode::Tag& tag, std::string& out) {
  const std::size_t start = out.size();
  append_utf8_lossy(dom.bytes(tag.name), out);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
}

void append_start_tag(const TlDom& dom, const TlNode::Tag& tag, std::string& out) {
  out += '<';
  append_lower_name(dom, tag, out);
  AttributeIter attributes = attributes_iter(dom, tag);
  while (std::optional<AttributePair> attribute = attributes.next()) {
    out += ' ';
    out += attribute->name.view();
    if (attribute->value) {
      out += "=\"";
      append_attribute_value(attribute->value->view(), out);
      out += '"';
    }
  }
  out += '>';
}

// The lines of HTML written from `from` on that end in a backslash stay as
// they are: the final clean-up takes the backslash of a hard break off a
// line that ends a paragraph (see kept_lines.hpp).
void keep_backslash_lines(std::string& out, std::size_t from) {
  if (out.find("\\\n", from) == std::string::npos) return;
  std::string kept;
  kept.reserve(out.size() - from + 16);
  for (std::size_t i = from; i < out.size(); ++i) {
    kept += out[i];
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n') kept += kKeptLineMark;
  }
  out.replace(from, out.size() - from, kept);
}

}  // namespace

void write_element_html(NodeHandle node, const TlDom& dom, std::string& out) {
  // An explicit stack: a node to open, or an element to close.
  struct Step {
    NodeHandle node;
    bool close;
  };
  std::vector<Step> stack{{node, false}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const TlNode* n = dom.node(step.node);
    if (n == nullptr || n->is_comment()) continue;
    if (const TlNode::Raw* raw = n->as_raw()) {
      append_utf8_lossy(dom.bytes(raw->text), out);
      continue;
    }
    const TlNode::Tag& tag = *n->as_tag();
    if (step.close) {
      out += "</";
      append_lower_name(dom, tag, out);
      out += '>';
      continue;
    }
    append_start_tag(dom, tag, out);
    if (!is_void_tag(dom.bytes(tag.name))) stack.push_back({step.node, true});
    const auto children = tag.children.as_span();
    for (std::size_t i = children.size(); i > 0; --i) stack.push_back({children[i - 1], false});
  }
}

std::string serialize_preserved_element(NodeHandle node, const TlDom& dom) {
  std::string out;
  write_element_html(node, dom, out);
  return out;
}

void convert_preserved_element(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t) {
  if (!is_djot(w.options())) {
    // Starting a line of a block, a block-level element starts an HTML block
    // that goes on past it: what follows it on its line would be shown as
    // written. A blank line ends the block. (A cell's or a heading's line
    // holds no blocks.)
    const bool ends_block = !context.in_table_cell && !context.inline_mode && w.starts_line() &&
                            starts_html_block(w.tag(node).name);
    const std::size_t start = w.out().size();
    write_element_html(node, w.dom(), w.out());
    if (writes_backslash_breaks(w.options())) keep_backslash_lines(w.out(), start);
    if (ends_block) ensure_blank_line(w.out());
    return;
  }
  // Djot passes HTML on only as raw HTML: a block where blocks may stand
  // and the element is one (outside a paragraph) or holds a blank line,
  // which would end a paragraph; else inline, its blank lines folded.
  std::string html;
  write_element_html(node, w.dom(), html);
  std::optional<std::string> folded = fold_blank_lines(html);
  const bool holds_block = !context.inline_mode && !context.in_table_cell && !context.in_single_line;
  if (holds_block && (folded || (tag_has(w.tag(node).id, kBlock) && !context.in_paragraph))) {
    write_raw_html_block(w, context, html);
    return;
  }
  append_raw_html(w.out(), folded ? *folded : html, w.options());
}

}  // namespace tidewell
