/*
 * Reads attribute values as text, finds where a node sits among its siblings, and writes a link as
 * Markdown or djot. A link is written inline as "[label](destination)", optionally with a title,
 * or, in reference style with a collector present, as "[label][n]" with the number the collector
 * assigns.
 */
#include <algorithm>
#include <string>

#include "converter/inline/links.hpp"
#include "converter/text/processing.hpp"

namespace tidewell {

std::optional<std::string> attribute_value_text(const TlDom& dom, const TlNode::Tag& tag, std::string_view name) {
  const auto bytes = attribute_map_get(dom, tag, name).value_bytes(dom);
  if (!bytes) return std::nullopt;
  return attribute_text(*bytes);
}

std::optional<SiblingPlace> sibling_place(const Walk& w, NodeHandle node) {
  const DomContext& dom_context = w.dom_context();
  // A node with no entry in the sibling index has no place.
  if (node >= dom_context.sibling_index.size() || !dom_context.sibling_index[node]) return std::nullopt;
  const std::optional<NodeHandle> parent = dom_context.parent_of(node);
  // A node without a parent is placed among the document roots.
  const std::span<const NodeHandle> siblings =
      parent ? dom_context.children_of(*parent, w.dom()) : std::span<const NodeHandle>(dom_context.roots);
  // The index is clamped to the sibling count, so callers comparing index + 1 against the size
  // stay in range.
  return SiblingPlace{siblings, std::min<std::size_t>(*dom_context.sibling_index[node], siblings.size())};
}

void append_link_markdown(std::string& out, std::string_view label, std::string_view destination,
                          const std::optional<std::string>& title, bool destination_as_title,
                          const ConversionOptions& options, ReferenceLinkCollector* references) {
  const bool djot = options.output_format == OutputFormat::Djot;
  out += '[';
  // (In djot "[^" would start a footnote reference.)
  if (djot) join_djot_seam(out, label);
  out += label;
  // Reference style applies only to a nonempty destination; an empty one is still written inline.
  if (!destination.empty() && references != nullptr && options.link_style == LinkStyle::Reference) {
    const std::uint64_t number = register_reference(*references, std::string(destination), title);
    out += "][";
    out += std::to_string(number);
    out += ']';
    return;
  }
  out += "](";
  escape_markdown_into(destination, EscapeMode::Url, options, out);
  // With destination_as_title and no title, the destination is repeated as the title: "[l](u
  // \"u\")".
  if (!title && !destination_as_title) {
    out += ')';
    return;
  }
  // Djot gives a link its title as an attribute.
  out += djot ? "){title=\"" : " \"";
  escape_markdown_into(title ? std::string_view(*title) : destination, EscapeMode::LinkTitle, options, out);
  out += djot ? "\"}" : "\")";
}

}  // namespace tidewell
