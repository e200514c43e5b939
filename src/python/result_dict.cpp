/*
 * Turns a ConversionResult into nested Python dicts, lists, strs, ints and bools, from the
 * top-level result down through metadata, tables, warnings and document nodes. Builder walks the
 * result recursively. Each helper returns a new reference, or an empty Ref with a Python exception
 * set. Each failure is passed straight up, and the partly built objects are released as their Refs
 * go out of scope. The key strs are kept in `g_keys`, which every call shares. Text is decoded
 * strictly first and repaired only when the strict decode fails.
 */
#include "python/result_dict.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/utf8.hpp"
#include "python/py_ref.hpp"

namespace tidewell {
namespace {

using py::Ref;

// Every key of the result's objects (result_writer writes the same names).
enum class Key : std::uint8_t {
  // A key's numeric value is its index into kKeyNames, so the enum and the name table must list
  // the same keys in the same order. Count stays last and gives the table size.
  Content, Document, Metadata, Tables, Warnings,
  Nodes, SourceFormat,
  Title, Description, Keywords, Author, CanonicalUrl, BaseHref, Language, TextDirection, OpenGraph, TwitterCard,
  MetaTags,
  Headers, Links, Images, StructuredData,
  Level, Text, Id, Depth, HtmlOffset,
  Href, LinkType, Rel, Attributes,
  Src, Alt, Dimensions, ImageType,
  DataType, RawJson, SchemaType,
  Grid, Markdown, Rows, Cols, Cells, Row, Col, RowSpan, ColSpan, IsHeader,
  Message, Kind,
  NodeType, Parent, Children, Annotations,
  Ordered, ImageIndex, Term, Definition, Format, Entries, Label, HeadingLevel, HeadingText,
  Start, End, AnnotationType, Url,
  Count,
};

// Indexed by Key, so for example Key::Content (0) is "content" and Key::Kind is "kind".
constexpr const char* kKeyNames[] = {
    "content", "document", "metadata", "tables", "warnings",
    "nodes", "source_format",
    "title", "description", "keywords", "author", "canonical_url", "base_href", "language", "text_direction",
    "open_graph", "twitter_card", "meta_tags",
    "headers", "links", "images", "structured_data",
    "level", "text", "id", "depth", "html_offset",
    "href", "link_type", "rel", "attributes",
    "src", "alt", "dimensions", "image_type",
    "data_type", "raw_json", "schema_type",
    "grid", "markdown", "rows", "cols", "cells", "row", "col", "row_span", "col_span", "is_header",
    "message", "kind",
    "node_type", "parent", "children", "annotations",
    "ordered", "image_index", "term", "definition", "format", "entries", "label", "heading_level", "heading_text",
    "start", "end", "annotation_type", "url",
};
// Checks only that the counts agree; a swapped pair of names would still compile, so the order is
// kept by hand.
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

// A str of UTF-8 text, with every invalid sequence replaced by U+FFFD as
// append_json_string replaces it (the strict decoder refuses exactly the
// sequences that utf8_sequence finds ill-formed).
Ref text(std::string_view s) {
  // A null errors argument means the strict decoder, so valid UTF-8 goes straight to a str with no
  // extra copy.
  if (PyObject* decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr)) {
    return Ref(decoded);
  }
  // Any other failure, such as running out of memory, keeps its exception and yields an empty Ref.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return {};
  PyErr_Clear();
  // The strict decode's error is dropped and the bytes are repaired. When no repaired copy comes
  // back, the original bytes are handed to py::str as they are.
  const std::optional<std::string> repaired = utf8_lossy_owned(s);
  return py::str(repaired ? std::string_view(*repaired) : s);
}

// Enum and node-type names: ASCII.
Ref name(const char* ascii) { return Ref(PyUnicode_FromString(ascii)); }

// Py_NewRef makes a strong reference, so None and the bools are released by Ref exactly like
// freshly made objects.
Ref none() { return Ref(Py_NewRef(Py_None)); }
Ref boolean(bool value) { return Ref(Py_NewRef(value ? Py_True : Py_False)); }
// Takes a uint64_t, so every count and offset fits into a Python int without being cut short.
Ref number(std::uint64_t value) { return Ref(PyLong_FromUnsignedLongLong(value)); }
Ref optional_text(const std::optional<std::string>& value) { return value ? text(*value) : none(); }

// Makes a list of items.size() slots, filled in order by `make`. PyList_SET_ITEM steals the item's
// reference, hence the release(). If an item fails, the list is dropped with its remaining slots
// still NULL, which CPython's list deallocation tolerates.
template <class T, class Make>
Ref list(const std::vector<T>& items, Make&& make) {
  Ref out(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!out) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = make(items[i]);
    if (!item) return {};
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return out;
}

// Pairs of texts as a dict in their order (a repeated key keeps its first
// place and takes the last value, as json.loads has it).
template <class Pairs>
Ref text_dict(const Pairs& entries) {
  // PyDict_SetItem takes its own references to the key and the value, so `k` and `v` release
  // theirs at the end of each pass.
  Ref out(PyDict_New());
  if (!out) return {};
  for (const auto& [key, value] : entries) {
    Ref k = text(key);
    if (!k) return {};
    Ref v = text(value);
    if (!v || PyDict_SetItem(out.get(), k.get(), v.get()) < 0) return {};
  }
  return out;
}

// The keys as interned strs, each made on first use and kept for the life of
// the process (as the stream class is): made anew for every result, most of
// them would come and go from the interpreter's table of interned strings
// on every call.
std::array<PyObject*, static_cast<std::size_t>(Key::Count)> g_keys{};

// Builds the dicts of one result.
class Builder {
 public:
  // Puts the five top-level keys in a fixed order (content, document, metadata, tables, warnings),
  // which the dict keeps as insertion order. It stops at the first put that fails.
  Ref result(const ConversionResult& r) {
    Ref d = dict();
    if (!d || !put(d, Key::Content, optional_text(r.content))) return {};
    if (!put(d, Key::Document, r.document ? document(*r.document) : none())) return {};
    if (!put(d, Key::Metadata, metadata(r.metadata))) return {};
    if (!put(d, Key::Tables, list(r.tables, [this](const TableData& t) { return table(t); }))) return {};
    if (!put(d, Key::Warnings, list(r.warnings, [this](const ConversionWarning& w) { return warning(w); }))) {
      return {};
    }
    return d;
  }

