// Tree construction: the insertion modes over the tokenizer's tokens.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "common/scan.hpp"
#include "html5/formatting_list.hpp"
#include "html5/open_elements.hpp"
#include "html5/parser.hpp"
#include "html5/tokenizer.hpp"

namespace tidewell::html5 {
namespace {

// The insertion modes; mode_ holds the one in force and by_mode dispatches on it. Text and
// InTableText are entered from another mode and return to original_mode_ when they end.
enum class Mode : std::uint8_t {
  Initial, BeforeHtml, BeforeHead, InHead, InHeadNoscript, AfterHead, InBody, Text, InTable,
  InTableText, InCaption, InColumnGroup, InTableBody, InRow, InCell, InTemplate, AfterBody,
  InFrameset, AfterFrameset, AfterAfterBody, AfterAfterFrameset,
};


// The bytes foreign_content inserts in place of a Null token; the HTML modes either drop a Null
// token or pass its data on unchanged.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

using ::tidewell::scan::is_ws;

// Counts the leading bytes for which scan::is_ws holds, e.g. "  \nab" gives 3, so callers can
// split a character token into a white-space head and a remainder.
std::size_t ws_prefix(std::string_view s) {
  std::size_t k = 0;
  while (k < s.size() && is_ws(s[k])) ++k;
  return k;
}

// True for the empty string too (prefix 0 equals size 0), so an empty token never clears
// frameset_ok_.
bool all_ws(std::string_view s) { return ws_prefix(s) == s.size(); }

// Case-insensitive ASCII prefix test; the size check runs first, so a string shorter than the
// prefix fails and substr never runs past its end.
bool istarts(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Linear search; each set passed in is a small constexpr array, so a scan costs less than building
// a lookup structure.
template <std::size_t N>
bool tag_in(TagId t, const TagId (&set)[N]) {
  for (TagId x : set) {
    if (x == t) return true;
  }
  return false;
}

// A lower-case name as the tokenizer gives it, and the spelling the tree stores for it.
struct NamePair {
  std::string_view from, to;
};

// Element names that SVG spells in camel case; create_for maps a lower-case token name to the
// camel-case spelling, and foreign_key maps it back.
constexpr NamePair kSvgTagNames[] = {
    {"altglyph", "altGlyph"}, {"altglyphdef", "altGlyphDef"}, {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"}, {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"}, {"clippath", "clipPath"}, {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"}, {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"}, {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"}, {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"}, {"fedropshadow", "feDropShadow"}, {"feflood", "feFlood"},
    {"fefunca", "feFuncA"}, {"fefuncb", "feFuncB"}, {"fefuncg", "feFuncG"}, {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"}, {"feimage", "feImage"}, {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"}, {"femorphology", "feMorphology"}, {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"}, {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"}, {"fetile", "feTile"}, {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"}, {"glyphref", "glyphRef"}, {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"}, {"textpath", "textPath"},
};

// Attribute names adjusted the same way, only on elements created in the SVG namespace.
constexpr NamePair kSvgAttrNames[] = {
    {"attributename", "attributeName"}, {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"}, {"baseprofile", "baseProfile"}, {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"}, {"diffuseconstant", "diffuseConstant"}, {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"}, {"glyphref", "glyphRef"}, {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"}, {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"}, {"keypoints", "keyPoints"}, {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"}, {"lengthadjust", "lengthAdjust"}, {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"}, {"markerunits", "markerUnits"}, {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"}, {"maskunits", "maskUnits"}, {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"}, {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"}, {"patternunits", "patternUnits"}, {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"}, {"pointsatz", "pointsAtZ"}, {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"}, {"primitiveunits", "primitiveUnits"}, {"refx", "refX"},
    {"refy", "refY"}, {"repeatcount", "repeatCount"}, {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"}, {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"}, {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"}, {"startoffset", "startOffset"}, {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"}, {"surfacescale", "surfaceScale"}, {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"}, {"targetx", "targetX"}, {"targety", "targetY"},
    {"textlength", "textLength"}, {"viewbox", "viewBox"}, {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"}, {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
};

// Returns the table's spelling on an exact match and the name unchanged otherwise, e.g. "clippath"
// gives "clipPath" and "rect" stays "rect". The returned view points at a string literal, so it
// stays valid for the whole run.
template <std::size_t N>
std::string_view adjusted(std::string_view name, const NamePair (&table)[N]) {
  for (const NamePair& p : table) {
    if (p.from == name) return p.to;
  }
  return name;
}

// Public identifiers that force quirks mode when the doctype's public id starts with one of them;
// istarts ignores ASCII case, so these lower-case entries match upper-case ids too.
constexpr std::string_view kQuirkyPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//", "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//", "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//", "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//", "-//ietf//dtd html 2.0 strict//", "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//", "-//ietf//dtd html 3.0//", "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//", "-//ietf//dtd html 3//", "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//", "-//ietf//dtd html level 2//", "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//", "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//", "-//ietf//dtd html strict level 3//", "-//ietf//dtd html strict//",
    "-//ietf//dtd html//", "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//", "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//", "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//", "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//", "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//", "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19970916::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//", "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//", "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//", "-//w3c//dtd html 3.2 final//", "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//", "-//w3c//dtd html 4.0 frameset//", "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//", "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//", "-//w3o//dtd w3 html 3.0//", "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Checks in order: forced quirks, a missing name or a name other than "html" give Quirks; then
// three exact public ids, the prefix table and one system id. Only after all of those fail are the
// limited-quirks cases tried.
QuirksMode quirks_from_doctype(const Token& t) {
  if (t.force_quirks || !t.has_name || t.name != "html") return QuirksMode::Quirks;
  // Each id is read only when its has_ flag is set, so an absent id and an empty one stay
  // distinct; an empty public id matches no prefix.
  const std::string_view pub = t.ids.public_id;
  const std::string_view sys = t.ids.system_id;
  if (t.ids.has_public) {
    if (ascii_iequals(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
        ascii_iequals(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") || ascii_iequals(pub, "HTML")) {
      return QuirksMode::Quirks;
    }
    for (std::string_view prefix : kQuirkyPublicPrefixes) {
      if (istarts(pub, prefix)) return QuirksMode::Quirks;
    }
  }
  if (t.ids.has_system && ascii_iequals(sys, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
    return QuirksMode::Quirks;
  }
  // The HTML 4.01 frameset and transitional ids split on the system id: "-//W3C//DTD HTML 4.01
  // Transitional//EN" with no system id gives Quirks, the same id with a system id gives
  // LimitedQuirks.
  if (t.ids.has_public) {
    const bool html401 = istarts(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                         istarts(pub, "-//W3C//DTD HTML 4.01 Transitional//");
    if (!t.ids.has_system && html401) return QuirksMode::Quirks;
    if (istarts(pub, "-//W3C//DTD XHTML 1.0 Frameset//") || istarts(pub, "-//W3C//DTD XHTML 1.0 Transitional//")) {
      return QuirksMode::LimitedQuirks;
    }
    if (t.ids.has_system && html401) return QuirksMode::LimitedQuirks;
  }
  return QuirksMode::NoQuirks;
}

// Where a node goes: under parent, before the sibling `before`, or at the end when that is
// kNoNode.
struct Location {
  NodeId parent;
  NodeId before;
  bool fostered = false;  // foster parenting chose the place
};

// Runs the insertion modes over the tokenizer's tokens and builds into the document. Each mode
// handler returns true when the same token (possibly trimmed or renamed) must be handled again
// under the mode it just set.
class TreeBuilder {
 public:
  // Holds references to the document and the tokenizer; both must outlive the builder, which
  // parse_document and parse_fragment guarantee by keeping all three local.
  TreeBuilder(Document& doc, Tokenizer& tokenizer, const ParseOptions& options)
      : doc_(doc), tok_(tokenizer), scripting_(options.scripting) {
  }

  // Must come before start_fragment, which reads context_ to choose the first mode.
  void set_fragment_context(NodeId context) { context_ = context; }
  // A template context pushes InTemplate so that reset_insertion_mode, which skips the html
  // element at the bottom and falls back to the context, finds a template mode to restore.
  void start_fragment(NodeId html) {
    push(html);
    if (doc_.node(context_).ns == Ns::Html && doc_.node(context_).tag == TagId::Template) {
      template_modes_.push_back(Mode::InTemplate);
    }
    reset_insertion_mode();
  }

  // Pulls one token at a time until Eof. skip_newline_, set after pre, listing and textarea, drops
  // a line feed only when it is the first byte of the very next token; a token that was only that
  // line feed is skipped entirely.
  void run() {
    for (;;) {
      Token& t = tok_.next();
      if (skip_newline_) {
        skip_newline_ = false;
        if (t.type == TokenType::Characters && !t.data.empty() && t.data[0] == '\n') {
          t.data.remove_prefix(1);
          if (t.data.empty()) continue;
        }
      }
      // The handlers may shorten t.data, but never change its type, so the Eof test after dispatch
      // still holds.
      dispatch(t);
      if (t.type == TokenType::Eof) {
        while (!open_.empty()) pop();  // stopping closes every open element
        break;
      }
      // Updated after every token because the adjusted current node may have changed; the
      // tokenizer opens a CDATA section only while that node is foreign.
      tok_.set_cdata_allowed(!open_.empty() && doc_.node(adjusted_current()).ns != Ns::Html);
    }
  }

 private:
  // ---- node tests ----
  const Node& node(NodeId id) const { return doc_.node(id); }
  // Unlike is_html_in, this also requires an element, so the document node and a template's
  // content fragment, whose namespace and tag keep their defaults, never match.
  bool is_html(NodeId id, TagId tag) const {
    const Node& n = node(id);
    return n.ns == Ns::Html && n.tag == tag && n.kind == NodeKind::Element;
  }
  template <std::size_t N>
  bool is_html_in(NodeId id, const TagId (&set)[N]) const {
    const Node& n = node(id);
    return n.ns == Ns::Html && tag_in(n.tag, set);
  }
  // ---- element classes (by namespace and tag) ----
  static constexpr TagId kMathTextPoints[] = {TagId::Mi, TagId::Mo, TagId::Mn, TagId::Ms, TagId::Mtext};
  // The special category, per namespace: the listed HTML elements, MathML's text integration
  // points and annotation-xml, and three SVG elements. These set the bits that stop scope
  // searches.
  static bool special(Ns ns, TagId tag) {
    static constexpr TagId kSpecial[] = {
        TagId::Address, TagId::Applet, TagId::Area, TagId::Article, TagId::Aside, TagId::Base, TagId::Basefont,
        TagId::Bgsound, TagId::Blockquote, TagId::Body, TagId::Br, TagId::Button, TagId::Caption, TagId::Center,
        TagId::Col, TagId::Colgroup, TagId::Dd, TagId::Details, TagId::Dialog, TagId::Dir, TagId::Div, TagId::Dl,
        TagId::Dt, TagId::Embed, TagId::Fieldset, TagId::Figcaption, TagId::Figure, TagId::Footer, TagId::Form,
        TagId::Frame, TagId::Frameset, TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6,
        TagId::Head, TagId::Header, TagId::Hgroup, TagId::Hr, TagId::Html, TagId::Iframe, TagId::Img,
        TagId::Input, TagId::Keygen, TagId::Li, TagId::Link, TagId::Listing, TagId::Main, TagId::Marquee,
        TagId::Menu, TagId::Meta, TagId::Nav, TagId::Noembed, TagId::Noframes, TagId::Noscript, TagId::Object,
        TagId::Ol, TagId::P, TagId::Param, TagId::Plaintext, TagId::Pre, TagId::Script, TagId::Search,
        TagId::Section, TagId::Source, TagId::Style, TagId::Summary, TagId::Table, TagId::Tbody, TagId::Td,
        TagId::Template, TagId::Textarea, TagId::Tfoot, TagId::Th, TagId::Thead, TagId::Title, TagId::Tr,
        TagId::Track, TagId::Ul, TagId::Wbr, TagId::Xmp};
    switch (ns) {
      case Ns::Html: return tag_in(tag, kSpecial);
      case Ns::MathMl: return tag_in(tag, kMathTextPoints) || tag == TagId::AnnotationXml;
      case Ns::Svg: return tag == TagId::ForeignObject || tag == TagId::Desc || tag == TagId::Title;
    }
    return false;
  }
  // Whether an element of this namespace and tag stops a search in the given kind of scope. For
  // default, list-item and button scope a foreign element stops only when special; table scope
  // stops only at HTML html, table and template.
  static bool bounds(Ns ns, TagId tag, Scope scope) {
    switch (scope) {
      case kSpecialScope: return special(ns, tag);
      // The list-item search used by li, dd and dt start tags: any special element stops it except
      // address, div and p, so <li> inside a <div> inside an <li> still closes the outer item.
      case kListStopScope:
        return special(ns, tag) &&
               !(ns == Ns::Html && (tag == TagId::Address || tag == TagId::Div || tag == TagId::P));
      case kHtmlScope: return ns == Ns::Html;
      default: break;
    }
    if (ns != Ns::Html) return scope != kTableScope && special(ns, tag);  // the foreign special ones
    if (scope == kTableScope) return tag == TagId::Html || tag == TagId::Table || tag == TagId::Template;
    static constexpr TagId kDefault[] = {TagId::Applet, TagId::Caption, TagId::Html,     TagId::Table,   TagId::Td,
                                         TagId::Th,     TagId::Marquee, TagId::Object, TagId::Template};
    if (tag_in(tag, kDefault)) return true;
    if (scope == kListItemScope) return tag == TagId::Ol || tag == TagId::Ul;
    if (scope == kButtonScope) return tag == TagId::Button;
    return false;
  }
  // Bit s is set when the element bounds Scope s; the result is a uint8_t, so at most eight scopes
  // fit.
  static std::uint8_t scope_bits(Ns ns, TagId tag) {
    std::uint8_t mask = 0;
    for (int s = 0; s < kScopeCount; ++s) {
      if (bounds(ns, tag, static_cast<Scope>(s))) mask |= 1u << s;
    }
    return mask;
  }
  // The kinds of boundary an element is, one bit a Scope.
  std::uint8_t scope_mask(NodeId id) const {
    // Built once, on first call, for every HTML tag and indexed by TagId; foreign elements are
    // rarer and are computed per call.
    static const std::array<std::uint8_t, kTagIdCount> html = [] {
      std::array<std::uint8_t, kTagIdCount> masks{};
      for (std::size_t t = 0; t < kTagIdCount; ++t) masks[t] = scope_bits(Ns::Html, static_cast<TagId>(t));
      return masks;
    }();
    const Node& n = node(id);
    return n.ns == Ns::Html ? html[static_cast<std::size_t>(n.tag)] : scope_bits(n.ns, n.tag);
  }
  // Reads the kSpecialScope bit rather than calling special() again.
  bool is_special(NodeId id) const { return (scope_mask(id) >> kSpecialScope) & 1u; }
  bool is_math_text_point(NodeId id) const {
    return node(id).ns == Ns::MathMl && tag_in(node(id).tag, kMathTextPoints);
  }
  // SVG integration points follow from the tag alone; a MathML annotation-xml is one only if
  // create_for set the flag from its encoding attribute.
  bool is_html_integration_point(NodeId id) const {
    const Node& n = node(id);
    if (n.ns == Ns::Svg) return n.tag == TagId::ForeignObject || n.tag == TagId::Desc || n.tag == TagId::Title;
    return n.ns == Ns::MathMl && n.html_integration_point;
  }
  // Only HTML elements match. A known tag compares by id, an unknown one by name, so </foo>
  // matches an open <foo> whose tag is Unknown and nothing else.
  bool same_name(NodeId id, const Token& t) const {
    const Node& n = node(id);
    if (n.ns != Ns::Html) return false;
    return t.tag != TagId::Unknown ? n.tag == t.tag : (n.tag == TagId::Unknown && n.name == t.name);
  }

  // ---- stack of open elements ----
  NodeId current() const { return open_.top_node(); }
  // In a fragment, while only the html element is open, the context element counts as current; an
  // svg context thus sends the first tokens to foreign_content.
  NodeId adjusted_current() const {
    return (context_ != kNoNode && open_.size() == 1) ? context_ : open_.top_node();
  }
  bool on_stack(NodeId id) const { return open_.entry_of(id) != OpenElements::kNone; }
  // The html element, for documents and fragments alike.
  NodeId bottom_node() const { return open_.node_of(open_.bottom()); }
  // The second element of the stack (the body, when there is one).
  NodeId second_node() const {
    // kNoNode when fewer than two elements are open; callers still check that it is a body.
    return open_.size() < 2 ? kNoNode : open_.node_of(open_.above(open_.bottom()));
  }
  // The name a foreign element is found by: its tag name in lower case.
  static std::string_view foreign_key(const Node& n) {
    // Maps a camel-case SVG name back to its lower-case token spelling, e.g. "clipPath" to
    // "clippath", so end tags, which arrive lower-cased, find the element on the stack.
    if (n.ns == Ns::Svg) {
      for (const NamePair& p : kSvgTagNames) {
        if (p.to == n.name) return p.from;
      }
    }
    return n.name;
  }
  // Hands the stack the tag, lookup name, foreign flag and scope bits, so later scope checks need
  // not read the node.
  void push(NodeId id) {
    const Node& n = node(id);
    const bool foreign = n.ns != Ns::Html;
    open_.push(id, n.tag, foreign ? foreign_key(n) : n.name, foreign, scope_mask(id));
  }
  // Closing a tracked option is the moment its content is copied into the selectedcontent; the
  // empty check skips the lookup when no select has recorded any option.
  void pop() {
    const NodeId id = open_.pop();
    const Node& n = node(id);
    if (n.tag == TagId::Option && n.ns == Ns::Html && !option_select_.empty()) option_popped(id);
  }
  // Removes the element wherever it stands, not only from the top.
  void remove_from_stack(NodeId id) { open_.remove(id); }
  // Looks at the topmost open element with the tag and asks the stack whether it is in the given
  // scope.
  bool in_scope(TagId tag, Scope scope = kDefaultScope) const { return open_.in_scope(open_.top_of(tag), scope); }
  bool node_in_scope(NodeId id, Scope scope = kDefaultScope) const {
    return open_.in_scope(open_.entry_of(id), scope);
  }
  template <std::size_t N>
  bool any_in_scope(const TagId (&tags)[N], Scope scope = kDefaultScope) const {
    for (TagId t : tags) {
      if (in_scope(t, scope)) return true;
    }
    return false;
  }
  bool on_stack(TagId tag) const { return open_.top_of(tag) != OpenElements::kNone; }
  // Pops up to and including the first HTML element with the tag; with none open it empties the
  // stack, so every caller checks scope or presence first.
  void pop_until(TagId tag) {
    while (!open_.empty()) {
      const bool hit = is_html(current(), tag);
      pop();
      if (hit) break;
    }
  }
  template <std::size_t N>
  void pop_until_one_of(const TagId (&tags)[N]) {
    while (!open_.empty()) {
      const bool hit = is_html_in(current(), tags);
      pop();
      if (hit) break;
    }
  }
  // The same, up to a given node; used where the element is known by identity rather than by tag.
  void pop_until_node(NodeId id) {
    while (!open_.empty()) {
      const bool hit = current() == id;
      pop();
      if (hit) break;
    }
  }
  static constexpr TagId kImplied[] = {TagId::Dd, TagId::Dt, TagId::Li, TagId::Optgroup, TagId::Option,
                                     TagId::P, TagId::Rb, TagId::Rp, TagId::Rt, TagId::Rtc};
  // Pops while the current node is an HTML element from kImplied, stopping at `except`. With stack
  // p, li, p and except Li it pops the top p and stops at the li. Unknown means no exception.
  void generate_implied_end_tags(TagId except = TagId::Unknown) {
    while (!open_.empty()) {
      const Node& n = node(current());
      if (n.ns != Ns::Html || !tag_in(n.tag, kImplied) || (except != TagId::Unknown && n.tag == except)) break;
      pop();
    }
  }
  // Also closes table parts and captions; only the template end tag, which must reach its template
  // through them, uses it.
  void generate_all_implied_end_tags() {
    static constexpr TagId kThorough[] = {TagId::Caption, TagId::Colgroup, TagId::Dd, TagId::Dt, TagId::Li,
                                        TagId::Optgroup, TagId::Option, TagId::P, TagId::Rb, TagId::Rp,
                                        TagId::Rt, TagId::Rtc, TagId::Tbody, TagId::Td, TagId::Tfoot, TagId::Th,
                                        TagId::Thead, TagId::Tr};
    while (!open_.empty() && is_html_in(current(), kThorough)) pop();
  }
  // The caller has made sure a p is in button scope (or inserted one), so pop_until stops at it.
  void close_p() {
    generate_implied_end_tags(TagId::P);
    pop_until(TagId::P);
  }
  void close_p_in_button_scope() {
    if (in_scope(TagId::P, kButtonScope)) close_p();
  }

  // ---- active formatting elements ----
  static constexpr NodeId kMarker = FormattingList::kMarker;
  void push_marker() { afe_.push_marker(); }
  // True when both elements have the same count of attributes and each of a's name and namespace
  // pairs appears in b with the same value; names are distinct within an element, so this proves
  // the sets equal.
  bool same_attributes(NodeId a, NodeId b) const {
    const auto x = doc_.attributes(a);
    const auto y = doc_.attributes(b);
    if (x.size() != y.size()) return false;
    if (x.data() == y.data()) return true;  // a clone shares its records
    // Up to 16 attributes a nested scan is cheaper than building a hash table.
    if (y.size() <= 16) {
      for (const Attribute& ax : x) {
        bool found = false;
        for (const Attribute& ay : y) {
          if (ay.name == ax.name && ay.ns == ax.ns) {
            found = ay.value == ax.value;
            break;
          }
        }
        if (!found) return false;
      }
      return true;
    }
    // Long tags: y's names in a table, so the match stays linear. A name
    // and namespace stand once in an element.
    std::unordered_multimap<std::string_view, const Attribute*> by_name;
    by_name.reserve(y.size());
    for (const Attribute& ay : y) by_name.emplace(ay.name, &ay);
    for (const Attribute& ax : x) {
      bool found = false;
      // A name can appear under more than one namespace (an "href" and an xlink "href"), hence a
      // multimap and the namespace test.
      const auto [from, to] = by_name.equal_range(ax.name);
      for (auto it = from; it != to; ++it) {
        if (it->second->ns == ax.ns) {
          found = it->second->value == ax.value;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  // Tag, name and attributes in any order, hashed.
  std::uint64_t signature(NodeId id) const {
    // Per byte: xor, then multiply by a fixed odd constant.
    auto hash = [](std::string_view s, std::uint64_t h) {
      for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      return h;
    };
    const Node& n = node(id);
    // The seed mixes in the tag, so two elements with the same name but different ids differ.
    std::uint64_t sig = hash(n.name, 1469598103934665603ull ^ static_cast<std::uint64_t>(n.tag));
    for (const Attribute& a : doc_.attributes(id)) {
      // Namespace, name and value of one attribute chained into one hash.
      const std::uint64_t h = hash(a.value, hash(a.name, 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(a.ns)));
      // Summed, so the attributes' order does not change the signature. Equal elements always get
      // equal signatures, but unequal ones can collide, which is why push_formatting also passes
      // an exact comparison.
      sig += h ^ (h >> 29);
    }
    return sig;
  }
  void push_formatting(NodeId id) {
    // At most three equal entries after the last marker: the earliest goes.
    const Node& n = node(id);
    // The callback decides true equality for the list's limit on equal entries after the last
    // marker: same tag, namespace, name and attribute set.
    afe_.push(id, n.tag, signature(id), [&](NodeId e) {
      const Node& m = node(e);
      return m.tag == n.tag && m.ns == n.ns && m.name == n.name && same_attributes(e, id);
    });
  }
  // Negative when the node has no entry.
  std::ptrdiff_t afe_index(NodeId id) const { return afe_.index_of(id); }
  void remove_from_afe(NodeId id) {
    const std::ptrdiff_t k = afe_index(id);
    if (k >= 0) afe_.erase(static_cast<std::size_t>(k));
  }
  void clear_afe_to_marker() { afe_.clear_to_marker(); }
  // Reopens formatting elements that were closed but still listed. It walks back from the end to
  // just after the last marker or open entry, then clones each entry from there forward. With list
  // [marker, b, i], b open and i closed, only i is cloned.
  void reconstruct_formatting() {
    if (afe_.empty()) return;
    std::size_t k = afe_.size() - 1;
    // A last entry that is a marker or still open means nothing needs reopening.
    if (afe_[k] == kMarker || on_stack(afe_[k])) return;
    while (k > 0) {
      if (afe_[k - 1] == kMarker || on_stack(afe_[k - 1])) break;
      --k;
    }
    for (; k < afe_.size(); ++k) {
      // Reopened inside an open "a" (the list held an "a" behind a marker
      // that a template's end left there): nested as no start tag nests it.
      if (is_html(afe_[k], TagId::A) && on_stack(TagId::A)) doc_.doubt_round_trip();
      const NodeId clone = doc_.clone_element(afe_[k]);
      // The clone goes where the current node would take a child, which in a table may be a
      // foster-parented place.
      insert_at(appropriate_place(), clone);
      push(clone);
      // The entry now names the clone, which is open, so a later reconstruction stops at it.
      afe_.replace(k, clone);
    }
  }

  // ---- insertion ----
  static constexpr TagId kTableish[] = {TagId::Table, TagId::Tbody, TagId::Tfoot, TagId::Thead, TagId::Tr};
  // With no target, the place is under the current node. Only while foster_parenting_ is set and
  // the target is a table, tbody, tfoot, thead or tr does the place move out of the table.
  Location appropriate_place(NodeId target = kNoNode) {
    if (target == kNoNode) target = current();
    Location loc{target, kNoNode};
    if (foster_parenting_ && is_html_in(target, kTableish)) {
      const OpenElements::Entry table = open_.top_of(TagId::Table);
      const OpenElements::Entry tmpl = open_.top_of(TagId::Template);
      // A template nearer the top of the stack than the table takes the node into its contents.
      if (tmpl != OpenElements::kNone && (table == OpenElements::kNone || open_.higher(tmpl, table))) {
        return {doc_.template_contents(open_.node_of(tmpl)), kNoNode, true};
      }
      if (table == OpenElements::kNone) {
        // With no table open the node is appended to the html element.
        loc = {bottom_node(), kNoNode, true};
      } else {
        const NodeId table_node = open_.node_of(table);
        // The usual case: directly before the table, in the table's parent.
        if (node(table_node).parent != kNoNode) return {node(table_node).parent, table_node, true};
        // A table that has no parent is detached; the element below it on the stack takes the node
        // instead.
        loc = {open_.node_of(open_.below(table)), kNoNode, true};
      }
    }
    // A template's children live in its content fragment, whose id follows the template's.
    if (is_html(loc.parent, TagId::Template)) loc = {doc_.template_contents(loc.parent), kNoNode, loc.fostered};
    return loc;
  }
  // A node foster-parented out of a table stands where its start tag, read
  // again, may not put it: a block into a paragraph that its start tag
  // closes, an "a" into an "a", ... (Text foster-parented is not doubted:
  // written before the table, it is read back into the same place.)
  void insert_at(const Location& loc, NodeId child) {
    if (loc.fostered) doc_.doubt_round_trip();
    doc_.insert(loc.parent, child, loc.before);
  }

  // HTML elements take the token's name and attributes as they are; the document copies whatever
  // does not point into the input.
  NodeId create_for(const Token& t, Ns ns) {
    if (ns == Ns::Html) return doc_.create_element(Ns::Html, t.tag, t.name, t.attrs);
    // Foreign: adjusted names.
    attrs_buf_.assign(t.attrs.begin(), t.attrs.end());
    bool integration_point = false;
    for (Attribute& a : attrs_buf_) {
      if (ns == Ns::Svg) a.name = adjusted(a.name, kSvgAttrNames);
      else if (a.name == "definitionurl") a.name = "definitionURL";
      adjust_foreign_attribute(a);
    }
    const std::string_view name = ns == Ns::Svg ? adjusted(t.name, kSvgTagNames) : t.name;
    // The tokenizer already looked the lower-case name up.
    const TagId tag = t.tag;
    // An annotation-xml becomes an HTML integration point when its encoding is "text/html" or
    // "application/xhtml+xml", in any ASCII case; the flag is stored on the node.
    if (ns == Ns::MathMl && tag == TagId::AnnotationXml) {
      if (const Attribute* enc = t.find_attr("encoding")) {
        integration_point =
            ascii_iequals(enc->value, "text/html") || ascii_iequals(enc->value, "application/xhtml+xml");
      }
    }
    return doc_.create_element(ns, tag, name, attrs_buf_, integration_point);
  }
  // Splits a prefixed name into a namespace and local name: "xlink:href" becomes "href" in XLink,
  // "xml:lang" becomes "lang" in Xml, "xmlns:xlink" becomes "xlink" in Xmlns. An "xlink:" name
  // outside the list stays as it is.
  static void adjust_foreign_attribute(Attribute& a) {
    const std::string_view n = a.name;
    if (n.starts_with("xlink:")) {
      static constexpr std::string_view kLinks[] = {"actuate", "arcrole", "href", "role", "show", "title", "type"};
      for (std::string_view l : kLinks) {
        // n still holds the original name, so renaming a.name inside the loop does not affect
        // later comparisons; at most one entry can match.
        if (n.substr(6) == l) {
          a.name = n.substr(6);
          a.ns = AttrNs::XLink;
        }
      }
    } else if (n == "xml:lang" || n == "xml:space") {
      a.name = n.substr(4);
      a.ns = AttrNs::Xml;
    } else if (n == "xmlns") {
      a.ns = AttrNs::Xmlns;
    } else if (n == "xmlns:xlink") {
      a.name = n.substr(6);
      a.ns = AttrNs::Xmlns;
    }
  }
  // The place is computed before the push, so it is relative to the element that was current when
  // the tag arrived.
  NodeId insert_element(const Token& t, Ns ns = Ns::Html) {
    const Location loc = appropriate_place();
    const NodeId el = create_for(t, ns);
    insert_at(loc, el);
    push(el);
    // A selectedcontent has no tag id of its own and is recognised by name.
    if (ns == Ns::Html && (t.tag == TagId::Option || (t.tag == TagId::Unknown && t.name == "selectedcontent"))) {
      // A selectedcontent shows a copy of an option's content, made when
      // the option closes; its text holds the copy as content of its own,
      // which a parse of it reads before the copy replaces it, and an
      // option inside it the copy may remove.
      if (t.tag != TagId::Option) doc_.doubt_round_trip();
      note_select_part(el, t);
    }
    return el;
  }

  // A select's selectedcontent element shows a copy of the content of its
  // selected option (the last one written selected, else the first), taken
  // when that option's element is closed.
  struct SelectParts {
    // The first option opened in the select; chosen when no option carries "selected".
    NodeId first_option = kNoNode;
    // The last option so far with a "selected" attribute.
    NodeId selected = kNoNode;
    // The first selectedcontent met inside the select; later ones are not filled.
    NodeId selectedcontent = kNoNode;
  };
  // Records parts only while a select is open. option_select_ maps each option that could be
  // chosen to its select, so pop can ask whether the closing option matters.
  void note_select_part(NodeId el, const Token& t) {
    const OpenElements::Entry at = open_.top_of(TagId::Select);
    if (at == OpenElements::kNone) return;
    const NodeId select = open_.node_of(at);
    SelectParts& parts = selects_[select];
    if (t.tag != TagId::Option) {
      if (parts.selectedcontent == kNoNode) parts.selectedcontent = el;
      return;
    }
    if (parts.first_option == kNoNode) {
      parts.first_option = el;
      option_select_[el] = select;
    }
    if (t.find_attr("selected")) {
      parts.selected = el;
      option_select_[el] = select;
    }
  }
  // Copies the chosen option's content into the selectedcontent when that option closes. With
  // options A, B selected, C selected, each closes in turn and replaces the previous copy, so C's
  // content is what remains.
  void option_popped(NodeId option) {
    const auto it = option_select_.find(option);
    if (it == option_select_.end()) return;
    const SelectParts& parts = selects_[it->second];
    const NodeId chosen = parts.selected != kNoNode ? parts.selected : parts.first_option;
    const NodeId target = parts.selectedcontent;
    // Nothing is copied if this option is no longer the chosen one or the select has no
    // selectedcontent yet.
    if (chosen != option || target == kNoNode) return;
    // Walks up from the selectedcontent; if the option encloses it, copying would copy the copy
    // into itself.
    for (NodeId a = target; a != kNoNode; a = node(a).parent) {
      if (a == option) return;  // the copy would hold itself
    }
    while (node(target).first_child != kNoNode) doc_.detach(node(target).first_child);
    // Copy the option's subtree, children first-to-last, without recursion.
    std::vector<std::pair<NodeId, NodeId>> work{{option, target}};
    // A work list of source and copy pairs replaces recursion, so deep nesting cannot exhaust the
    // call stack; each element's children are copied in order before its own children are queued.
    while (!work.empty()) {
      const auto [from, to] = work.back();
      work.pop_back();
      for (NodeId c = node(from).first_child; c != kNoNode; c = node(c).next_sibling) {
        switch (node(c).kind) {
          case NodeKind::Text:
            // insert_text merges adjacent pieces into one text node under the copy.
            doc_.for_each_text_piece(c, [&](std::string_view piece) { doc_.insert_text(to, piece); });
            break;
          // A comment's data is stored in its name field.
          case NodeKind::Comment: doc_.insert(to, doc_.create_comment(node(c).name)); break;
          case NodeKind::Element: {
            const NodeId copy = doc_.clone_element(c);
            doc_.insert(to, copy);
            work.emplace_back(c, copy);
            break;
          }
          default: break;
        }
      }
    }
  }
  // Creates an element for a start tag that did not appear in the input, with no attributes and
  // the tag's canonical name.
  NodeId insert_html(TagId tag) {
    Token t;
    t.type = TokenType::StartTag;
    t.tag = tag;
    t.name = tag_info(tag).name;
    return insert_element(t);
  }
  // The document node takes no text, so a place computed at the root drops it.
  void insert_characters(std::string_view text) {
    const Location loc = appropriate_place();
    if (loc.parent == Document::root()) return;
    doc_.insert_text(loc.parent, text, loc.before);
  }
  // An explicit parent appends directly and bypasses foster parenting; used for comments at the
  // document level and after the body.
  void insert_comment(const Token& t, NodeId parent = kNoNode) {
    const NodeId c = doc_.create_comment(t.data);
    if (parent != kNoNode) doc_.insert(parent, c);
    else insert_at(appropriate_place(), c);
  }
  // After a frameset, white space is read by the rules of the body, which
  // reopen formatting elements (as siblings of the frameset) that their start
  // tags, read again there, do not open.
  void insert_frameset(const Token& t) {
    doc_.doubt_round_trip();
    insert_element(t);
    mode_ = Mode::InFrameset;
  }
  // Pushed and popped at once, so the element never receives children; insert_element still sees
  // it on the stack for select tracking.
  void insert_void(const Token& t) {
    insert_element(t);
    pop();
  }
  // The tokenizer switches before the next token is read, so the element's content arrives as text
  // until Text mode sees an end tag.
  void raw_text_element(const Token& t, Tokenizer::State state) {
    insert_element(t);
    tok_.set_state(state);
    original_mode_ = mode_;
    mode_ = Mode::Text;
  }
  // A set of the names already there: a scan of them per attribute would be
  // quadratic in a repeated long tag. The token's own names are distinct.
  void add_missing_attributes(NodeId el, const Token& t) {
    // Existing attributes win: after <html lang=en>, a later <html lang=fr dir=rtl> adds only dir.
    if (t.attrs.empty()) return;
    std::unordered_set<std::string_view> present;
    present.reserve(doc_.attributes(el).size());
    for (const Attribute& have : doc_.attributes(el)) present.insert(have.name);
    for (const Attribute& a : t.attrs) {
      if (!present.contains(a.name)) doc_.add_attribute(el, a);
    }
  }

  // ---- dispatch ----
  void dispatch(Token& t) {
    // Each round re-chooses between HTML and foreign rules, because a handler that returns true
    // may have popped foreign elements or changed the mode.
    for (;;) {
      bool again;
      if (use_html_rules(t)) again = by_mode(mode_, t);
      else again = foreign_content(t);
      if (!again) return;
    }
  }
  // HTML rules apply with no open element, at Eof, or when the adjusted current node is HTML. A
  // MathML text integration point takes characters and start tags other than mglyph and
  // malignmark; an HTML integration point takes characters and any start tag; annotation-xml also
  // takes svg. In <svg><desc>, <b> follows HTML rules but </b> does not.
  bool use_html_rules(const Token& t) const {
    if (open_.empty() || t.type == TokenType::Eof) return true;
    const NodeId acn = adjusted_current();
    const Node& n = node(acn);
    if (n.ns == Ns::Html) return true;
    const bool start = t.type == TokenType::StartTag;
    const bool chars = t.type == TokenType::Characters || t.type == TokenType::Null;
    if (is_math_text_point(acn)) {
      if (start && t.tag != TagId::Mglyph && t.tag != TagId::Malignmark) return true;
      if (chars) return true;
    }
    if (n.ns == Ns::MathMl && n.tag == TagId::AnnotationXml && start && t.tag == TagId::Svg) return true;
    if (is_html_integration_point(acn) && (start || chars)) return true;
    return false;
  }

  bool by_mode(Mode mode, Token& t) {
    switch (mode) {
      case Mode::Initial: return initial(t);
      case Mode::BeforeHtml: return before_html(t);
      case Mode::BeforeHead: return before_head(t);
      case Mode::InHead: return in_head(t);
      case Mode::InHeadNoscript: return in_head_noscript(t);
      case Mode::AfterHead: return after_head(t);
      case Mode::InBody: return in_body(t);
      case Mode::Text: return text(t);
      case Mode::InTable: return in_table(t);
      case Mode::InTableText: return in_table_text(t);
      case Mode::InCaption: return in_caption(t);
      case Mode::InColumnGroup: return in_column_group(t);
      case Mode::InTableBody: return in_table_body(t);
      case Mode::InRow: return in_row(t);
      case Mode::InCell: return in_cell(t);
      case Mode::InTemplate: return in_template(t);
      case Mode::AfterBody: return after_body(t);
      case Mode::InFrameset: return in_frameset(t);
      case Mode::AfterFrameset: return after_frameset(t);
      case Mode::AfterAfterBody: return after_after_body(t);
      case Mode::AfterAfterFrameset: return after_after_frameset(t);
    }
    return false;
  }

  static bool is_chars(const Token& t) { return t.type == TokenType::Characters || t.type == TokenType::Null; }
  // Drops leading white space from a character token; true when nothing is left.
  static bool skip_ws(Token& t) {
    // Only Characters tokens lose white space; a Null token passes through untouched and reports
    // something left.
    if (t.type != TokenType::Characters) return false;
    t.data.remove_prefix(ws_prefix(t.data));
    return t.data.empty();
  }
  // Inserts leading white space of a character token; true when nothing is left.
  bool insert_ws(Token& t) {
    // Puts the white-space head where the current mode would put text and leaves the rest in the
    // token for the caller to handle.
    if (t.type != TokenType::Characters) return false;
    const std::size_t k = ws_prefix(t.data);
    if (k > 0) insert_characters(t.data.substr(0, k));
    t.data.remove_prefix(k);
    return t.data.empty();
  }
  // Compares tag ids only, so an end tag with an unknown name never matches.
  bool end_is(const Token& t, TagId tag) const { return t.type == TokenType::EndTag && t.tag == tag; }
  bool start_is(const Token& t, TagId tag) const { return t.type == TokenType::StartTag && t.tag == tag; }

  // The mode of the topmost element that sets one; the bottom of the stack
  // (the context element, for a fragment) decides when none does.
  void reset_insertion_mode() {
    // Instead of walking the stack, finds the topmost entry of each deciding tag and keeps the
    // highest. The bottom entry is skipped here and decided below as the last node. With stack
    // html, body, table, tr, td, div the td is highest and gives InCell.
    static constexpr TagId kDeciding[] = {TagId::Td,       TagId::Th,    TagId::Tr,       TagId::Tbody,
                                          TagId::Thead,    TagId::Tfoot, TagId::Caption,  TagId::Colgroup,
                                          TagId::Table,    TagId::Template, TagId::Head,  TagId::Body,
                                          TagId::Frameset, TagId::Html};
    OpenElements::Entry best = OpenElements::kNone;
    for (TagId tag : kDeciding) {
      const OpenElements::Entry e = open_.top_of(tag);
      if (e == OpenElements::kNone || e == open_.bottom()) continue;
      if (best == OpenElements::kNone || open_.higher(e, best)) best = e;
    }
    if (best != OpenElements::kNone && mode_for(node(open_.node_of(best)), false)) return;
    // In a fragment the context element stands in for the bottom html element; an element that
    // decides nothing leaves InBody.
    const NodeId last = context_ != kNoNode ? context_ : bottom_node();
    if (!mode_for(node(last), true)) mode_ = Mode::InBody;
  }
  // Sets the mode an element decides; false when it decides none.
  bool mode_for(const Node& nd, bool last) {
    // Foreign elements never decide a mode.
    if (nd.ns != Ns::Html) return false;
    switch (nd.tag) {
      case TagId::Td:
      case TagId::Th:
        // A cell or head only decides when it is not the last node; as a fragment context they
        // fall through to InBody.
        if (last) return false;
        mode_ = Mode::InCell;
        return true;
      case TagId::Tr: mode_ = Mode::InRow; return true;
      case TagId::Tbody:
      case TagId::Thead:
      case TagId::Tfoot: mode_ = Mode::InTableBody; return true;
      case TagId::Caption: mode_ = Mode::InCaption; return true;
      case TagId::Colgroup: mode_ = Mode::InColumnGroup; return true;
      case TagId::Table: mode_ = Mode::InTable; return true;
      // A template restores the mode its content last chose.
      case TagId::Template: mode_ = template_modes_.empty() ? Mode::InBody : template_modes_.back(); return true;
      case TagId::Head:
        if (last) return false;
        mode_ = Mode::InHead;
        return true;
      case TagId::Body: mode_ = Mode::InBody; return true;
      case TagId::Frameset: mode_ = Mode::InFrameset; return true;
      // The html element decides by whether a head was ever inserted.
      case TagId::Html: mode_ = head_ == kNoNode ? Mode::BeforeHead : Mode::AfterHead; return true;
      default: return false;
    }
  }

  // ---- the insertion modes ----
  bool initial(Token& t) {
    // Leading white space is dropped here; what remains is handled below.
    if (skip_ws(t)) return false;
    if (t.type == TokenType::Comment) {
      insert_comment(t, Document::root());
      return false;
    }
    if (t.type == TokenType::Doctype) {
      DoctypeInfo ids = t.ids;
      // A doctype with no name gets an empty name; create_doctype receives the public and system
      // ids as parsed.
      const NodeId d = doc_.create_doctype(t.has_name ? t.name : std::string_view(), ids);
      doc_.insert(Document::root(), d);
      doc_.set_quirks_mode(quirks_from_doctype(t));
      mode_ = Mode::BeforeHtml;
      return false;
    }
    // Anything other than a doctype, comment or white space means there was no doctype: quirks
    // mode, and the token is handled again before the html element.
    doc_.set_quirks_mode(QuirksMode::Quirks);
    mode_ = Mode::BeforeHtml;
    return true;
  }

  bool before_html(Token& t) {
    if (t.type == TokenType::Doctype) return false;
    if (t.type == TokenType::Comment) {
      insert_comment(t, Document::root());
      return false;
    }
    if (skip_ws(t)) return false;
    // An explicit html start tag keeps its attributes on the element.
    if (start_is(t, TagId::Html)) {
      const NodeId html = create_for(t, Ns::Html);
      doc_.insert(Document::root(), html);
      push(html);
      mode_ = Mode::BeforeHead;
      return false;
    }
    // End tags other than head, body, html and br are ignored before the html element exists.
    if (t.type == TokenType::EndTag && t.tag != TagId::Head && t.tag != TagId::Body && t.tag != TagId::Html &&
        t.tag != TagId::Br) {
      return false;
    }
    // An implied html element without attributes; the token is then handled again in BeforeHead.
    const NodeId html = doc_.create_element(Ns::Html, TagId::Html, "html", {});
    doc_.insert(Document::root(), html);
    push(html);
    mode_ = Mode::BeforeHead;
    return true;
  }

  bool before_head(Token& t) {
    if (skip_ws(t)) return false;
    if (t.type == TokenType::Comment) {
      insert_comment(t);
      return false;
    }
    if (t.type == TokenType::Doctype) return false;
    // An html start tag here merges its attributes onto the open html element.
    if (start_is(t, TagId::Html)) return in_body(t);
    if (start_is(t, TagId::Head)) {
      // head_ is kept for after_head, which pushes it back, and for mode_for, which picks the mode
      // after it.
      head_ = insert_element(t);
      mode_ = Mode::InHead;
      return false;
    }
    if (t.type == TokenType::EndTag && t.tag != TagId::Head && t.tag != TagId::Body && t.tag != TagId::Html &&
        t.tag != TagId::Br) {
      return false;
    }
    // An implied head; the token is handled again inside it.
    head_ = insert_html(TagId::Head);
    mode_ = Mode::InHead;
    return true;
  }

  bool in_head(Token& t) {
    // White space goes into the head; the rest of the token continues below.
    if (insert_ws(t)) return false;
    switch (t.type) {
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag:
        switch (t.tag) {
          case TagId::Html: return in_body(t);
          case TagId::Base:
          case TagId::Basefont:
          case TagId::Bgsound:
          case TagId::Link:
          case TagId::Meta: insert_void(t); return false;
          // A title's content is read as RCDATA, where character references are decoded but tags
          // are not recognised.
          case TagId::Title: raw_text_element(t, Tokenizer::State::Rcdata); return false;
          case TagId::Noscript:
            // With scripting on, noscript's content is raw text; off, it is parsed as markup under
            // InHeadNoscript's rules.
            if (scripting_) {
              raw_text_element(t, Tokenizer::State::Rawtext);
            } else {
              insert_element(t);
              mode_ = Mode::InHeadNoscript;
            }
            return false;
          case TagId::Noframes:
          case TagId::Style: raw_text_element(t, Tokenizer::State::Rawtext); return false;
          case TagId::Script: raw_text_element(t, Tokenizer::State::ScriptData); return false;
          case TagId::Template:
            insert_element(t);
            // The marker keeps formatting elements opened before the template from being
            // reconstructed inside it.
            push_marker();
            frameset_ok_ = false;
            mode_ = Mode::InTemplate;
            // One entry per open template; InTemplate may replace it once the first content tag is
            // seen.
            template_modes_.push_back(Mode::InTemplate);
            return false;
          // A second head start tag is ignored.
          case TagId::Head: return false;
          default: break;
        }
        break;
      case TokenType::EndTag:
        switch (t.tag) {
          case TagId::Head:
            // The head is the current node here, so a plain pop closes it.
            pop();
            mode_ = Mode::AfterHead;
            return false;
          // These act like any other token: the head closes and the token is handled again.
          case TagId::Body:
          case TagId::Html:
          case TagId::Br: break;
          case TagId::Template:
            // Without an open template the end tag is ignored.
            if (!on_stack(TagId::Template)) return false;
            generate_all_implied_end_tags();
            pop_until(TagId::Template);
            clear_afe_to_marker();
            template_modes_.pop_back();
            reset_insertion_mode();
            return false;
          default: return false;
        }
        break;
      default: break;
    }
    // Anything else closes the head, and the token is handled again in AfterHead.
    pop();
    mode_ = Mode::AfterHead;
    return true;
  }

  bool in_head_noscript(Token& t) {
    if (t.type == TokenType::Doctype) return false;
    if (start_is(t, TagId::Html)) return in_body(t);
    if (end_is(t, TagId::Noscript)) {
      pop();
      mode_ = Mode::InHead;
      return false;
    }
    // White space stays in the noscript; the first other character goes on to the default case
    // below, which closes the noscript.
    if (t.type == TokenType::Characters) {
      const std::size_t k = ws_prefix(t.data);
      if (k > 0) insert_characters(t.data.substr(0, k));
      t.data.remove_prefix(k);
      if (t.data.empty()) return false;
    }
    if (t.type == TokenType::Comment) return in_head(t);
    if (t.type == TokenType::StartTag) {
      static constexpr TagId kHeadish[] = {TagId::Basefont, TagId::Bgsound, TagId::Link, TagId::Meta, TagId::Noframes,
                                         TagId::Style};
      if (tag_in(t.tag, kHeadish)) return in_head(t);
      // A head or a nested noscript start tag is ignored.
      if (t.tag == TagId::Head || t.tag == TagId::Noscript) return false;
    }
    // Any end tag but br is ignored; br and all else close the noscript and are handled again in
    // InHead.
    if (t.type == TokenType::EndTag && t.tag != TagId::Br) return false;
    pop();
    mode_ = Mode::InHead;
    return true;
  }

  bool after_head(Token& t) {
    if (insert_ws(t)) return false;
    switch (t.type) {
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag: {
        static constexpr TagId kHeadTags[] = {TagId::Base, TagId::Basefont, TagId::Bgsound, TagId::Link,
                                            TagId::Meta, TagId::Noframes, TagId::Script, TagId::Style,
                                            TagId::Template, TagId::Title};
        if (t.tag == TagId::Html) return in_body(t);
        // An explicit body turns off frameset_ok_, so a later frameset start tag no longer
        // replaces it.
        if (t.tag == TagId::Body) {
          insert_element(t);
          frameset_ok_ = false;
          mode_ = Mode::InBody;
          return false;
        }
        if (t.tag == TagId::Frameset) {
          insert_frameset(t);
          return false;
        }
        // Head elements after </head> still go into the head: it is pushed back for one token,
        // then removed wherever it stands, since a title or script pushed above it stays open in
        // Text mode.
        if (tag_in(t.tag, kHeadTags)) {
          push(head_);
          const bool again = in_head(t);
          remove_from_stack(head_);
          return again;
        }
        if (t.tag == TagId::Head) return false;
        break;
      }
      case TokenType::EndTag:
        if (t.tag == TagId::Template) return in_head(t);
        if (t.tag != TagId::Body && t.tag != TagId::Html && t.tag != TagId::Br) return false;
        break;
      default: break;
    }
    // An implied body; the token is handled again inside it.
    insert_html(TagId::Body);
    mode_ = Mode::InBody;
    return true;
  }

  bool in_body(Token& t) {
    switch (t.type) {
      // Null tokens are dropped in body.
      case TokenType::Null: return false;
      case TokenType::Characters:
        // Closed formatting elements are reopened first so that the text lands inside them.
        reconstruct_formatting();
        insert_characters(t.data);
        if (frameset_ok_ && !all_ws(t.data)) frameset_ok_ = false;
        return false;
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::Eof:
        // With templates still open, Eof goes to in_template, which closes them one at a time;
        // otherwise parsing simply stops.
        if (!template_modes_.empty()) return in_template(t);
        return false;
      case TokenType::StartTag: return in_body_start(t);
      case TokenType::EndTag: return in_body_end(t);
    }
    return false;
  }

  bool in_body_start(Token& t) {
    static constexpr TagId kClosesP[] = {TagId::Address, TagId::Article, TagId::Aside, TagId::Blockquote, TagId::Center,
                                       TagId::Details, TagId::Dialog, TagId::Dir, TagId::Div, TagId::Dl,
                                       TagId::Fieldset, TagId::Figcaption, TagId::Figure, TagId::Footer,
                                       TagId::Header, TagId::Hgroup, TagId::Main, TagId::Menu, TagId::Nav, TagId::Ol,
                                       TagId::P, TagId::Search, TagId::Section, TagId::Summary, TagId::Ul};
    static constexpr TagId kHeadings[] = {TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6};
    static constexpr TagId kFormatting[] = {TagId::B, TagId::Big, TagId::Code, TagId::Em, TagId::Font, TagId::I,
                                          TagId::S, TagId::Small, TagId::Strike, TagId::Strong, TagId::Tt, TagId::U};
    switch (t.tag) {
      case TagId::Html:
        // Inside a template an html start tag is ignored; otherwise its new attributes join the
        // html element.
        if (on_stack(TagId::Template)) return false;
        add_missing_attributes(bottom_node(), t);
        return false;
      case TagId::Base:
      case TagId::Basefont:
      case TagId::Bgsound:
      case TagId::Link:
      case TagId::Meta:
      case TagId::Noframes:
      case TagId::Script:
      case TagId::Style:
      case TagId::Template:
      // Head elements met in the body follow head rules but go where the current node would take a
      // child.
      case TagId::Title: return in_head(t);
      case TagId::Body:
        // Merges attributes into the body only when the second open element is a body and no
        // template is open.
        if (open_.size() < 2 || !is_html(second_node(), TagId::Body) || on_stack(TagId::Template)) return false;
        frameset_ok_ = false;
        add_missing_attributes(second_node(), t);
        return false;
      case TagId::Frameset:
        // A frameset replaces the body only while frameset_ok_ holds: the body leaves the document
        // and everything above the html element is popped.
        if (open_.size() < 2 || !is_html(second_node(), TagId::Body) || !frameset_ok_) return false;
        doc_.detach(second_node());
        while (open_.size() > 1) pop();
        insert_frameset(t);
        return false;
      case TagId::H1:
      case TagId::H2:
      case TagId::H3:
      case TagId::H4:
      case TagId::H5:
      case TagId::H6:
        close_p_in_button_scope();
        // A heading directly inside a heading closes it: <h1>a<h2>b gives two sibling headings.
        if (is_html_in(current(), kHeadings)) pop();
        insert_element(t);
        return false;
      case TagId::Pre:
      case TagId::Listing:
        close_p_in_button_scope();
        insert_element(t);
        // A line feed directly after the start tag is dropped by run.
        skip_newline_ = true;
        frameset_ok_ = false;
        return false;
      case TagId::Form:
        // While a form element is recorded and no template is open, a nested form start tag is
        // ignored.
        if (form_ != kNoNode && !on_stack(TagId::Template)) return false;
        close_p_in_button_scope();
        {
          const NodeId f = insert_element(t);
          // A form inside a template is not recorded, so it never blocks another form.
          if (!on_stack(TagId::Template)) form_ = f;
        }
        return false;
      case TagId::Li:
      case TagId::Dd:
      case TagId::Dt: {
        frameset_ok_ = false;
        // The topmost open item of the kind closes, unless a special element
        // other than address, div and p stands above it.
        OpenElements::Entry item = open_.top_of(t.tag == TagId::Li ? TagId::Li : TagId::Dd);
        // For dd and dt the higher of the two open items is chosen, so <dd> closes an open <dt>
        // and the reverse.
        if (t.tag != TagId::Li) {
          const OpenElements::Entry dt = open_.top_of(TagId::Dt);
          if (item == OpenElements::kNone || (dt != OpenElements::kNone && open_.higher(dt, item))) item = dt;
        }
        if (open_.in_scope(item, kListStopScope)) {
          // The found item's own tag, which for <dt> may be a dd.
          const TagId which = node(open_.node_of(item)).tag;
          generate_implied_end_tags(which);
          pop_until(which);
        }
        close_p_in_button_scope();
        insert_element(t);
        return false;
      }
      case TagId::Plaintext:
        close_p_in_button_scope();
        insert_element(t);
        // The tokenizer is switched after the element is open, so the rest of the input becomes
        // its text.
        tok_.set_state(Tokenizer::State::Plaintext);
        return false;
      case TagId::Button:
        // A button inside an open button closes the outer one first.
        if (in_scope(TagId::Button)) {
          generate_implied_end_tags();
          pop_until(TagId::Button);
        }
        reconstruct_formatting();
        insert_element(t);
        frameset_ok_ = false;
        return false;
      case TagId::A: {
        // The loop runs only when an "a" entry follows the last marker; k starts at 0 otherwise,
        // so the loop body never executes.
        for (std::size_t k = afe_.has_after_marker(TagId::A) ? afe_.size() : 0; k-- > 0;) {
          const NodeId e = afe_[k];
          if (e == kMarker) break;
          if (is_html(e, TagId::A)) {
            // An open "a" is closed as if </a> had come; if the adoption agency left it in either
            // list, it is then removed from both.
            adoption_agency(t);
            remove_from_afe(e);
            remove_from_stack(e);
            break;
          }
        }
        reconstruct_formatting();
        // An "a" inside an "a" (left open by the adoption agency, or behind
        // a marker that an element closed without its end tag left in the
        // list): read again, the inner start tag closes the outer element.
        if (on_stack(TagId::A)) doc_.doubt_round_trip();
        push_formatting(insert_element(t));
        return false;
      }
      case TagId::Nobr:
        reconstruct_formatting();
        // A nobr still in scope is closed by the adoption agency and formatting reopened before
        // the new one.
        if (in_scope(TagId::Nobr)) {
          adoption_agency(t);
          reconstruct_formatting();
        }
        push_formatting(insert_element(t));
        return false;
      case TagId::Applet:
      case TagId::Marquee:
      case TagId::Object:
        reconstruct_formatting();
        insert_element(t);
        // A marker so that formatting elements opened outside are not reopened inside these
        // elements.
        push_marker();
        frameset_ok_ = false;
        return false;
      case TagId::Table:
        // In quirks mode an open p stays open and the table goes inside it.
        if (doc_.quirks_mode() != QuirksMode::Quirks) close_p_in_button_scope();
        insert_element(t);
        frameset_ok_ = false;
        mode_ = Mode::InTable;
        return false;
      case TagId::Area:
      case TagId::Br:
      case TagId::Embed:
      case TagId::Img:
      case TagId::Keygen:
      case TagId::Wbr:
        reconstruct_formatting();
        insert_void(t);
        frameset_ok_ = false;
        return false;
      case TagId::Input: {
        // In a select fragment the input is ignored; an open select is closed before the input is
        // inserted.
        if (context_ != kNoNode && is_html(context_, TagId::Select)) return false;
        if (in_scope(TagId::Select)) pop_until(TagId::Select);
        reconstruct_formatting();
        insert_void(t);
        const Attribute* type = t.find_attr("type");
        // A hidden input, in any case of "hidden", leaves frameset_ok_ as it was.
        if (type == nullptr || !ascii_iequals(type->value, "hidden")) frameset_ok_ = false;
        return false;
      }
      case TagId::Param:
      case TagId::Source:
      case TagId::Track: insert_void(t); return false;
      case TagId::Hr:
        close_p_in_button_scope();
        // Inside a select, implied end tags close an open option or optgroup before the rule.
        if (in_scope(TagId::Select)) generate_implied_end_tags();
        insert_void(t);
        frameset_ok_ = false;
        return false;
      case TagId::Image:
        // An image start tag is renamed to img and handled again, landing in the void-element
        // case.
        t.tag = TagId::Img;
        t.name = "img";
        return true;
      // A textarea is read as RCDATA like a title, and also drops a leading line feed and clears
      // frameset_ok_.
      case TagId::Textarea:
        insert_element(t);
        skip_newline_ = true;
        tok_.set_state(Tokenizer::State::Rcdata);
        original_mode_ = mode_;
        frameset_ok_ = false;
        mode_ = Mode::Text;
        return false;
      case TagId::Xmp:
        close_p_in_button_scope();
        reconstruct_formatting();
        frameset_ok_ = false;
        raw_text_element(t, Tokenizer::State::Rawtext);
        return false;
      case TagId::Iframe:
        frameset_ok_ = false;
        raw_text_element(t, Tokenizer::State::Rawtext);
        return false;
      case TagId::Noembed: raw_text_element(t, Tokenizer::State::Rawtext); return false;
      case TagId::Noscript:
        if (scripting_) {
          raw_text_element(t, Tokenizer::State::Rawtext);
          return false;
        }
        break;
      case TagId::Select:
        if (context_ != kNoNode && is_html(context_, TagId::Select)) return false;
        // A select start tag inside a select closes the open one and inserts nothing.
        if (in_scope(TagId::Select)) {
          pop_until(TagId::Select);
          return false;
        }
        reconstruct_formatting();
        insert_element(t);
        frameset_ok_ = false;
        return false;
      case TagId::Option:
        // Inside a select, implied end tags except optgroup close an open option; outside, only an
        // option that is the current node closes.
        if (in_scope(TagId::Select)) {
          generate_implied_end_tags(TagId::Optgroup);
        } else if (is_html(current(), TagId::Option)) {
          pop();
        }
        reconstruct_formatting();
        insert_element(t);
        return false;
      case TagId::Optgroup:
        // Inside a select, an open option or optgroup closes before a new optgroup.
        if (in_scope(TagId::Select)) {
          generate_implied_end_tags();
        } else if (is_html(current(), TagId::Option)) {
          pop();
        }
        reconstruct_formatting();
        insert_element(t);
        return false;
      case TagId::Rb:
      case TagId::Rtc:
        // Ruby annotations close open rb, rt, rp and rtc elements while a ruby is in scope; rp and
        // rt keep an open rtc.
        if (in_scope(TagId::Ruby)) generate_implied_end_tags();
        insert_element(t);
        return false;
      case TagId::Rp:
      case TagId::Rt:
        if (in_scope(TagId::Ruby)) generate_implied_end_tags(TagId::Rtc);
        insert_element(t);
        return false;
      case TagId::Math:
      case TagId::Svg: {
        reconstruct_formatting();
        insert_element(t, t.tag == TagId::Math ? Ns::MathMl : Ns::Svg);
        // A self-closing svg or math element gets no children and is popped at once.
        if (t.self_closing) pop();
        return false;
      }
      case TagId::Caption:
      case TagId::Col:
      case TagId::Colgroup:
      case TagId::Frame:
      case TagId::Head:
      case TagId::Tbody:
      case TagId::Td:
      case TagId::Tfoot:
      case TagId::Th:
      case TagId::Thead:
      // Table parts, frames and head are ignored in body.
      case TagId::Tr: return false;
      default:
        if (tag_in(t.tag, kClosesP)) {
          close_p_in_button_scope();
          insert_element(t);
          return false;
        }
        if (tag_in(t.tag, kFormatting)) {
          reconstruct_formatting();
          push_formatting(insert_element(t));
          return false;
        }
        break;
    }
    // Any other start tag becomes an ordinary element, after formatting elements are reopened.
    reconstruct_formatting();
    insert_element(t);
    return false;
  }

  bool in_body_end(Token& t) {
    static constexpr TagId kBlockEnds[] = {TagId::Address, TagId::Article, TagId::Aside, TagId::Blockquote, TagId::Button,
                                         TagId::Center, TagId::Details, TagId::Dialog, TagId::Dir, TagId::Div, TagId::Dl,
                                         TagId::Fieldset, TagId::Figcaption, TagId::Figure, TagId::Footer,
                                         TagId::Header, TagId::Hgroup, TagId::Listing, TagId::Main, TagId::Menu,
                                         TagId::Nav, TagId::Ol, TagId::Pre, TagId::Search, TagId::Section,
                                         TagId::Select, TagId::Summary, TagId::Ul};
    static constexpr TagId kHeadings[] = {TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6};
    static constexpr TagId kFormattingEnds[] = {TagId::A, TagId::B, TagId::Big, TagId::Code, TagId::Em, TagId::Font,
                                              TagId::I, TagId::Nobr, TagId::S, TagId::Small, TagId::Strike,
                                              TagId::Strong, TagId::Tt, TagId::U};
    switch (t.tag) {
      case TagId::Template: return in_head(t);
      // </body> only changes the mode; the body and its open descendants stay open until Eof pops
      // them.
      case TagId::Body:
        if (!in_scope(TagId::Body)) return false;
        mode_ = Mode::AfterBody;
        return false;
      case TagId::Html:
        if (!in_scope(TagId::Body)) return false;
        // </html> changes the mode and is handled again in AfterBody.
        mode_ = Mode::AfterBody;
        return true;
      case TagId::Form:
        if (!on_stack(TagId::Template)) {
          const NodeId f = form_;
          form_ = kNoNode;
          // The form stays open (out of scope), or leaves the stack while
          // elements inside it stay open: either way a form opened later
          // stands inside it, where a form start tag read again is ignored.
          if (f != kNoNode && !node_in_scope(f)) doc_.doubt_round_trip();
          if (f == kNoNode || !node_in_scope(f)) return false;
          generate_implied_end_tags();
          // Elements left above the form are not closed by this end tag; they stay open after the
          // form leaves the stack.
          if (current() != f) doc_.doubt_round_trip();
          remove_from_stack(f);
        } else {
          // Inside a template, form elements are closed as ordinary elements by tag.
          if (!in_scope(TagId::Form)) return false;
          generate_implied_end_tags();
          pop_until(TagId::Form);
        }
        return false;
      case TagId::P:
        // A stray </p> with no p in button scope makes an empty p first, so </p> alone gives
        // <p></p>.
        if (!in_scope(TagId::P, kButtonScope)) insert_html(TagId::P);
        close_p();
        return false;
      case TagId::Li:
        if (!in_scope(TagId::Li, kListItemScope)) return false;
        generate_implied_end_tags(TagId::Li);
        pop_until(TagId::Li);
        return false;
      case TagId::Dd:
      case TagId::Dt:
        if (!in_scope(t.tag)) return false;
        generate_implied_end_tags(t.tag);
        pop_until(t.tag);
        return false;
      case TagId::H1:
      case TagId::H2:
      case TagId::H3:
      case TagId::H4:
      case TagId::H5:
      case TagId::H6:
        if (!any_in_scope(kHeadings)) return false;
        generate_implied_end_tags();
        pop_until_one_of(kHeadings);
        return false;
      case TagId::Applet:
      case TagId::Marquee:
      case TagId::Object:
        if (!in_scope(t.tag)) return false;
        generate_implied_end_tags();
        pop_until(t.tag);
        clear_afe_to_marker();
        return false;
      case TagId::Br: {
        // </br> acts as a <br> start tag without attributes.
        Token br;
        br.type = TokenType::StartTag;
        br.tag = TagId::Br;
        br.name = "br";
        reconstruct_formatting();
        insert_void(br);
        frameset_ok_ = false;
        return false;
      }
      default: break;
    }
    // These close the topmost element of the name once implied end tags are out of the way; they
    // are ignored when it is not in scope.
    if (tag_in(t.tag, kBlockEnds)) {
      if (!in_scope(t.tag)) return false;
      generate_implied_end_tags();
      pop_until(t.tag);
      return false;
    }
    // Formatting end tags go through the adoption agency, which may restructure the tree around
    // them.
    if (tag_in(t.tag, kFormattingEnds)) {
      adoption_agency(t);
      return false;
    }
    any_other_end_tag(t);
    return false;
  }

  // The topmost HTML element of the name closes, unless a special element
  // stands above it.
  void any_other_end_tag(const Token& t) {
    // An unknown tag is looked up on the stack by name.
    const OpenElements::Entry e = t.tag != TagId::Unknown ? open_.top_of(t.tag) : open_.top_named(t.name, false);
    if (!open_.in_scope(e, kSpecialScope)) return;
    generate_implied_end_tags(t.tag);
    pop_until_node(open_.node_of(e));
  }

  // Closes a formatting element that misnested block elements have cut. For <b>1<p>2</b>3 the p is
  // the furthest block and the body the common ancestor: the p moves to the body, a clone of b
  // takes the p's children and goes inside it, giving <b>1</b><p><b>2</b>3</p>.
  void adoption_agency(const Token& t) {
    const NodeId cur = current();
    // The simple case: the current node has the name and no formatting entry, so it is popped.
    if (same_name(cur, t) && !afe_.contains(cur)) {
      pop();
      return;
    }
    // At most eight rounds; each round handles the topmost formatting entry of the name after the
    // last marker.
    for (int outer = 0; outer < 8; ++outer) {
      if (!afe_.has_after_marker(t.tag)) {
        any_other_end_tag(t);
        return;
      }
      std::ptrdiff_t fe_index = -1;
      for (std::size_t k = afe_.size(); k-- > 0;) {
        if (afe_[k] == kMarker) break;
        if (same_name(afe_[k], t)) {
          fe_index = static_cast<std::ptrdiff_t>(k);
          break;
        }
      }
      if (fe_index < 0) {
        any_other_end_tag(t);
        return;
      }
      const NodeId fe = afe_[fe_index];
      // An entry whose element is already closed is dropped from the list and nothing else
      // changes.
      if (!on_stack(fe)) {
        afe_.erase(static_cast<std::size_t>(fe_index));
        return;
      }
      // An element that is open but out of scope is left as it is.
      if (!node_in_scope(fe)) return;
      const OpenElements::Entry fe_entry = open_.entry_of(fe);
      OpenElements::Entry fb_entry = OpenElements::kNone;
      // The furthest block is the first special element above the formatting element, searched
      // upward from it.
      for (OpenElements::Entry e = open_.above(fe_entry); e != OpenElements::kNone; e = open_.above(e)) {
        if (is_special(open_.node_of(e))) {
          fb_entry = e;
          break;
        }
      }
      // With no special element above it, the formatting element and everything above it close
      // normally.
      if (fb_entry == OpenElements::kNone) {
        pop_until_node(fe);
        remove_from_afe(fe);
        return;
      }
      const NodeId furthest = open_.node_of(fb_entry);
      const NodeId common = open_.node_of(open_.below(fe_entry));
      // Where in the list the new clone of the formatting element goes; the inner loop moves it.
      std::ptrdiff_t bookmark = fe_index;
      NodeId last = furthest;
      // The entry below the one just looked at, taken before that one may go.
      OpenElements::Entry next = open_.below(fb_entry);
      // Walks down from the furthest block toward the formatting element, cloning formatting
      // entries and dropping other elements from the stack.
      for (int inner = 1;; ++inner) {
        const OpenElements::Entry at = next;
        NodeId nd = open_.node_of(at);
        if (nd == fe) break;
        next = open_.below(at);
        std::ptrdiff_t nd_afe = afe_index(nd);
        // After the third step any further formatting entry met is dropped from the list; the
        // bookmark moves down when an entry before it goes.
        if (inner > 3 && nd_afe >= 0) {
          afe_.erase(static_cast<std::size_t>(nd_afe));
          if (nd_afe < bookmark) --bookmark;
          nd_afe = -1;
        }
        if (nd_afe < 0) {
          // An element without a formatting entry is closed by removing it from the stack, leaving
          // it in the tree.
          remove_from_stack(nd);
          continue;
        }
        const NodeId clone = doc_.clone_element(nd);
        // The clone replaces the element in both lists, so the original stays closed where it
        // stood.
        afe_.replace(static_cast<std::size_t>(nd_afe), clone);
        open_.replace(nd, clone);
        nd = clone;
        // The bookmark goes just after the entry cloned first, the one nearest the furthest block.
        if (last == furthest) bookmark = nd_afe + 1;
        // The chain built so far moves under the new clone.
        doc_.insert(nd, last);
        last = nd;
      }
      // Where the node now stands, its start tag read again would not put
      // it: into a table part (foster parenting moves it out), or a heading
      // into a heading (the second start tag closes the first).
      static constexpr TagId kHeadingTags[] = {TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6};
      if (is_html_in(common, kTableish) || (is_html_in(last, kHeadingTags) && is_html_in(common, kHeadingTags))) {
        doc_.doubt_round_trip();
      }
      // The chain goes under the common ancestor, or its foster-parented place when that ancestor
      // is a table part.
      insert_at(appropriate_place(common), last);
      const NodeId clone = doc_.clone_element(fe);
      // The formatting element's clone takes all the furthest block's children and becomes its
      // only child.
      doc_.reparent_children(furthest, clone);
      doc_.insert(furthest, clone);
      afe_.insert_like(static_cast<std::size_t>(bookmark), clone, fe);
      // Looked up again because inserting the clone may have shifted the old entry.
      const std::ptrdiff_t fe_now = afe_index(fe);
      afe_.erase(static_cast<std::size_t>(fe_now));
      remove_from_stack(fe);
      // The clone is open directly above the furthest block, so following content lands inside it.
      open_.insert_above(open_.entry_of(furthest), clone, node(clone).tag, node(clone).name, false,
                         scope_mask(clone));
    }
    // Eight rounds did not close the element: a clone of it stays open, and
    // what opens inside it (an "a" in an "a", a "nobr" in a "nobr") its
    // start tag read again would not nest.
    doc_.doubt_round_trip();
  }

  // Raw and RCDATA text goes in as it comes, Null tokens included. Any end tag the tokenizer
  // delivers here closes the element; Eof closes it too and is handled again under the restored
  // mode.
  bool text(Token& t) {
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::Null: insert_characters(t.data); return false;
      case TokenType::Eof:
        pop();
        mode_ = original_mode_;
        return true;
      case TokenType::EndTag:
        pop();
        mode_ = original_mode_;
        return false;
      default: return false;
    }
  }

  // Includes template, unlike the kTableish set used for foster parenting.
  bool current_is_tableish() const {
    static constexpr TagId kTableish[] = {TagId::Table, TagId::Tbody, TagId::Template, TagId::Tfoot, TagId::Thead, TagId::Tr};
    return is_html_in(current(), kTableish);
  }
  // Pops back to the table, a template or the html element before a table part is inserted.
  void clear_to_table_context() {
    static constexpr TagId kContext[] = {TagId::Table, TagId::Template, TagId::Html};
    while (!is_html_in(current(), kContext)) pop();
  }
  void clear_to_table_body_context() {
    static constexpr TagId kContext[] = {TagId::Tbody, TagId::Tfoot, TagId::Thead, TagId::Template, TagId::Html};
    while (!is_html_in(current(), kContext)) pop();
  }
  void clear_to_table_row_context() {
    static constexpr TagId kContext[] = {TagId::Tr, TagId::Template, TagId::Html};
    while (!is_html_in(current(), kContext)) pop();
  }

  bool in_table(Token& t) {
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::Null:
        // Text in a table is collected in InTableText until another token arrives, then placed all
        // at once.
        if (current_is_tableish()) {
          pending_text_.clear();
          pending_non_ws_ = false;
          original_mode_ = mode_;
          mode_ = Mode::InTableText;
          return true;
        }
        break;
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag:
        switch (t.tag) {
          case TagId::Caption:
            clear_to_table_context();
            // A marker so formatting elements from outside are not reopened in the caption.
            push_marker();
            insert_element(t);
            mode_ = Mode::InCaption;
            return false;
          case TagId::Colgroup:
            clear_to_table_context();
            insert_element(t);
            mode_ = Mode::InColumnGroup;
            return false;
          case TagId::Col:
            clear_to_table_context();
            // A col with no colgroup gets an implied one and is handled again inside it.
            insert_html(TagId::Colgroup);
            mode_ = Mode::InColumnGroup;
            return true;
          case TagId::Tbody:
          case TagId::Tfoot:
          case TagId::Thead:
            clear_to_table_context();
            insert_element(t);
            mode_ = Mode::InTableBody;
            return false;
          case TagId::Td:
          case TagId::Th:
          case TagId::Tr:
            clear_to_table_context();
            // A cell or row with no section gets an implied tbody and is handled again.
            insert_html(TagId::Tbody);
            mode_ = Mode::InTableBody;
            return true;
          case TagId::Table:
            // A table start tag inside a table closes the open table and is then handled again.
            if (!in_scope(TagId::Table, kTableScope)) return false;
            pop_until(TagId::Table);
            reset_insertion_mode();
            return true;
          case TagId::Style:
          case TagId::Script:
          case TagId::Template: return in_head(t);
          case TagId::Input: {
            const Attribute* type = t.find_attr("type");
            // Only a hidden input stays inside the table; any other input is foster-parented by
            // the default path.
            if (type == nullptr || !ascii_iequals(type->value, "hidden")) break;
            insert_void(t);
            return false;
          }
          case TagId::Form:
            if (on_stack(TagId::Template) || form_ != kNoNode) return false;
            // A form in a table is inserted and closed at once, so it stays empty, but it still
            // blocks later forms.
            form_ = insert_element(t);
            pop();
            return false;
          default: break;
        }
        break;
      case TokenType::EndTag:
        switch (t.tag) {
          case TagId::Table:
            if (!in_scope(TagId::Table, kTableScope)) return false;
            pop_until(TagId::Table);
            reset_insertion_mode();
            return false;
          case TagId::Body:
          case TagId::Caption:
          case TagId::Col:
          case TagId::Colgroup:
          case TagId::Html:
          case TagId::Tbody:
          case TagId::Td:
          case TagId::Tfoot:
          case TagId::Th:
          case TagId::Thead:
          case TagId::Tr: return false;
          case TagId::Template: return in_head(t);
          default: break;
        }
        break;
      case TokenType::Eof: return in_body(t);
    }
    // Everything else follows body rules with foster parenting on; the flag is cleared even when
    // the token is to be handled again.
    foster_parenting_ = true;
    const bool again = in_body(t);
    foster_parenting_ = false;
    return again;
  }

  bool in_table_text(Token& t) {
    // Null tokens are dropped in table text.
    if (t.type == TokenType::Null) return false;
    if (t.type == TokenType::Characters) {
      // Copied, because token views are valid only until the tokenizer's next call.
      pending_text_.append(t.data);
      if (!pending_non_ws_ && !all_ws(t.data)) pending_non_ws_ = true;
      return false;
    }
    // Text with any non-white-space is foster-parented whole, white space included: "<table> x
    // <tr>" puts " x " before the table. White space alone stays in the table.
    if (pending_non_ws_) {
      foster_parenting_ = true;
      reconstruct_formatting();
      insert_characters(pending_text_);
      frameset_ok_ = false;
      foster_parenting_ = false;
    } else if (!pending_text_.empty()) {
      insert_characters(pending_text_);
    }
    pending_text_.clear();
    mode_ = original_mode_;
    return true;
  }

  // Without a caption in table scope the token is ignored, and false tells the caller not to
  // handle it again.
  bool close_caption() {
    if (!in_scope(TagId::Caption, kTableScope)) return false;
    generate_implied_end_tags();
    pop_until(TagId::Caption);
    clear_afe_to_marker();
    mode_ = Mode::InTable;
    return true;
  }

  bool in_caption(Token& t) {
    static constexpr TagId kTableStarts[] = {TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Tbody, TagId::Td,
                                           TagId::Tfoot, TagId::Th, TagId::Thead, TagId::Tr};
    static constexpr TagId kIgnoredEnds[] = {TagId::Body, TagId::Col, TagId::Colgroup, TagId::Html, TagId::Tbody,
                                           TagId::Td, TagId::Tfoot, TagId::Th, TagId::Thead, TagId::Tr};
    if (end_is(t, TagId::Caption)) {
      close_caption();
      return false;
    }
    // A table-part start tag or </table> closes the caption and is then handled again in InTable.
    if ((t.type == TokenType::StartTag && tag_in(t.tag, kTableStarts)) || end_is(t, TagId::Table)) {
      return close_caption();
    }
    if (t.type == TokenType::EndTag && tag_in(t.tag, kIgnoredEnds)) return false;
    return in_body(t);
  }

  bool in_column_group(Token& t) {
    // White space stays in the column group.
    if (insert_ws(t)) return false;
    switch (t.type) {
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag:
        if (t.tag == TagId::Html) return in_body(t);
        if (t.tag == TagId::Col) {
          insert_void(t);
          return false;
        }
        if (t.tag == TagId::Template) return in_head(t);
        break;
      case TokenType::EndTag:
        if (t.tag == TagId::Colgroup) {
          if (!is_html(current(), TagId::Colgroup)) return false;
          pop();
          mode_ = Mode::InTable;
          return false;
        }
        if (t.tag == TagId::Col) return false;
        if (t.tag == TagId::Template) return in_head(t);
        break;
      case TokenType::Eof: return in_body(t);
      default: break;
    }
    // Anything else closes the column group and is handled again in InTable; if the current node
    // is not a colgroup (a template), it is ignored.
    if (!is_html(current(), TagId::Colgroup)) return false;
    pop();
    mode_ = Mode::InTable;
    return true;
  }

  bool in_table_body(Token& t) {
    static constexpr TagId kSections[] = {TagId::Tbody, TagId::Tfoot, TagId::Thead};
    if (t.type == TokenType::StartTag) {
      if (t.tag == TagId::Tr) {
        clear_to_table_body_context();
        insert_element(t);
        mode_ = Mode::InRow;
        return false;
      }
      // A cell without a row gets an implied tr and is handled again.
      if (t.tag == TagId::Th || t.tag == TagId::Td) {
        clear_to_table_body_context();
        insert_html(TagId::Tr);
        mode_ = Mode::InRow;
        return true;
      }
      static constexpr TagId kLeave[] = {TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Tbody, TagId::Tfoot, TagId::Thead};
      // Another section or caption closes the open section, then is handled again in InTable.
      if (tag_in(t.tag, kLeave)) {
        if (!any_in_scope(kSections, kTableScope)) return false;
        clear_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        return true;
      }
    } else if (t.type == TokenType::EndTag) {
      if (tag_in(t.tag, kSections)) {
        if (!in_scope(t.tag, kTableScope)) return false;
        clear_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        return false;
      }
      if (t.tag == TagId::Table) {
        if (!any_in_scope(kSections, kTableScope)) return false;
        clear_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        return true;
      }
      static constexpr TagId kIgnored[] = {TagId::Body, TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Html,
                                         TagId::Td, TagId::Th, TagId::Tr};
      if (tag_in(t.tag, kIgnored)) return false;
    }
    return in_table(t);
  }

  bool in_row(Token& t) {
    static constexpr TagId kSections[] = {TagId::Tbody, TagId::Tfoot, TagId::Thead};
    if (t.type == TokenType::StartTag) {
      if (t.tag == TagId::Th || t.tag == TagId::Td) {
        clear_to_table_row_context();
        insert_element(t);
        mode_ = Mode::InCell;
        // The marker keeps formatting elements from outside the cell out of it.
        push_marker();
        return false;
      }
      static constexpr TagId kLeave[] = {TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Tbody,
                                       TagId::Tfoot, TagId::Thead, TagId::Tr};
      // These close the open row and are handled again in InTableBody.
      if (tag_in(t.tag, kLeave)) {
        if (!in_scope(TagId::Tr, kTableScope)) return false;
        clear_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return true;
      }
    } else if (t.type == TokenType::EndTag) {
      if (t.tag == TagId::Tr) {
        if (!in_scope(TagId::Tr, kTableScope)) return false;
        clear_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return false;
      }
      if (t.tag == TagId::Table) {
        if (!in_scope(TagId::Tr, kTableScope)) return false;
        clear_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return true;
      }
      if (tag_in(t.tag, kSections)) {
        if (!in_scope(t.tag, kTableScope)) return false;
        // A section end tag closes the row only when both the section and a row are in table
        // scope.
        if (!in_scope(TagId::Tr, kTableScope)) return false;
        clear_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return true;
      }
      static constexpr TagId kIgnored[] = {TagId::Body, TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Html,
                                         TagId::Td, TagId::Th};
      if (tag_in(t.tag, kIgnored)) return false;
    }
    return in_table(t);
  }

  // Closes whichever cell is open and returns to the row.
  void close_cell() {
    generate_implied_end_tags();
    static constexpr TagId kCells[] = {TagId::Td, TagId::Th};
    pop_until_one_of(kCells);
    clear_afe_to_marker();
    mode_ = Mode::InRow;
  }

  bool in_cell(Token& t) {
    static constexpr TagId kCells[] = {TagId::Td, TagId::Th};
    if (t.type == TokenType::EndTag) {
      if (t.tag == TagId::Td || t.tag == TagId::Th) {
        if (!in_scope(t.tag, kTableScope)) return false;
        generate_implied_end_tags();
        pop_until(t.tag);
        clear_afe_to_marker();
        mode_ = Mode::InRow;
        return false;
      }
      static constexpr TagId kIgnored[] = {TagId::Body, TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Html};
      if (tag_in(t.tag, kIgnored)) return false;
      static constexpr TagId kClosing[] = {TagId::Table, TagId::Tbody, TagId::Tfoot, TagId::Thead, TagId::Tr};
      // A table, section or row end tag closes the cell only if its element is in table scope,
      // then is handled again.
      if (tag_in(t.tag, kClosing)) {
        if (!in_scope(t.tag, kTableScope)) return false;
        close_cell();
        return true;
      }
    } else if (t.type == TokenType::StartTag) {
      static constexpr TagId kLeave[] = {TagId::Caption, TagId::Col, TagId::Colgroup, TagId::Tbody, TagId::Td,
                                       TagId::Tfoot, TagId::Th, TagId::Thead, TagId::Tr};
      if (tag_in(t.tag, kLeave)) {
        // Table-part start tags inside a cell close it first.
        if (!any_in_scope(kCells, kTableScope)) return false;
        close_cell();
        return true;
      }
    }
    return in_body(t);
  }

  bool in_template(Token& t) {
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::Null:
      case TokenType::Comment:
      case TokenType::Doctype: return in_body(t);
      case TokenType::StartTag: {
        static constexpr TagId kHeadTags[] = {TagId::Base, TagId::Basefont, TagId::Bgsound, TagId::Link, TagId::Meta,
                                            TagId::Noframes, TagId::Script, TagId::Style, TagId::Template,
                                            TagId::Title};
        if (tag_in(t.tag, kHeadTags)) return in_head(t);
        // The first start tag in a template decides how its content is read: <template><tr> gives
        // InTableBody, <td> gives InRow, anything else InBody.
        Mode next = Mode::InBody;
        switch (t.tag) {
          case TagId::Caption:
          case TagId::Colgroup:
          case TagId::Tbody:
          case TagId::Tfoot:
          case TagId::Thead: next = Mode::InTable; break;
          case TagId::Col: next = Mode::InColumnGroup; break;
          case TagId::Tr: next = Mode::InTableBody; break;
          case TagId::Td:
          case TagId::Th: next = Mode::InRow; break;
          default: break;
        }
        // The chosen mode replaces the template's entry, so reset_insertion_mode returns to it
        // after a nested element closes.
        template_modes_.back() = next;
        mode_ = next;
        return true;
      }
      case TokenType::EndTag:
        if (t.tag == TagId::Template) return in_head(t);
        return false;
      case TokenType::Eof:
        // At Eof each open template closes and the token is handled again, until none remains;
        // then parsing stops.
        if (!on_stack(TagId::Template)) return false;
        pop_until(TagId::Template);
        clear_afe_to_marker();
        template_modes_.pop_back();
        reset_insertion_mode();
        return true;
    }
    return false;
  }

  bool after_body(Token& t) {
    // Leading white space follows body rules even after </body>.
    if (t.type == TokenType::Characters && ws_prefix(t.data) > 0) {
      const std::size_t k = ws_prefix(t.data);
      // A copy carries the white space; t keeps the rest for the cases below.
      Token ws = t;
      ws.data = t.data.substr(0, k);
      in_body(ws);
      t.data.remove_prefix(k);
      if (t.data.empty()) return false;
    }
    switch (t.type) {
      // Comments after </body> are appended to the html element.
      case TokenType::Comment: insert_comment(t, bottom_node()); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag:
        if (t.tag == TagId::Html) return in_body(t);
        break;
      case TokenType::EndTag:
        if (t.tag == TagId::Html) {
          // In a fragment </html> is ignored and the mode stays.
          if (context_ == kNoNode) mode_ = Mode::AfterAfterBody;
          return false;
        }
        break;
      case TokenType::Eof: return false;
      default: break;
    }
    // Any other token reopens body rules, so content after </body> still lands in the body.
    mode_ = Mode::InBody;
    return true;
  }

  // Frameset modes keep only the white space of character tokens.
  void insert_only_ws(const Token& t) {
    // Non-white-space runs are skipped: "a b\n" inserts " " and "\n", which insert_text merges
    // into one node.
    if (t.type != TokenType::Characters) return;
    std::string_view s = t.data;
    while (!s.empty()) {
      std::size_t k = ws_prefix(s);
      if (k > 0) insert_characters(s.substr(0, k));
      s.remove_prefix(k);
      std::size_t j = 0;
      while (j < s.size() && !is_ws(s[j])) ++j;
      s.remove_prefix(j);
    }
  }

  bool in_frameset(Token& t) {
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::Null: insert_only_ws(t); return false;
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag:
        if (t.tag == TagId::Html) return in_body(t);
        if (t.tag == TagId::Frameset) {
          insert_element(t);
          return false;
        }
        if (t.tag == TagId::Frame) {
          insert_void(t);
          return false;
        }
        if (t.tag == TagId::Noframes) return in_head(t);
        return false;
      case TokenType::EndTag:
        if (t.tag == TagId::Frameset) {
          // The html element at the bottom of a fragment's stack is never popped.
          if (open_.size() == 1 && is_html(current(), TagId::Html)) return false;
          pop();
          // Leaves InFrameset when the outermost frameset closes, except in a fragment.
          if (context_ == kNoNode && !is_html(current(), TagId::Frameset)) mode_ = Mode::AfterFrameset;
        }
        return false;
      case TokenType::Eof: return false;
    }
    return false;
  }

  bool after_frameset(Token& t) {
    switch (t.type) {
      case TokenType::Characters:
      case TokenType::Null: insert_only_ws(t); return false;
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::StartTag:
        if (t.tag == TagId::Html) return in_body(t);
        if (t.tag == TagId::Noframes) return in_head(t);
        return false;
      case TokenType::EndTag:
        // Only </html> is noticed after a frameset; other end tags are ignored.
        if (t.tag == TagId::Html) mode_ = Mode::AfterAfterFrameset;
        return false;
      default: return false;
    }
  }

  bool after_after_body(Token& t) {
    // Comments after </html> go to the document node itself.
    if (t.type == TokenType::Comment) {
      insert_comment(t, Document::root());
      return false;
    }
    // A doctype or html start tag is handled by body rules, which ignore the one and merge the
    // other's attributes.
    if (t.type == TokenType::Doctype || start_is(t, TagId::Html)) return in_body(t);
    if (t.type == TokenType::Characters && ws_prefix(t.data) > 0) {
      const std::size_t k = ws_prefix(t.data);
      Token ws = t;
      ws.data = t.data.substr(0, k);
      in_body(ws);
      t.data.remove_prefix(k);
      if (t.data.empty()) return false;
    }
    // Anything else returns to InBody and is handled again there.
    if (t.type == TokenType::Eof) return false;
    mode_ = Mode::InBody;
    return true;
  }

  bool after_after_frameset(Token& t) {
    switch (t.type) {
      case TokenType::Comment: insert_comment(t, Document::root()); return false;
      case TokenType::Doctype: return in_body(t);
      case TokenType::Characters: {
        // White space is processed as in body; everything else is ignored.
        std::string_view s = t.data;
        while (!s.empty()) {
          std::size_t k = ws_prefix(s);
          if (k > 0) {
            Token ws = t;
            ws.data = s.substr(0, k);
            in_body(ws);
          }
          s.remove_prefix(k);
          std::size_t j = 0;
          while (j < s.size() && !is_ws(s[j])) ++j;
          s.remove_prefix(j);
        }
        return false;
      }
      case TokenType::StartTag:
        if (t.tag == TagId::Html) return in_body(t);
        if (t.tag == TagId::Noframes) return in_head(t);
        return false;
      default: return false;
    }
  }

  bool foreign_content(Token& t) {
    switch (t.type) {
      case TokenType::Null: insert_characters(kReplacement); return false;
      case TokenType::Characters:
        insert_characters(t.data);
        if (frameset_ok_ && !all_ws(t.data)) frameset_ok_ = false;
        return false;
      case TokenType::Comment: insert_comment(t); return false;
      case TokenType::Doctype: return false;
      case TokenType::StartTag: {
        // These HTML start tags break out of foreign content; font does so only with a color, face
        // or size attribute.
        static constexpr TagId kBreakout[] = {
            TagId::B, TagId::Big, TagId::Blockquote, TagId::Body, TagId::Br, TagId::Center, TagId::Code, TagId::Dd, TagId::Div,
            TagId::Dl, TagId::Dt, TagId::Em, TagId::Embed, TagId::H1, TagId::H2, TagId::H3, TagId::H4, TagId::H5, TagId::H6,
            TagId::Head, TagId::Hr, TagId::I, TagId::Img, TagId::Li, TagId::Listing, TagId::Menu, TagId::Meta, TagId::Nobr,
            TagId::Ol, TagId::P, TagId::Pre, TagId::Ruby, TagId::S, TagId::Small, TagId::Span, TagId::Strong, TagId::Strike,
            TagId::Sub, TagId::Sup, TagId::Table, TagId::Tt, TagId::U, TagId::Ul, TagId::Var};
        const bool font_breaks = t.tag == TagId::Font && (t.find_attr("color") || t.find_attr("face") ||
                                                        t.find_attr("size"));
        if (tag_in(t.tag, kBreakout) || font_breaks) {
          // Foreign elements are popped until an HTML element or integration point is current,
          // then the token is handled under the current mode.
          pop_to_html_content();
          return by_mode(mode_, t);
        }
        // A new element takes the namespace of the adjusted current node: inside <svg>, <g>
        // becomes an svg g.
        const Ns ns = node(adjusted_current()).ns;
        insert_element(t, ns);
        if (t.self_closing) pop();
        return false;
      }
      case TokenType::EndTag: {
        // </br> and </p> also break out.
        if (t.tag == TagId::Br || t.tag == TagId::P) {
          pop_to_html_content();
          return by_mode(mode_, t);
        }
        // An svg script end tag simply closes the current svg script.
        if (t.name == "script" && node(current()).ns == Ns::Svg && node(current()).name == "script") {
          pop();
          return false;
        }
        // Foreign elements above the topmost HTML element may close; past
        // it the HTML rules take the token.
        if (open_.top() == open_.bottom()) return false;
        // Looks up foreign entries by their lower-case key, which is how end tag names arrive.
        const OpenElements::Entry match = open_.top_named(t.name, true);
        // The topmost HTML element; a match must stand above it.
        const OpenElements::Entry html = open_.top_bounding(kHtmlScope);
        if (match != OpenElements::kNone && (html == OpenElements::kNone || open_.higher(match, html))) {
          pop_until_node(open_.node_of(match));
          return false;
        }
        // With no foreign match above the topmost HTML element, the end tag goes to the HTML
        // rules.
        return by_mode(mode_, t);
      }
      case TokenType::Eof: return false;
    }
    return false;
  }

  // Stops at the first HTML element, MathML text integration point or HTML integration point.
  void pop_to_html_content() {
    while (!open_.empty()) {
      const NodeId n = current();
      if (is_math_text_point(n) || is_html_integration_point(n) || node(n).ns == Ns::Html) break;
      pop();
    }
  }

  Document& doc_;
  Tokenizer& tok_;
  // Decides noscript handling; it comes from the parse options and does not change during the run.
  bool scripting_;
  Mode mode_ = Mode::Initial;
  // The mode Text and InTableText return to when they end.
  Mode original_mode_ = Mode::Initial;
  OpenElements open_;
  FormattingList afe_;
  // One entry per open template; back() is the innermost.
  std::vector<Mode> template_modes_;
  // Kept after the head closes so after_head can push it back and mode_for can tell whether one
  // was made.
  NodeId head_ = kNoNode;
  // The open form outside templates; set while a form start tag should be ignored.
  NodeId form_ = kNoNode;
  // The fragment's context element, kNoNode for a whole document.
  NodeId context_ = kNoNode;
  // Cleared by anything that commits the page to a body, after which a frameset start tag is
  // ignored.
  bool frameset_ok_ = true;
  // Set only while in_table hands a token to body rules and while table text is placed.
  bool foster_parenting_ = false;
  bool skip_newline_ = false;
  // Table text collected until a non-character token arrives.
  std::string pending_text_;
  bool pending_non_ws_ = false;
  // Reused across foreign elements so renamed attributes need no allocation each time.
  std::vector<Attribute> attrs_buf_;
  // Keyed by select element; filled by note_select_part.
  std::unordered_map<NodeId, SelectParts> selects_;
  // Each option that could be chosen, mapped to its select.
  std::unordered_map<NodeId, NodeId> option_select_;
};

// Line breaks as the input stream sees them: CR LF and lone CR become LF.
Document make_document(std::string_view input) {
  // When normalisation gives a new string the document owns it; otherwise the document views the
  // caller's input, which must then outlive it.
  if (std::optional<std::string> normalised = scan::normalize_line_endings(input)) {
    Document doc;
    doc.own_input(std::move(*normalised));
    return doc;
  }
  return Document(input);
}

}  // namespace

// The tokenizer reads the document's input, so token views point into the same text the tree
// keeps; the tokenizer's doubt is merged in after the run.
Document parse_document(std::string_view input, const ParseOptions& options) {
  Document doc = make_document(input);
  Tokenizer tokenizer(doc.input());
  TreeBuilder builder(doc, tokenizer, options);
  builder.run();
  if (tokenizer.round_trip_doubtful()) doc.doubt_round_trip();
  return doc;
}

// The context element is created in the document but never inserted, so it has no parent. The
// tokenizer starts in the state that the context's own start tag would set, and CDATA is allowed
// for a foreign context.
Document parse_fragment(std::string_view input, Ns ns, std::string_view context, const ParseOptions& options) {
  Document doc = make_document(input);
  Tokenizer tokenizer(doc.input());
  const TagId tag = tag_id_ignore_case(context);
  const NodeId context_node = doc.create_element(ns, tag, context, {});
  if (ns == Ns::Html) {
    switch (tag) {
      case TagId::Title:
      case TagId::Textarea: tokenizer.set_state(Tokenizer::State::Rcdata); break;
      case TagId::Style:
      case TagId::Xmp:
      case TagId::Iframe:
      case TagId::Noembed:
      case TagId::Noframes: tokenizer.set_state(Tokenizer::State::Rawtext); break;
      case TagId::Script: tokenizer.set_state(Tokenizer::State::ScriptData); break;
      case TagId::Noscript:
        if (options.scripting) tokenizer.set_state(Tokenizer::State::Rawtext);
        break;
      case TagId::Plaintext: tokenizer.set_state(Tokenizer::State::Plaintext); break;
      default: break;
    }
  }
  // Foreign contexts allow CDATA from the first token; run updates this after each token.
  tokenizer.set_cdata_allowed(ns != Ns::Html);
  const NodeId html = doc.create_element(Ns::Html, TagId::Html, "html", {});
  doc.insert(Document::root(), html);
  TreeBuilder builder(doc, tokenizer, options);
  builder.set_fragment_context(context_node);
  // The html element is inserted at the root first, so the fragment's nodes go under it.
  builder.start_fragment(html);
  builder.run();
  if (tokenizer.round_trip_doubtful()) doc.doubt_round_trip();
  return doc;
}

}  // namespace tidewell::html5
