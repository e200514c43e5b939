// End tags on both parser backends: which open element an end tag closes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/tags.hpp"
#include "html_parser/end_tag_scope.hpp"
#include "html_parser/parser.hpp"
#include "support/markup.hpp"
#include "support/tree_dump.hpp"

namespace tidewell {
namespace {

constexpr ParserBackend kBackends[] = {ParserBackend::Copperfern, ParserBackend::AsmTl};

struct Case {
  const char* html;
  const char* tree;
};

template <std::size_t N>
void expect_trees(const Case (&cases)[N]) {
  for (ParserBackend backend : kBackends) {
    for (const Case& c : cases) EXPECT_EQ(test::parse_dump(backend, c.html), c.tree) << c.html;
  }
}

TEST(EndTags, CloseTheElementTheyNameWithEverythingAboveIt) {
  const Case cases[] = {
      // An item's end tag closes a block left open in it: the next item is
      // its sibling, not its content.
      {"<ul><li><div>a</li><li>b</li></ul>", "ul[li[div[\"a\"]],li[\"b\"]]"},
      {"<blockquote><div>said</blockquote><p>after</p>", "blockquote[div[\"said\"]] p[\"after\"]"},
      {"<dl><dt><span>t</dt><dd><div>d</dd></dl>x", "dl[dt[span[\"t\"]],dd[div[\"d\"]]] \"x\""},
      {"<ol><li><b>a</ol>b", "ol[li[b[\"a\"]]] \"b\""},
      {"<section><div><span>a</section>b", "section[div[span[\"a\"]]] \"b\""},
      {"<div><span><i>a</div>b", "div[span[i[\"a\"]]] \"b\""},
      {"<p><a>link</p><p>next</p>", "p[a[\"link\"]] p[\"next\"]"},
      {"<h2><a>T</h2>x", "h2[a[\"T\"]] \"x\""},
      {"<table><tr><td><div>a</td><td>b</td></tr></table>c",
       "table[tr[td[div[\"a\"]],td[\"b\"]]] \"c\""},
      {"<table><tr><td>a</tr><tr><td>b</table>c", "table[tr[td[\"a\"]],tr[td[\"b\"]]] \"c\""},
      {"<table><tbody><tr><td>a</tbody></table>c", "table[tbody[tr[td[\"a\"]]]] \"c\""},
      // Upper case on both sides is matched as written.
      {"<UL><LI><DIV>a</LI><LI>b</UL>", "UL[LI[DIV[\"a\"]],LI[\"b\"]]"},
      // The innermost element of the name is closed.
      {"<div><div><span>a</div>b</div>c", "div[div[span[\"a\"]],\"b\"] \"c\""},
  };
  expect_trees(cases);
}

// The name ends where an HTML tokenizer ends it: at white space, "/" or
// ">"; attributes after it are passed over up to the tag's ">", which a
// quoted value does not end.
TEST(EndTags, NameEndsBeforeWhiteSpaceOrSlash) {
  const Case cases[] = {
      {"<b>a</b >c", "b[\"a\"] \"c\""},
      {"<b>a</b\n>c", "b[\"a\"] \"c\""},
      {"<b>a</b\t\f>c", "b[\"a\"] \"c\""},
      {"<b>a</b foo>c", "b[\"a\"] \"c\""},
      {"<b>a</b/>c", "b[\"a\"] \"c\""},
      {"<b>a</b/x>c", "b[\"a\"] \"c\""},
      {"<b>a</b x='>' y=\">\">c", "b[\"a\"] \"c\""},
      {"<b>a</b x = \"1\"z>c", "b[\"a\"] \"c\""},
      {"<b>a</b =\"x>c", "b[\"a\"] \"c\""},  // "=" there starts a name
      {"<b>a</b x=y>z>c", "b[\"a\"] \"z>c\""},
      {"<ul><li>a</li ><li>b</li\n></ul>", "ul[li[\"a\"],li[\"b\"]]"},
      {"<div><p>a</div >b", "div[p[\"a\"]] \"b\""},
      // Everything else up to those bytes is the name.
      {"<b>a</b.>c", "b[\"a\",\"c\"]"},
      {"<b>a</bx >c", "b[\"a\",\"c\"]"},
      // A quoted value that never ends runs to the end of the input.
      {"<b>a</b x='>c", "b[\"a\"]"},
  };
  expect_trees(cases);
}

TEST(EndTags, KeepTheOtherReadings) {
  const Case cases[] = {
      // Formatting and unknown end tags close only the top element.
      {"<b><i>x</b></i>z", "b[i[\"x\"],\"z\"]"},
      {"<div><span>x</foo>y</div>z", "div[span[\"x\",\"y\"]] \"z\""},
      {"<span><div>x</span>y", "span[div[\"x\",\"y\"]]"},
      // Names are compared as written: "</div>" does not close "DIV".
      {"<DIV>x</div>y", "DIV[\"x\",\"y\"]"},
      {"<DIV><span>x</div>y", "DIV[span[\"x\",\"y\"]]"},
      // Not across a scope boundary: a cell, a table, a list for an item, a
      // button for a paragraph.
      {"<div><table><tr><td>x</div>y</td></tr></table>", "div[table[tr[td[\"x\",\"y\"]]]]"},
      {"<td><table><tr><th>x</td>y", "td[table[tr[th[\"x\",\"y\"]]]]"},
      {"<li>a<ul><span>b</li>c", "li[\"a\",ul[span[\"b\",\"c\"]]]"},
      {"<p><button><span>x</p>y", "p[button[span[\"x\",\"y\"]]]"},
      // A stray end tag closes nothing.
      {"<div>a</li>b</div>", "div[\"a\",\"b\"]"},
      // A script's end tag still closes it, and the element around it after.
      {"<div><script>x</script><span>a</div>b", "div[script[\"x\"],span[\"a\"]] \"b\""},
  };
  expect_trees(cases);
}

// A formatting end tag that comes while another element is open inside its
// element is noted: a browser closes the element there, the parsers leave
// it open.
TEST(EndTags, NoteFormattingClosedAcrossAnotherElement) {
  const struct {
    const char* html;
    bool noted;
  } cases[] = {
      {"<p><i>ab <b>cd</i> ef</b></p>", true},
      {"<b>x<code>y</b>z</code>", true},
      {"<b><span>x</b>y</span>", true},
      {"<a href=u>x<b>y</a>z</b>", true},
      {"<B>x<i>y</b>z</i>", true},
      {"<font><tt><u>x</font>", true},
      {"<b>x</b><i>y</i>", false},
      {"<b><i>x</i></b>", false},
      // Not across a cell, where a browser ignores the end tag, and not
      // for an element that is not open.
      {"<b><table><tr><td><i>x</b>y</td></tr></table></b>", false},
      {"<i>x</b>y</i>", false},
      // Other end tags close or not as before.
      {"<span><b>x</span>y</b>", false},
      {"<div><b>x</div>y", false},
  };
  for (ParserBackend backend : kBackends) {
    for (const auto& c : cases) {
      const ParseResult parsed = parse_document(backend, c.html);
      ASSERT_TRUE(parsed.ok()) << c.html;
      EXPECT_EQ(parsed.dom().formatting_closed_across, c.noted) << c.html;
    }
  }
}

// The parsers' own name table gives each name the id the tag table gives
// it: a slip there would track an element under another's name.
TEST(EndTags, NameTableSpeaksTheTagTable) {
  for (const end_tag_scope::Name& name : end_tag_scope::kNames) EXPECT_EQ(tag_id(name.text), name.id) << name.text;
}

using test::repeat;

// Stray end tags under a million open elements: each one is answered without
// a walk down the open elements (a walk per tag would not finish here).
TEST(EndTags, StrayEndTagsUnderDeepNestingStayLinear) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string shapes[] = {
      // Names never opened.
      repeat("<div>", kDepth) + repeat("</p></li></td>", kDepth) + repeat("</div>", kDepth),
      // Names open far down, behind a boundary.
      "<li><table>" + repeat("<span>", kDepth) + repeat("</li>", kDepth),
      "<p><button>" + repeat("<span>", kDepth) + repeat("</p>", kDepth),
      // Names open far down, behind the wrong case.
      "<DIV>" + repeat("<span>", kDepth) + repeat("</div>", kDepth),
  };
  for (ParserBackend backend : kBackends) {
    for (const std::string& html : shapes) {
      ParseResult r = parse_document(backend, html);
      ASSERT_TRUE(r.ok());
      EXPECT_GE(r.dom().nodes.size(), kDepth);
    }
  }
}

TEST(EndTags, OneEndTagClosesAMillionElements) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string html = repeat("<div><span>", kDepth) + "x" + repeat("</div>", kDepth) + "y";
  for (ParserBackend backend : kBackends) {
    ParseResult r = parse_document(backend, html);
    ASSERT_TRUE(r.ok());
    const TlDom& d = r.dom();
    ASSERT_EQ(d.top_level.size(), 2u);
    EXPECT_EQ(d.bytes(d.nodes[d.top_level[1]].as_raw()->text), "y");
    if (backend == ParserBackend::Copperfern) {
      EXPECT_TRUE(d.open_stack.empty());
    }
  }
}

}  // namespace
}  // namespace tidewell
