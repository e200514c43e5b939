/*
 * Tests the fast DOM converter: how tag names are classified, how a walk state passed in by value
 * changes the output, how rewrites behind open elements keep text whole, that the two parser
 * backends agree, and how million-level nesting is handled. The `walk` helper parses with a chosen
 * backend and converts the whole DOM into one string. The tests compare that string with expected
 * Markdown or with the other backend's output. One test calls fast_dom_walk on each top-level node
 * directly to show the effect of the state it is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/fast_dom/fast_dom.hpp"
#include "html_parser/parser.hpp"

using namespace tidewell;

namespace {

// Returns a marker string on a parse failure, so a later comparison fails instead of reading a DOM
// that is not usable.
std::string walk(std::string_view html, ParserBackend backend = ParserBackend::Copperfern,
                 const ConversionOptions& options = ConversionOptions{}) {
  ParseResult parsed = parse_document(backend, html);
  EXPECT_TRUE(parsed.ok());
  if (!parsed.ok()) return "<parse failed>";
  std::string out;
  fast_dom_convert(parsed.dom(), options, out);
  return out;
}

TEST(FastDomClassify, Names) {
  // Matching ignores case ("H3", "Script", "TBODY"), and a heading carries its level in the pair's
  // second member.
  EXPECT_EQ(classify_fast_dom_tag("H3"), std::make_pair(FastDomTagClass::Heading, 3));
  EXPECT_EQ(classify_fast_dom_tag("Script").first, FastDomTagClass::Skip);
  EXPECT_EQ(classify_fast_dom_tag("title").first, FastDomTagClass::Skip);
  // A caption is classified as a cell, not as a table section.
  EXPECT_EQ(classify_fast_dom_tag("caption").first, FastDomTagClass::Cell);
  EXPECT_EQ(classify_fast_dom_tag("TBODY").first, FastDomTagClass::TableSection);
  EXPECT_EQ(classify_fast_dom_tag("b").first, FastDomTagClass::Strong);
  EXPECT_EQ(classify_fast_dom_tag("em").first, FastDomTagClass::Emphasis);
  EXPECT_EQ(classify_fast_dom_tag("div").first, FastDomTagClass::Other);
  // Custom element names fall to Other, like div.
  EXPECT_EQ(classify_fast_dom_tag("x-y").first, FastDomTagClass::Other);
}

TEST(FastDomWalk, StateIsCopiedIntoTheWalk) {
  ParseResult parsed = copperfern_tl::parse_document("<p>a *b*</p><img src=x alt=y>");
  ASSERT_TRUE(parsed.ok());
  const TlDom& dom = parsed.dom();
  std::string plain;
  // With a default state, asterisks are escaped, a paragraph ends in a blank line and an img
  // becomes an image link.
  for (NodeHandle top : dom.top_level) fast_dom_walk(top, dom, plain, ConversionOptions{}, FastDomState{});
  EXPECT_EQ(plain, "a \\*b\\*\n\n![y](x)");
  std::string code;
  FastDomState in_code;
  in_code.in_code = true;
  // With in_code set, text is written raw, the paragraph adds no separation and the image gives
  // only its alt text, as the expected "a *b*y" shows.
  for (NodeHandle top : dom.top_level) fast_dom_walk(top, dom, code, ConversionOptions{}, in_code);
  EXPECT_EQ(code, "a *b*y");
  ConversionOptions escaped;
  escaped.escape_asterisks = true;
  // The full conversion with escape_asterisks set escapes the text the same way and ends the
  // paragraph with "\n\n".
  EXPECT_EQ(walk("<p>a *b*</p>", ParserBackend::Copperfern, escaped), "a \\*b\\*\n\n");
}

// Taking markers out and joining code spans rewrite the output behind open
// elements: every byte of text stays, no character is split.
TEST(FastDomWalk, RewritesKeepTheText) {
  struct Case {
    const char* html;
    const char* markdown;
  };
  // (The strong emphasis whose opening marker cannot stand before the
  // escaped backtick opens after it.)
  for (const Case& c : {Case{"`<i>word<b>`<i><code>`", "\\`*word\\`**`` ` ``***"},
                        Case{"`<i>\xC3\xA9<i>`<i><code>`", "\\`*\xC3\xA9\\``` ` ``*"},
                        Case{"<em><code>a</code>`<em><code>_</code></em></em>", "*`a`\\``_`*"},
                        Case{"<b><code>a</code></b><b><i><code>b</code></i></b>", "**`a`*`b`***"}}) {
    // Each case must give the same Markdown from both backends.
    for (const ParserBackend backend : {ParserBackend::Copperfern, ParserBackend::AsmTl}) {
      EXPECT_EQ(walk(c.html, backend), c.markdown) << c.html;
    }
  }
}

TEST(FastDomWalk, BothBackendsAgree) {
  for (const char* html :
       {"<h1>T</h1><p>a <b>b</b> <i>c</i> <code>d</code></p><ul><li>x<ul><li>y</li></ul></li></ul>",
        "<blockquote><p>q</p></blockquote><pre>  code\n  more</pre><hr><table><tr><th>a</th></tr>"
        "<tr><td>b|c</td></tr></table>",
        "<a href='/x y' title='t \"q\"'>link</a> <img src=i.png alt='[a]'> <br> &amp; &lt;tag&gt;",
        "<div>a</div><div>b</div><span>c</span><ol><li>one<li>two</ol>"}) {
    // Covers nested lists, pre, a table with '|' in a cell, quoted attributes, entities and li
    // elements left unclosed.
    EXPECT_EQ(walk(html, ParserBackend::Copperfern), walk(html, ParserBackend::AsmTl)) << html;
  }
}

// Every text of a deep document is in the output once, whatever the
// element that nests.
class FastDomDeep : public ::testing::TestWithParam<const char*> {};

TEST_P(FastDomDeep, MillionLevelsKeepEveryText) {
  const std::string unit = GetParam();
  // A unit of 12 or more characters gets a third of the levels: "<blockquote>" has size 12, so
  // 1'000'000 / 3 gives 333'333 levels.
  const std::size_t levels = 1'000'000 / (unit.size() < 12 ? 1 : 3);
  std::string html;
  // Reserves the expected size up front so the loop does not reallocate repeatedly.
  html.reserve(levels * (unit.size() + 4) + 16);
  for (std::size_t i = 0; i < levels; ++i) {
    html += unit;
    // Every 100'000th level gets a marker word; with 333'333 levels these are w0, w100000, w200000
    // and w300000.
    if (i % 100000 == 0) {
      html += 'w';
      html += std::to_string(i);
      html += ' ';
    }
  }
  // The innermost text, checked on its own after the markers.
  html += "end";
  const std::string out = walk(html);
  for (std::size_t i = 0; i < levels; i += 100000) {
    std::string word = "w";
    word += std::to_string(i);
    // Only presence is checked, not order or count.
    EXPECT_NE(out.find(word), std::string::npos) << unit << " level " << i;
  }
  EXPECT_NE(out.find("end"), std::string::npos) << unit;
}

// The units cover block, inline, list, table, code and pre elements, two of them opening several
// elements per level.
INSTANTIATE_TEST_SUITE_P(Units, FastDomDeep,
                         ::testing::Values("<div>", "<span>", "<b>", "<a href=x>", "<li>", "<blockquote>", "<h2>",
                                           "<code>", "<pre>", "<ul><li>", "<table><tr><td>", "<p>"));

}  // namespace
