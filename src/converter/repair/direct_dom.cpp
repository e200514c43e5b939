#include "converter/repair/direct_dom.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/raw_text.hpp"
#include "common/scan.hpp"
#include "converter/preprocess/preprocessing.hpp"
#include "converter/repair/serialize.hpp"
#include "html_parser/end_tag_scope.hpp"
#include "html_parser/identifier.hpp"
#include "html_parser/parser.hpp"

namespace tidewell::repair {

namespace {

using html5::NodeId;

// What each known start tag is to the parsers (end_tag_scope's start bits),
// by the id of its lower-cased name: the lookup OpenScopes::start_tag makes
// on the name in any case.
constexpr std::array<std::uint8_t, kTagIdCount> make_start_bits() {
  std::array<std::uint8_t, kTagIdCount> bits{};
  for (const end_tag_scope::Name& name : end_tag_scope::kNames) bits[static_cast<std::size_t>(name.id)] = name.start;
  return bits;
}
constexpr std::array<std::uint8_t, kTagIdCount> kStartBits = make_start_bits();

// Listens to serialize_document and builds, node by node, what the parser
// reads in the text written so far. Once something is written that the
// passes would change or the parser would read otherwise than the tree
// stands, it stops building: the text is still written whole.
class DomWriter {
 public:
  DomWriter(std::string& out, ParserBackend backend, std::size_t nodes) : out_(out), backend_(backend) {
    dom_.attribute_inline_capacity = backend == ParserBackend::AsmTl ? 4 : 8;
    // Texts merge and elements stay elements: no more nodes than the tree's,
    // but for what the parser reads in text written as it stands.
    dom_.nodes.reserve(nodes);
  }

  void start_tag(const html5::Node& n, std::size_t lt) {
    flush_text();
    if (!exact_) return;
    // Script and style hold text alone for the parsers; a name must be read
    // as one (a known one is).
    if (in_raw_text() || (n.tag == TagId::Unknown && !is_identifier(n.name))) {
      exact_ = false;
      return;
    }
    building_ = static_cast<NodeHandle>(dom_.nodes.size());
    TlNode::Tag& tag = *dom_.nodes.emplace_back(TlNode::Tag{}).as_tag();
    tag.name = span(lt + 1, n.name.size());
    dom_.begin_attributes(tag);
  }

  void attribute(std::size_t name_at, std::size_t value_at) {
    if (!exact_) return;
    const std::size_t name_end = value_at - 2;
    const std::size_t value_end = out_.size() - 1;
    const std::string_view name = std::string_view(out_).substr(name_at, name_end - name_at);
    if (!is_identifier(name) ||
        !passes_keep_attribute(name, std::string_view(out_).substr(value_at))) {
      exact_ = false;
      return;
    }
    dom_.input = out_;
    dom_.store_attribute(*dom_.nodes[building_].as_tag(), span(name_at, name.size()),
                         span(value_at, value_end - value_at));
  }

  void start_tag_end(const html5::Node& n, std::size_t lt, bool void_element) {
    if (!exact_) return;
    const std::uint8_t start = kStartBits[static_cast<std::size_t>(n.tag)];
    const std::uint8_t parser_void =
        end_tag_scope::kVoid | (backend_ == ParserBackend::AsmTl ? end_tag_scope::kVoidToAsmTl : 0);
    const bool raw = (start & (end_tag_scope::kRawTextScript | end_tag_scope::kRawTextStyle)) != 0;
    const bool in_svg = svg_depth_ > 0;
    if (((start & parser_void) != 0) != void_element || !list_items_.tag(n.tag, false) ||
        (raw && !passes_keep_raw_text_element(std::string_view(out_).substr(lt), in_svg))) {
      exact_ = false;
      return;
    }
    dom_.input = out_;
    dom_.seal_attributes(*dom_.nodes[building_].as_tag());
    add_child(building_);
    if (void_element) return;
    open_.push_back(Open{building_, static_cast<std::uint32_t>(out_.size()),
                         raw ? (in_svg ? Content::InSvg : Content::JsonLd) : Content::Nodes});
    if (n.tag == TagId::Svg) ++svg_depth_;
  }

  void end_tag(const html5::Node& n, std::size_t lt) {
    flush_text();
    if (!exact_) return;
    const Open open = open_.back();
    open_.pop_back();
    if (open.content != Content::Nodes && !raw_text(n, open, lt)) {
      exact_ = false;
      return;
    }
    if (n.tag == TagId::Svg) --svg_depth_;
    if (!list_items_.tag(n.tag, true)) exact_ = false;
  }

  void text(std::size_t from, bool raw) {
    if (!exact_ || in_raw_text()) return;  // script and style: at their end tag
    const std::size_t to = out_.size();
    if (to == from) return;
    // Text written as it stands that holds markup is read as markup.
    const bool markup = raw && std::memchr(out_.data() + from, '<', to - from) != nullptr;
    if (text_to_ == from) {
      text_to_ = to;
      text_markup_ = text_markup_ || markup;
      return;
    }
    flush_text();
    text_from_ = from;
    text_to_ = to;
    text_markup_ = markup;
  }