 private:
  static Ref dict() { return Ref(PyDict_New()); }

  // Interns each key on first use and never releases it. If interning fails, the slot stays null
  // and the next call tries again; put then reports the failure with the exception already set.
  static PyObject* key(Key k) {
    PyObject*& slot = g_keys[static_cast<std::size_t>(k)];
    if (slot == nullptr) slot = PyUnicode_InternFromString(kKeyNames[static_cast<std::size_t>(k)]);
    return slot;
  }

  // Sets d[k] = value; false with the exception set when the value or the
  // key could not be made or set.
  bool put(const Ref& d, Key k, Ref value) {
    // An empty value means the helper that made it has already set the exception. The value's own
    // reference is released when `value` goes out of scope, since the dict holds its own.
    if (!value) return false;
    PyObject* name = key(k);
    return name != nullptr && PyDict_SetItem(d.get(), name, value.get()) == 0;
  }

  // The `||` chain stops at the first failed put, so the later fields are never built. Fields that
  // are absent here become None, not missing keys.
  Ref document_metadata(const DocumentMetadata& m) {
    Ref d = dict();
    if (!d || !put(d, Key::Title, optional_text(m.title)) ||
        !put(d, Key::Description, optional_text(m.description)) ||
        !put(d, Key::Keywords, list(m.keywords, [](const std::string& s) { return text(s); })) ||
        !put(d, Key::Author, optional_text(m.author)) || !put(d, Key::CanonicalUrl, optional_text(m.canonical_url)) ||
        !put(d, Key::BaseHref, optional_text(m.base_href)) || !put(d, Key::Language, optional_text(m.language)) ||
        !put(d, Key::TextDirection, m.text_direction ? name(text_direction_name(*m.text_direction)) : none()) ||
        !put(d, Key::OpenGraph, text_dict(m.open_graph)) || !put(d, Key::TwitterCard, text_dict(m.twitter_card)) ||
        !put(d, Key::MetaTags, text_dict(m.meta_tags))) {
      return {};
    }
    return d;
  }

  // All five header fields are always present; only `id` can be None.
  Ref header(const HeaderMetadata& h) {
    Ref d = dict();
    if (!d || !put(d, Key::Level, number(h.level)) || !put(d, Key::Text, text(h.text)) ||
        !put(d, Key::Id, optional_text(h.id)) || !put(d, Key::Depth, number(h.depth)) ||
        !put(d, Key::HtmlOffset, number(h.html_offset))) {
      return {};
    }
    return d;
  }

  Ref link(const LinkMetadata& l) {
    Ref d = dict();
    if (!d || !put(d, Key::Href, text(l.href)) || !put(d, Key::Text, text(l.text)) ||
        !put(d, Key::Title, optional_text(l.title)) || !put(d, Key::LinkType, name(link_type_name(l.link_type))) ||
        !put(d, Key::Rel, list(l.rel, [](const std::string& s) { return text(s); })) ||
        !put(d, Key::Attributes, text_dict(l.attributes))) {
      return {};
    }
    return d;
  }

