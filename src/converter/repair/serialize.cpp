/*
 * Escapes text and attribute values and writes attribute names with their namespace prefixes, for
 * the template walk in the header; serialize_document without a listener runs that walk with one
 * whose calls do nothing.
 */
#include "converter/repair/serialize.hpp"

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
      // Only a lead byte 0xC2 reaches here: followed by 0xA0 the pair becomes "&nbsp;" and q skips
      // the second byte, so "a\xC2\xA0b" gives "a&nbsp;b"; any other 0xC2 is copied as it stands
      // and scanning resumes after it.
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
    // The attribute named "xmlns" itself is written bare; any other name in that namespace gets
    // the prefix, so "xlink" becomes "xmlns:xlink".
    case AttrNs::Xmlns:
      if (a.name != "xmlns") out += "xmlns:";
      break;
    case AttrNs::None: break;
  }
  out += a.name;
}

}  // namespace detail

namespace {

struct NoListener {
  void start_tag(html5::NodeId, std::size_t) {}
  void attribute(std::size_t, std::size_t) {}
  void start_tag_end(html5::NodeId, std::size_t, bool) {}
  void end_tag(html5::NodeId, std::size_t) {}
  void text(html5::NodeId, std::size_t, bool) {}
  void comment(std::size_t) {}
  void doctype() {}
};

}  // namespace

void serialize_document(const html5::Document& doc, std::string& out) {
  NoListener none;
  serialize_document(doc, out, none);
}

}  // namespace tidewell::repair
