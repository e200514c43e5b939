/*
 * Tests the helpers behind link and image writing: base64 encoding, subtree serialization to HTML,
 * SVG tag-name casing, pulling the destination out of a Markdown link, recognizing autolinks,
 * folding line breaks and escaping link text. Most tests call a free function directly and compare
 * its result. The last test uses test::walk_with, where a lambda adjusts the conversion context,
 * to check that '|' is escaped in links and images inside table cells.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/inline/inline_text.hpp"
#include "converter/inline/links.hpp"
#include "converter/inline/serialize.hpp"
#include "converter/text/processing.hpp"
#include "html_parser/parser.hpp"
#include "support/walk.hpp"

namespace tidewell {
namespace {

// One input byte gives two characters and "==", two bytes give three characters and "=", and three
// bytes give four characters with no padding.
TEST(Base64, Rfc4648Vectors) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // The explicit length 3 keeps the trailing zero byte, which a view built from the literal alone
  // would drop.
  EXPECT_EQ(base64_encode(std::string_view("\xFF\xFE\x00", 3)), "//4A");
}

TEST(SerializeSubtree, OnlyElementsAreWritten) {
  const std::string html = "text<!-- c --><svg><g /></svg>";
  ParseResult parsed = parse_document(ParserBackend::Copperfern, html);
  ASSERT_TRUE(parsed.ok());
  const TlDom& dom = parsed.dom();
  std::string svg;
  // Visits every handle, so text and comment nodes are serialized as well as elements.
  for (NodeHandle h = 0; h < dom.size(); ++h) {
    const std::string out = serialize_subtree_html(h, dom);
    // A node without a tag serializes to an empty string.
    if (dom.tag(h) == nullptr) {
      EXPECT_EQ(out, "") << h;
    }
    if (out.starts_with("<svg")) svg = out;
  }
  // The self-closing child is written back as "<g />".
  EXPECT_EQ(svg, "<svg><g /></svg>");
  // A handle one past the last node gives an empty string.
  EXPECT_EQ(serialize_subtree_html(static_cast<NodeHandle>(dom.size()), dom), "");
}

TEST(SerializeSubtree, SvgNameAdjustments) {
  // Lowercase names are mapped back to their mixed case; names with no mapping, including the
  // empty name, come back unchanged.
  EXPECT_EQ(adjust_svg_tag_name("lineargradient"), "linearGradient");
  EXPECT_EQ(adjust_svg_tag_name("altglyph"), "altGlyph");
  EXPECT_EQ(adjust_svg_tag_name("textpath"), "textPath");
  EXPECT_EQ(adjust_svg_tag_name("fefunca"), "feFuncA");
  EXPECT_EQ(adjust_svg_tag_name("rect"), "rect");
  EXPECT_EQ(adjust_svg_tag_name(""), "");
  EXPECT_EQ(adjust_svg_tag_name("zzz"), "zzz");
}

TEST(UnwrapMarkdownLink, Cases) {
  // Gives the destination of a complete [text](dest); with no complete link, or with an empty
  // destination, the input comes back unchanged.
  for (const auto& [in, out] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"[logo](/img/a.png)", "/img/a.png"},
           {"x [a](b) y", "b"},
           {"[a](b c)", "b c"},
           {"a](b)", "a](b)"},
           {"[a](b", "[a](b"},
           {"[a]()", "[a]()"},
           {"](b)", "](b)"},
           {"plain.png", "plain.png"},
       }) {
    EXPECT_EQ(unwrap_markdown_link(in), out) << in;
  }
}

TEST(AutolinkTarget, OnlyWhatCommonMarkReadsAsAnAutolink) {
  // Accepted when the text repeats the href; for mailto, text without the scheme gives just the
  // address.
  EXPECT_EQ(autolink_target("news:x", "news:x"), "news:x");
  EXPECT_EQ(autolink_target("x-y.z+w:1", "x-y.z+w:1"), "x-y.z+w:1");
  EXPECT_EQ(autolink_target("mailto:a.b+c@d-e.org", "a.b+c@d-e.org"), "a.b+c@d-e.org");
  EXPECT_EQ(autolink_target("mailto:a@b", "mailto:a@b"), "mailto:a@b");
  // Every case here is rejected: a scheme mismatch, a one-letter scheme, a space, '<' or a control
  // character, or a malformed email address or label, or a path with no scheme.
  for (const auto& [href, text] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"news:x", "news:y"},
           {"x:y", "x:y"},                        // one-letter scheme
           {"http://a b", "http://a b"},          // space
           {"http://a<b", "http://a<b"},          // angle bracket
           {"http://a\x01", "http://a\x01"},     // control
           {"mailto:ann", "ann"},                 // no '@'
           {"mailto:a b@c", "a b@c"},
           {"mailto:a@-b", "a@-b"},               // label starts with '-'
           {"mailto:a@b..c", "a@b..c"},           // empty label
           {"mailto:@b", "@b"},
           {"/a:b", "/a:b"},
       }) {
    EXPECT_EQ(autolink_target(href, text), std::nullopt) << href;
  }
}

TEST(InlineText, FoldLineBreaksAndLowercase) {
  // Runs of white space, including line breaks and no-break spaces, become one space, and both
  // ends are trimmed.
  EXPECT_EQ(fold_line_breaks("line  \ntwo"), "line two");
  EXPECT_EQ(fold_line_breaks(" \r\n a\t\u00a0b \n"), "a b");
  EXPECT_EQ(fold_line_breaks(""), "");
  // Only ASCII letters are lowered, and an already-lowercase name is returned without an owned
  // copy.
  EXPECT_EQ(ascii_lowercase_name("DiV\xC3\x89").view(), "div\xC3\x89");
  EXPECT_FALSE(ascii_lowercase_name("div").is_owned());
  std::string out;
  // A backslash before ']' is doubled and the ']' escaped, giving a\\\]b, while the one before 'c'
  // stays; '[' is escaped and the final line feed becomes a space.
  append_plain_link_text("a\\]b\\c [d\n", ConversionOptions{}, out);
  EXPECT_EQ(out, "a\\\\\\]b\\c \\[d ");
  out.clear();
  // Backticks, '<' and brackets are escaped, while '>' and parentheses stay.
  append_plain_link_text("`<x>` [a](b)", ConversionOptions{}, out);
  EXPECT_EQ(out, "\\`\\<x>\\` \\[a\\](b)");
}

// In a pipe-table cell a bare '|' would end the cell, also inside a link's
// destination or title.
TEST(LinksInTableCells, PipesAreEscaped) {
  const auto cell = [](ConversionContext& c) { c.in_table_cell = true; };
  EXPECT_EQ(test::walk_with("<a href=\"/a|b\" title=\"x|y\">c|d</a>", cell), "[c\\|d](/a\\|b \"x\\|y\")");
  // The backslash already in the href is doubled and the pipe after it escaped: /a\\\|b.
  EXPECT_EQ(test::walk_with("<a href=\"/a\\|b\">t</a>", cell), "[t](/a\\\\\\|b)");
  EXPECT_EQ(test::walk_with("<img src=\"i|.png\" alt=\"a|b\">", cell), "![a\\|b](i\\|.png)");
  // An iframe is written as a link whose text is its src, followed by block separation.
  EXPECT_EQ(test::walk_with("<iframe src=\"/e|f\"></iframe>", cell), "[/e\\|f](/e\\|f)\n\n");
  EXPECT_EQ(test::walk_with("<a href=\"news:a|b\">news:a|b</a>", cell), "<news:a\\|b>");
  const auto heading_cell = [](ConversionContext& c) {
    c.in_table_cell = true;
    c.in_single_line = true;
  };
  // In a single-line cell, an image is written as its escaped alt text only.
  EXPECT_EQ(test::walk_with("<img src=\"i.png\" alt=\"a|b\">", heading_cell), "a\\|b");
  // Outside cells nothing changes.
  EXPECT_EQ(test::walk_with("<a href=\"/a|b\">t</a>", [](ConversionContext&) {}), "[t](/a|b)");
}

}  // namespace
}  // namespace tidewell