  // Width then height, as a two-element list, e.g. (640, 480) becomes [640, 480].
  static Ref dimensions(const std::pair<std::uint32_t, std::uint32_t>& wh) {
    Ref out(PyList_New(2));
    if (!out) return {};
    Ref width = number(wh.first);
    if (!width) return {};
    PyList_SET_ITEM(out.get(), 0, width.release());
    Ref height = number(wh.second);
    if (!height) return {};
    PyList_SET_ITEM(out.get(), 1, height.release());
    return out;
  }

  // A missing `dimensions` becomes None. `image_type` is written under the enum's ASCII name.
  Ref image(const ImageMetadata& img) {
    Ref d = dict();
    if (!d || !put(d, Key::Src, text(img.src)) || !put(d, Key::Alt, optional_text(img.alt)) ||
        !put(d, Key::Title, optional_text(img.title)) ||
        !put(d, Key::Dimensions, img.dimensions ? dimensions(*img.dimensions) : none()) ||
        !put(d, Key::ImageType, name(image_type_name(img.image_type))) ||
        !put(d, Key::Attributes, text_dict(img.attributes))) {
      return {};
    }
    return d;
  }

  Ref structured_data(const StructuredData& s) {
    Ref d = dict();
    if (!d || !put(d, Key::DataType, name(structured_data_type_name(s.data_type))) ||
        !put(d, Key::RawJson, text(s.raw_json)) || !put(d, Key::SchemaType, optional_text(s.schema_type))) {
      return {};
    }
    return d;
  }

  // The lists are built through the member helpers, so one failing header, link or image aborts
  // the whole metadata dict.
  Ref metadata(const HtmlMetadata& m) {
    Ref d = dict();
    if (!d || !put(d, Key::Document, document_metadata(m.document)) ||
        !put(d, Key::Headers, list(m.headers, [this](const HeaderMetadata& h) { return header(h); })) ||
        !put(d, Key::Links, list(m.links, [this](const LinkMetadata& l) { return link(l); })) ||
        !put(d, Key::Images, list(m.images, [this](const ImageMetadata& i) { return image(i); })) ||
        !put(d, Key::StructuredData,
             list(m.structured_data, [this](const StructuredData& s) { return structured_data(s); }))) {
      return {};
    }
    return d;
  }

  // Row, column and spans pass through as plain ints; `is_header` becomes a Python bool.
  Ref cell(const TableCell& c) {
    Ref d = dict();
    if (!d || !put(d, Key::Content, text(c.content)) || !put(d, Key::Row, number(c.row)) ||
        !put(d, Key::Col, number(c.col)) || !put(d, Key::RowSpan, number(c.row_span)) ||
        !put(d, Key::ColSpan, number(c.col_span)) || !put(d, Key::IsHeader, boolean(c.is_header))) {
      return {};
    }
    return d;
  }

  Ref grid(const TableGrid& g) {
    Ref d = dict();
    if (!d || !put(d, Key::Rows, number(g.rows)) || !put(d, Key::Cols, number(g.cols)) ||
        !put(d, Key::Cells, list(g.cells, [this](const TableCell& c) { return cell(c); }))) {
      return {};
    }
    return d;
  }

  // A table nests its grid dict alongside its rendered markdown text.
  Ref table(const TableData& t) {
    Ref d = dict();
    if (!d || !put(d, Key::Grid, grid(t.grid)) || !put(d, Key::Markdown, text(t.markdown))) return {};
    return d;
  }

  // The warning kind is written as its enum name, not its number.
  Ref warning(const ConversionWarning& w) {
    Ref d = dict();
    if (!d || !put(d, Key::Message, text(w.message)) || !put(d, Key::Kind, name(warning_kind_name(w.kind)))) {
      return {};
    }
    return d;
  }

  // The inner `kind` dict always has annotation_type. Only Link annotations add `url`, plus
  // `title` when one is set, e.g. {"annotation_type": ..., "url": ..., "title": ...}. The outer
  // dict holds the start and end offsets and that kind dict.
  Ref annotation(const TextAnnotation& a) {
    Ref kind = dict();
    if (!kind || !put(kind, Key::AnnotationType, name(annotation_type_name(a.kind.type)))) return {};
    if (a.kind.type == AnnotationType::Link) {
      if (!put(kind, Key::Url, text(a.kind.url))) return {};
      if (a.kind.title && !put(kind, Key::Title, text(*a.kind.title))) return {};
    }
    Ref d = dict();
    if (!d || !put(d, Key::Start, number(a.start)) || !put(d, Key::End, number(a.end)) ||
        !put(d, Key::Kind, std::move(kind))) {
      return {};
    }
    return d;
  }

  // The fields after "node_type" of one content kind; false with the
  // exception set.
  struct ContentFields {
    // Refers to the builder and to the content dict being filled, and is visited once per node
    // with the matching alternative. Optional fields are left out rather than written as None.
    Builder& b;
    const Ref& d;