  void comment(std::size_t lt) {
    flush_text();
    if (!exact_) return;
    const std::size_t end = out_.size();
    // The data, with the "-->" that the passes read after it.
    const std::string_view closed = std::string_view(out_).substr(lt + 4, end - lt - 4);
    const std::string_view data = closed.substr(0, closed.size() - 3);
    // An empty comment and one whose data ends in "-" are rewritten by the
    // passes; copperfern-tl ends a comment by its own rule.
    if (in_raw_text() || data.empty() || data.back() == '-' ||
        (backend_ == ParserBackend::Copperfern && copperfern_tl::comment_end(out_, lt + 1) != end) ||
        (std::memchr(data.data(), '<', data.size()) != nullptr &&
         !passes_leave_verbatim(closed, VerbatimText::CommentData, svg_depth_ > 0))) {
      exact_ = false;
      return;
    }
    add_leaf(TlNode::Comment{span(lt, end - lt)});
  }

  void doctype() {
    flush_text();
    exact_ = false;  // the passes remove it
  }

  std::optional<TlDom> finish() {
    flush_text();
    // Spans and handles are 32-bit: a larger text fails every parse.
    if (!exact_ || !list_items_.finish() || out_.size() >= (std::size_t{1} << 32)) return std::nullopt;
    dom_.input = out_;
    dom_.pos = out_.size();
    return std::move(dom_);
  }

 private:
  // What the parser reads between an open element's tags: nodes, or the
  // raw text of a script or style (a JSON-LD script outside svg, which the
  // passes keep, or a script or style inside svg).
  enum class Content : std::uint8_t { Nodes, JsonLd, InSvg };
  struct Open {
    NodeHandle handle;
    std::uint32_t content_at;  // where the content starts in the text
    Content content;
  };

  static ByteSpan span(std::size_t start, std::size_t len) {
    return ByteSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(len)};
  }

  bool in_raw_text() const { return !open_.empty() && open_.back().content != Content::Nodes; }

  void add_child(NodeHandle h) {
    if (open_.empty()) dom_.top_level.push_back(h);
    else dom_.nodes[open_.back().handle].as_tag()->children.push_back(h);
  }
  template <typename Leaf>
  void add_leaf(Leaf leaf) {
    const auto h = static_cast<NodeHandle>(dom_.nodes.size());
    dom_.nodes.emplace_back(leaf);
    add_child(h);
  }

  // The text of a script or style from its content's start to its end tag
  // at `lt`: one text node, when the parser ends it at that end tag and the
  // passes leave it alone.
  bool raw_text(const html5::Node& n, const Open& open, std::size_t lt) {
    const std::string_view name = n.tag == TagId::Script ? "script" : "style";
    if (scan::find_end_tag(out_, open.content_at, name) != lt) return false;
    const std::string_view text = std::string_view(out_).substr(open.content_at, lt - open.content_at);
    if (text.empty()) return true;
    if (std::memchr(text.data(), '<', text.size()) != nullptr &&
        !passes_leave_verbatim(text, open.content == Content::JsonLd ? VerbatimText::JsonLdScript : VerbatimText::InSvg,
                               open.content == Content::InSvg)) {
      return false;
    }
    const auto h = static_cast<NodeHandle>(dom_.nodes.size());
    dom_.nodes.emplace_back(TlNode::Raw{span(open.content_at, text.size())});
    dom_.nodes[open.handle].as_tag()->children.push_back(h);
    return true;
  }

  // The text written since the last markup: one text node, or, where it
  // holds markup (noscript, iframe, xmp, ... are written as they stand),
  // what copperfern-tl reads in it.
  void flush_text() {
    if (text_from_ != scan::npos) write_text();
  }
  void write_text() {
    const std::size_t from = text_from_;
    const std::size_t to = text_to_;
    text_from_ = text_to_ = scan::npos;
    if (!exact_) return;
    if (!text_markup_) {
      add_leaf(TlNode::Raw{span(from, to - from)});
      return;
    }
    dom_.input = out_;
    if (backend_ != ParserBackend::Copperfern || open_.empty() ||
        !passes_leave_verbatim(std::string_view(out_).substr(from, to - from), VerbatimText::Markup, svg_depth_ > 0) ||
        !copperfern_tl::parse_fragment(dom_, from, to, open_.back().handle)) {
      exact_ = false;
    }
  }

  std::string& out_;
  ParserBackend backend_;
  TlDom dom_;
  bool exact_ = true;
  NodeHandle building_ = 0;  // the element whose start tag is being written
  std::vector<Open> open_;
  std::size_t svg_depth_ = 0;
  ListItemTags list_items_;
  // The text not yet made a node: [text_from_, text_to_).
  std::size_t text_from_ = scan::npos;
  std::size_t text_to_ = scan::npos;
  bool text_markup_ = false;
};

// Hands serialize_document's calls on to the writer with the nodes.
struct Listener {
  const html5::Document& doc;
  DomWriter& writer;
  void start_tag(NodeId id, std::size_t lt) { writer.start_tag(doc.node(id), lt); }
  void attribute(std::size_t name_at, std::size_t value_at) { writer.attribute(name_at, value_at); }
  void start_tag_end(NodeId id, std::size_t lt, bool void_element) {
    writer.start_tag_end(doc.node(id), lt, void_element);
  }
  void end_tag(NodeId id, std::size_t lt) { writer.end_tag(doc.node(id), lt); }
  void text(NodeId, std::size_t from, bool raw) { writer.text(from, raw); }
  void comment(std::size_t lt) { writer.comment(lt); }
  void doctype() { writer.doctype(); }
};

}  // namespace

std::optional<TlDom> serialize_document_with_dom(const html5::Document& doc, std::string& out, ParserBackend backend) {
  DomWriter writer(out, backend, doc.size());
  Listener listener{doc, writer};
  serialize_document(doc, out, listener);
  return writer.finish();
}

}  // namespace tidewell::repair
