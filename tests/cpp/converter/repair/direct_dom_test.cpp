// The document that the repair builds while it writes its tree back must be
// the one the preprocessing passes and the fast parser make of the written
// text, node for node and span for span, and the passes must leave that text
// as it stands; where the repair cannot be sure of both, it builds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/preprocess/preprocessing.hpp"
#include "converter/repair/repair.hpp"
#include "html_parser/parser.hpp"
#include "support/corpus.hpp"
#include "support/markup.hpp"

namespace tidewell {
namespace {

// Checks repair_html_to_dom against the longer route of repairing to text, running the passes and
// parsing. For each input, check_direct requires the repaired text to match repair_html. When a
// document was built, it also requires the document's input to be that text, the passes to leave
// the text unchanged, and a parse with the same backend to equal the built document node by node.
// The inputs are a table of shapes with the expected build decision for copperfern-tl, deep and
// dense markup, corpus pages, html5lib inputs and generated markup, most also tried after
// preprocessing. kBackends lists the two backends tried.
const ParserBackend kBackends[] = {ParserBackend::Copperfern, ParserBackend::AsmTl};

// Any backend other than AsmTl is labelled copperfern-tl in traces.
const char* backend_name(ParserBackend backend) {
  return backend == ParserBackend::AsmTl ? "asm_tl" : "copperfern-tl";
}

// Writes a span as start+len, so a span at byte 4 of length 3 reads "4+3".
std::string span_text(ByteSpan s) { return std::to_string(s.start) + "+" + std::to_string(s.len); }

// The first difference between two documents over the same text, by handle;
// empty when there is none.
std::string difference(const TlDom& a, const TlDom& b) {
  // Sharing one buffer settles the question at once; otherwise the texts are compared byte by
  // byte.
  if (a.input.data() != b.input.data() && a.input != b.input) return "different texts";
  // Counts are compared first so that the indexing below stays in range for both documents.
  if (a.nodes.size() != b.nodes.size()) {
    return "node counts " + std::to_string(a.nodes.size()) + " and " + std::to_string(b.nodes.size());
  }
  if (a.top_level != b.top_level) return "top-level nodes";
  if (a.formatting_closed_across != b.formatting_closed_across) return "formatting_closed_across";
  // Handles are indices, so nodes are paired in order and the first mismatch by handle is
  // reported.
  for (NodeHandle h = 0; h < a.nodes.size(); ++h) {
    const TlNode& x = a.nodes[h];
    const TlNode& y = b.nodes[h];
    const std::string at = "node " + std::to_string(h) + ": ";
    // The variant index is the node kind. Once the kinds are equal, y's accessors below return
    // non-null wherever x's do.
    if (x.data.index() != y.data.index()) return at + "kind";
    if (const auto* r = x.as_raw(); r != nullptr && r->text != y.as_raw()->text) {
      return at + "text " + span_text(r->text) + " and " + span_text(y.as_raw()->text);
    }
    if (const auto* c = x.as_comment(); c != nullptr && c->text != y.as_comment()->text) return at + "comment";
    const TlNode::Tag* s = x.as_tag();
    const TlNode::Tag* t = y.as_tag();
    // Non-tag nodes are done once their kind and text match.
    if (s == nullptr) continue;
    if (s->name != t->name) return at + "name " + span_text(s->name) + " and " + span_text(t->name);
    // id and class are looked up through each document, not read from the node.
    if (a.id_of(*s) != b.id_of(*t) || a.class_of(*s) != b.class_of(*t)) return at + "id or class";
    if (s->attributes.moved != t->attributes.moved) return at + "attribute map moved";
    // Attributes are compared in order, by name and value, so a reordering counts as a difference.
    const auto ea = a.entries(s->attributes);
    const auto eb = b.entries(t->attributes);
    if (ea.size() != eb.size()) return at + "attribute counts";
    for (std::size_t k = 0; k < ea.size(); ++k) {
      if (ea[k].name != eb[k].name || ea[k].value != eb[k].value) return at + "attribute " + std::to_string(k);
    }
    // Child lists are handle sequences and must have the same length and the same handles.
    if (!std::equal(s->children.begin(), s->children.end(), t->children.begin(), t->children.end())) {
      return at + "children";
    }
  }
  return {};
}

// Repairs `html` both ways and checks that they agree. Returns whether the
// document was built while writing.
bool check_direct(std::string_view html, ParserBackend backend, const std::string& label) {
  // SCOPED_TRACE tags every failure below with the case label and the backend.
  SCOPED_TRACE(label + " (" + backend_name(backend) + ")");
  const RepairedDocument repaired = repair_html_to_dom(html, backend);
  // The text must match repair_html whether or not a document is built.
  EXPECT_EQ(repaired.text, repair_html(html));
  // Returns false when the repair built nothing, since the remaining checks need the document.
  if (!repaired.dom) return false;
  // The document's spans refer to the returned text, so its input must point at that same buffer.
  EXPECT_EQ(repaired.dom->input.data(), repaired.text.data());
  EXPECT_FALSE(run_preprocessing(repaired.text).has_value()) << "the passes change the text";
  // Parsing with the same backend gives the document that the repair must reproduce.
  ParseResult parsed = parse_document(backend, repaired.text);
  EXPECT_TRUE(parsed.ok());
  if (parsed.ok()) {
    // An empty string from difference means the two documents agree.
    EXPECT_EQ(difference(*repaired.dom, parsed.dom()), "");
  }
  return true;
}

// The text as the road repairs it: after the passes.
std::string preprocessed(std::string_view html) {
  // No value means the passes changed nothing, so the input is copied as it is.
  auto processed = run_preprocessing(html);
  return processed ? std::move(*processed) : std::string(html);
}

TEST(DirectDom, BuildsOnlyWhatTheParserReads) {
  struct Case {
    const char* name;
    std::string html;
    bool direct;  // with copperfern-tl
  };
  // `direct` is the expected decision for copperfern-tl only. asm_tl and the preprocessed text are
  // checked for agreement without an expected decision.
  const Case cases[] = {
      {"plain page", "<!-- c --><p class=a id=b>x &amp; y&nbsp;z</p><ul><li>a<li>b</ul>", true},
      {"empty text", "", true},
      {"conditional comment", "<!--[if lt IE 9]><link rel=x href=y><![endif]--><p>x", true},
      {"comment with a stray <", "<!-- a < b --><p>x", false},
      {"comment ending in a dash", "<!-- a- --><p>x", true},
      {"comment data ending in a dash", "<!--a---><p>x", false},
      {"empty comment", "<!----><p>x", false},
      {"comment with three-step dashes", "<!--a--b--><p>x", true},
      {"comment holding a comment opener at its end", "<!--x<!----><p>y", false},
      {"comment holding a script", "<!--<script>x</script>--><p>y", false},
      {"comment holding a hidden tag", "<!--<p hidden>--><p>y", false},
      {"comment holding a split end tag", "<!--</p\n>--><p>y", false},
      {"comment holding an svg tag", "<!--<svg>--><p>y", false},
      {"noscript holding an iframe", "<p>a<noscript><iframe src=\"x\" style=\"visibility:hidden\"></iframe></noscript>b",
       true},
      {"noscript holding an image", "<noscript><img src=x /></noscript><p>x", true},
      {"noscript holding an open element", "<noscript><b>x</noscript><p>y", false},
      {"noscript holding a stray end tag", "<div><noscript></div>x</noscript></div>", false},
      {"noscript holding a list item", "<ul><li>a<noscript><li>b</noscript></ul>", false},
      {"noscript holding an unterminated tag", "<noscript><a href='x></noscript><p>y", false},
      {"noscript holding a stray <", "<noscript>a < b</noscript><p>y", false},
      {"noscript holding a comment", "<noscript><!-- c --><img src=x></noscript>", true},
      {"noscript holding a comment with dashes", "<noscript><!-- c ---><img src=x></noscript>", false},
      {"xmp and iframe holding markup", "<xmp><b>x</b></xmp><iframe><i>y</i></iframe>", true},
      {"plaintext", "<plaintext><b>x</b>", true},
      {"noscript text only", "<noscript>a &amp; b</noscript>", true},
      {"json-ld script", "<script type=\"application/ld+json\">{\"a\": \"<p>x</p>\"}</script><p>x", true},
      {"json-ld script holding a script tag", "<script type=application/ld+json>\"<script>\"</script>", false},
      {"json-ld script holding a pre tag", "<script type=application/ld+json>\"<pre>\"</script>", false},
      {"json-ld script holding a comment", "<script type=application/ld+json>\"<!-- x\"</script>", false},
      {"other script", "<script>x</script><p>y", false},
      {"style", "<style>p{}</style><p>y", false},
      {"svg with style and script", "<svg><style>a{}</style><script>x &lt; y</script><path d=1/></svg>", true},
      {"svg script holding a comment", "<svg><script><!--x--></script></svg>", false},
      {"style in svg holding markup", "<svg><foreignObject><style><b></style></foreignObject></svg>", true},
      {"script in svg holding a stray <", "<svg><foreignObject><script>a < b</script></foreignObject></svg>", false},
      {"hidden attribute", "<p hidden>x</p><p>y", false},
      {"value holding hidden", "<p title=\"is hidden now\">x</p>", false},
      {"value holding a word with hidden", "<p title=\"unhidden\" class=\"hidden\">x</p>", true},
      {"list item in a cell in a list item", "<ul><li><table><tr><td><li>x</table></ul>", false},
      {"definition list", "<dl><dt>a<dd>b<dt>c</dl>", true},
      {"doctype", "<!DOCTYPE html><p>x", false},
      {"template", "<template><p>x</p></template><p>y", true},
      {"basefont", "<basefont><p>x", false},
      {"frameset", "<frameset><frame src=x></frameset>", false},
      {"svg element with a void name", "<svg><input>x</input></svg>", false},
      {"command", "<command><p>x", true},
      {"attribute name with a quote", "<p a\"b=1>x", false},
      {"attribute name with a dot", "<p a.b=1>x", false},
      {"element name with a dot", "<a.b>x</a.b>", false},
      {"namespaced attributes", "<svg xmlns:xlink=\"x\"><use xlink:href=\"#a\"/></svg>", true},
      {"many attributes", "<p a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 a=10>x", true},
      {"id and class", "<p id=\"\" class=\"\">x</p><p ID=a CLASS=b>y</p>", true},
      {"formatting reopened", "<p><b>x<p>y</b>z", true},
      {"table with text fostered", "<table>a<tr><td>b</table>", true},
      {"textarea and title", "<title>a<b</title><textarea><i>x</textarea>", true},
      {"mathml", "<math><mi>x</mi><annotation-xml encoding=\"text/html\"><p>y</p></annotation-xml></math>", true},
      {"cdata in svg", "<svg><![CDATA[a<b]]></svg>", true},
      {"entities and no-break spaces", "<p>&lt;&gt;&amp;&quot;\xC2\xA0\xC2x</p>", true},
      {"custom element", "<my-card a=b><x-y>z</x-y></my-card>", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_direct(c.html, ParserBackend::Copperfern, c.name), c.direct) << c.name;
    check_direct(c.html, ParserBackend::AsmTl, c.name);
    check_direct(preprocessed(c.html), ParserBackend::Copperfern, std::string(c.name) + " preprocessed");
  }
}

TEST(DirectDom, DeepNesting) {
  // Each tag is 19 bytes, so the input is 3,800,001 bytes, and both backends must still build the
  // document.
  const std::string deep = test::repeat("<div class=\"level\">", 200000) + "x";
  for (ParserBackend backend : kBackends) EXPECT_TRUE(check_direct(deep, backend, "200,000 levels"));
}

// Markup of a few bytes per element is read again rather than held twice.
TEST(DirectDom, DenseMarkupIsReadAgain) {
  struct Case {
    const char* name;
    std::string html;
    bool direct;
  };
  // Three bytes per element, as with "<p>", builds nothing, while the 17-byte "<p>some words</p>"
  // does.
  const Case cases[] = {
      {"paragraphs", test::repeat("<p>", 1000), false},
      {"unclosed formatting in paragraphs", test::repeat("<p><b>x", 1000), false},
      {"paragraphs with words", test::repeat("<p>some words</p>", 1000), true},
  };
  for (const Case& c : cases) EXPECT_EQ(check_direct(c.html, ParserBackend::Copperfern, c.name), c.direct) << c.name;
}

TEST(DirectDom, CorpusPages) {
  const auto pages = test::corpus_pages();
  // Skipped when no corpus pages are found.
  if (pages.empty()) TIDEWELL_SKIP_WITHOUT_CORPUS("corpus pages");
  for (const auto& path : pages) {
    // Pages are preprocessed first. Only agreement is checked here, not whether a document is
    // built.
    const std::string html = preprocessed(test::page_text(path));
    for (ParserBackend backend : kBackends) check_direct(html, backend, path.filename().string());
    // Stops at the first failing page.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DirectDom, Html5libInputs) {
  const auto cases = test::html5lib_cases();
  if (cases.empty()) TIDEWELL_SKIP_WITHOUT_CORPUS("html5lib tree-construction files");
  for (const auto& c : cases) {
    // Inputs that are not valid UTF-8 are skipped.
    if (!is_valid_utf8(c.data)) continue;
    for (ParserBackend backend : kBackends) {
      check_direct(c.data, backend, c.where);
      check_direct(preprocessed(c.data), backend, c.where + " preprocessed");
    }
    // Stops at the first failing input.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DirectDom, RandomMarkup) {
  // The seed is fixed so a failure reproduces, and each round passes a size of 1 to 200 to the
  // generator.
  test::MarkupGenerator gen(20261213);
  for (int round = 0; round < 3000; ++round) {
    const std::string html = gen.markup(1 + gen.below(200));
    for (ParserBackend backend : kBackends) {
      check_direct(html, backend, "round " + std::to_string(round));
      check_direct(preprocessed(html), backend, "round " + std::to_string(round) + " preprocessed");
    }
    // Stops at the first failing round.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace tidewell