    bool operator()(const NodeHeading& c) const {
      return b.put(d, Key::Level, number(c.level)) && b.put(d, Key::Text, text(c.text));
    }
    bool operator()(const NodeParagraph& c) const { return b.put(d, Key::Text, text(c.text)); }
    bool operator()(const NodeList& c) const { return b.put(d, Key::Ordered, boolean(c.ordered)); }
    bool operator()(const NodeListItem& c) const { return b.put(d, Key::Text, text(c.text)); }
    bool operator()(const NodeTable& c) const { return b.put(d, Key::Grid, b.grid(c.grid)); }
    // Writes only the fields that are set, so an image with only a src gets node_type and src and
    // nothing else.
    bool operator()(const NodeImage& c) const {
      return (!c.description || b.put(d, Key::Description, text(*c.description))) &&
             (!c.src || b.put(d, Key::Src, text(*c.src))) &&
             (!c.image_index || b.put(d, Key::ImageIndex, number(*c.image_index)));
    }
    // `language` appears only when the code block has one.
    bool operator()(const NodeCode& c) const {
      return b.put(d, Key::Text, text(c.text)) && (!c.language || b.put(d, Key::Language, text(*c.language)));
    }
    // Quotes and definition lists carry nothing beyond node_type.
    bool operator()(const NodeQuote&) const { return true; }
    bool operator()(const NodeDefinitionList&) const { return true; }
    bool operator()(const NodeDefinitionItem& c) const {
      return b.put(d, Key::Term, text(c.term)) && b.put(d, Key::Definition, text(c.definition));
    }
    bool operator()(const NodeRawBlock& c) const {
      return b.put(d, Key::Format, text(c.format)) && b.put(d, Key::Content, text(c.content));
    }
    bool operator()(const NodeMetadataBlock& c) const {
      using Entry = std::pair<std::string, std::string>;
      // Each entry becomes a two-element list, not a tuple, keeping the entries' order, e.g.
      // ("author", "X") becomes ["author", "X"].
      return b.put(d, Key::Entries, list(c.entries, [](const Entry& e) {
        Ref pair(PyList_New(2));
        if (!pair) return Ref();
        Ref k = text(e.first);
        if (!k) return Ref();
        PyList_SET_ITEM(pair.get(), 0, k.release());
        Ref v = text(e.second);
        if (!v) return Ref();
        PyList_SET_ITEM(pair.get(), 1, v.release());
        return pair;
      }));
    }
    // Each of label, heading_level and heading_text is written only when present.
    bool operator()(const NodeGroup& c) const {
      return (!c.label || b.put(d, Key::Label, text(*c.label))) &&
             (!c.heading_level || b.put(d, Key::HeadingLevel, number(*c.heading_level))) &&
             (!c.heading_text || b.put(d, Key::HeadingText, text(*c.heading_text)));
    }
  };

  // Builds the content dict first (node_type, then that kind's fields), then wraps it with the
  // node's id. A variant that is valueless by exception gets node_type alone.
  Ref node(const DocumentNode& n) {
    Ref content = dict();
    if (!content || !put(content, Key::NodeType, name(node_type_name(n.content)))) return {};
    if (!n.content.valueless_by_exception() && !std::visit(ContentFields{*this, content}, n.content)) return {};
    Ref d = dict();
    if (!d || !put(d, Key::Id, text(n.id)) || !put(d, Key::Content, std::move(content))) return {};
    // Unlike the metadata fields, parent, children, annotations and attributes are left out when
    // absent or empty, not written as None.
    if (n.parent && !put(d, Key::Parent, number(*n.parent))) return {};
    if (!n.children.empty() &&
        !put(d, Key::Children, list(n.children, [](std::uint32_t child) { return number(child); }))) {
      return {};
    }
    if (!n.annotations.empty() &&
        !put(d, Key::Annotations, list(n.annotations, [this](const TextAnnotation& a) { return annotation(a); }))) {
      return {};
    }
    if (n.attributes && !put(d, Key::Attributes, text_dict(*n.attributes))) return {};
    return d;
  }

  // The nodes list keeps the vector's order, so the indices in `parent` and `children` point into
  // it. `source_format` appears only when set.
  Ref document(const DocumentStructure& s) {
    Ref d = dict();
    if (!d || !put(d, Key::Nodes, list(s.nodes, [this](const DocumentNode& n) { return node(n); }))) return {};
    if (s.source_format && !put(d, Key::SourceFormat, text(*s.source_format))) return {};
    return d;
  }
};

}  // namespace

// Returns a new reference, or nullptr with the Python exception set. The builder keeps no state of
// its own beyond the shared key cache.
PyObject* conversion_result_to_dict(const ConversionResult& result) {
  Builder builder;
  return builder.result(result).release();
}

}  // namespace tidewell
