// The structural round of convert_document (step 5) after a repair: skipped
// where repairing the text again would give it byte for byte, kept where it
// may not.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "converter/document/convert_document.hpp"
#include "converter/dom/dom_context.hpp"
#include "converter/preprocess/preprocessing.hpp"
#include "converter/repair/repair.hpp"
#include "html_parser/parser.hpp"
#include "support/corpus.hpp"

namespace tidewell {
namespace {

// A text repaired and preprocessed, as convert_document takes it after a
// repair, and whether convert_document takes it for a fixpoint of that.
struct RoadText {
  std::string text;
  bool fixpoint = false;
};

RoadText repaired(std::string_view html) {
  RepairedDocument repair = repair_html_checked(html);
  if (auto processed = run_preprocessing(repair.text)) return {std::move(*processed), false};
  return {std::move(repair.text), repair.reads_back};
}

// Steps 1 and 2 of convert_document for a text that holds a comment.
RoadText after_first_repair(std::string_view html) {
  std::string text(html);
  if (auto processed = run_preprocessing(text)) text = std::move(*processed);
  EXPECT_TRUE(has_hyphenated_tag_name(text)) << html;
  return repaired(text);
}

bool structural_check_fires(const std::string& text) {
  ParseResult parsed = parse_document(ParserBackend::Copperfern, text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return false;
  const DomContext context = build_dom_context(parsed.dom().top_level, parsed.dom(), text.size());
  return needs_structural_repair(parsed.dom(), context);
}

std::string convert(std::string_view html, OutputFormat format = OutputFormat::Markdown) {
  ConversionOptions options;
  options.output_format = format;
  Outcome<DocumentConversion> result = convert_document(html, options, nullptr, nullptr);
  EXPECT_TRUE(result.ok()) << html;
  return result.ok() ? result.value().content : std::string();
}

// A block in an inline element, a row in a paragraph: the check fires on
// the repaired text too, which the repair writes back byte for byte, so
// the round would parse the very same text again. The output is the one
// the road gave with the round.
TEST(StructuralRound, SkippedWhereTheRepairIsAFixpoint) {
  const std::string html = "<!----><p>x</p><span><div>y</div>z</span><table><tr><td>c</td></tr></table>";
  const RoadText first = after_first_repair(html);
  EXPECT_TRUE(first.fixpoint);
  EXPECT_TRUE(structural_check_fires(first.text));
  EXPECT_EQ(repaired(first.text).text, first.text);
  EXPECT_EQ(convert(html), "x\n\ny\n\nz\n\n| c |\n| --- |\n");
  EXPECT_EQ(convert(html, OutputFormat::PlainText), "x\n\ny\n\nz\n\nc\n");
}

// Where the repair is no fixpoint, the round stays, and with it the output.
TEST(StructuralRound, KeptWhereTheRepairIsNoFixpoint) {
  // The parse drops the line feed after <pre>: the repaired text keeps the
  // second one, which the next repair drops. Without the round the plain
  // text would start with an empty line ("\nx\n").
  const std::string pre = "<!----><span><div><pre>\n\nx</pre></div></span>";
  RoadText first = after_first_repair(pre);
  EXPECT_FALSE(first.fixpoint);
  EXPECT_TRUE(structural_check_fires(first.text));
  EXPECT_NE(repaired(first.text).text, first.text);
  EXPECT_EQ(convert(pre, OutputFormat::PlainText), "x\n");
  EXPECT_EQ(convert(pre), "```\nx\n```\n");

  // The list pass closes the term at the list item that the tree holds
  // inside it (the pass took "</dd>" for the term's end): the text is no
  // longer one the repair wrote, and the next repair drops the "</dt>" that
  // the pass left after the item.
  const std::string list = "<!----><span><div>y</div></span><dl><dt>a</dd><li>b</li></dl>c";
  first = after_first_repair(list);
  EXPECT_FALSE(first.fixpoint);
  EXPECT_TRUE(structural_check_fires(first.text));
  EXPECT_NE(repaired(first.text).text, first.text);
  EXPECT_EQ(convert(list), "y\n\na  \n- b\n\nc\n");
}

// Over every corpus page and html5lib tree-construction input, alone and
// behind a comment: where a repaired text is taken for a fixpoint, it is one.
TEST(StructuralRound, FixpointClaimHoldsOnCorpusAndHtml5lib) {
  std::vector<std::string> inputs;
  for (const std::filesystem::path& page : test::corpus_pages()) inputs.push_back(test::read_file(page));
  for (test::Html5libCase& c : test::html5lib_cases()) inputs.push_back(std::move(c.data));
  if (inputs.empty()) TIDEWELL_SKIP_WITHOUT_CORPUS("corpus");
  std::size_t claims = 0;
  for (const std::string& input : inputs) {
    for (const std::string& html : {input, "<!---->" + input}) {
      std::string text = html;
      if (auto processed = run_preprocessing(text)) text = std::move(*processed);
      const RoadText once = repaired(text);
      if (!once.fixpoint) continue;
      ++claims;
      EXPECT_EQ(repaired(once.text).text, once.text) << html.substr(0, 300);
    }
  }
  EXPECT_GT(claims, inputs.size());
}

// Random markup of the tree builder's hard cases (tables, forms, formatting
// across blocks, headings, foreign content, raw text, templates, selects,
// framesets, references that give a carriage return, odd comments and
// attribute names), alone and behind a comment: where a repaired text is
// taken for a fixpoint, it is one. (The same check held over 7 million
// such inputs, each alone and behind a comment, when the claim was made.)
TEST(StructuralRound, FixpointClaimHoldsOnRandomMarkup) {
  static const char* const kTags[] = {
      "a", "b", "i", "em", "code", "span", "nobr", "font", "p", "div", "li", "ul", "ol", "dl", "dt", "dd",
      "table", "caption", "colgroup", "col", "tbody", "tr", "td", "th", "form", "input", "select", "option",
      "optgroup", "button", "textarea", "pre", "listing", "plaintext", "xmp", "iframe", "noscript", "script",
      "style", "title", "template", "svg", "math", "foreignObject", "desc", "mi", "mtext", "annotation-xml",
      "object", "marquee", "h1", "h2", "h3", "blockquote", "frameset", "frame", "head", "body", "html", "br",
      "hr", "img", "ruby", "rt", "rp", "selectedcontent", "x-y", "g", "path"};
  static const char* const kAttributes[] = {
      "", " class=x", " title='/>'", " \"a=1", " 'q='/>'", " <x=1", " =y", " href=u", " encoding=\"text/html\"",
      " color=red", " type=hidden", " selected", " hidden", " a=&#13;", " b=\"&amp;&lt;&nbsp;\""};
  static const char* const kTexts[] = {
      "x", " ", "\n", "\n\n", "&amp;", "&lt;", "&#13;", "&#x0d;", "&#10;", "&nbsp;", "\xC2\xA0", "<", ">", "&",
      "\"", "'", "=", "/>", "-->", "--!>", "<!", "]]>", "\xC3\xA9", "\xF0\x9F\x98\x80", "\t", "&#0;", "&#x80;"};
  static const char* const kOthers[] = {
      "<!---->", "<!--->", "<!-->", "<!-- x -->", "<!--a--->", "<!--a--!>", "<!--<!-->", "<!--<!--->",
      "<?pi x?>", "</ x>", "<!x>", "<![CDATA[a<b]]>", "<!DOCTYPE html>", "<!DOCTYPE foo>",
      "<!doctype html public \"-//W3C//DTD HTML 4.01 Transitional//EN\">"};
  std::mt19937 rng(39);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t claims = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string html;
    const std::size_t tokens = 1 + pick(40);
    for (std::size_t k = 0; k < tokens; ++k) {
      const std::size_t kind = pick(100);
      if (kind < 40) {
        html += '<';
        html += kTags[pick(std::size(kTags))];
        for (std::size_t a = pick(3); a > 0; --a) html += kAttributes[pick(std::size(kAttributes))];
        html += pick(12) == 0 ? "/>" : ">";
      } else if (kind < 65) {
        html += "</";
        html += kTags[pick(std::size(kTags))];
        html += '>';
      } else if (kind < 93) {
        html += kTexts[pick(std::size(kTexts))];
      } else {
        html += kOthers[pick(std::size(kOthers))];
      }
    }
    for (const std::string& input : {html, "<!---->" + html}) {
      std::string text = input;
      if (auto processed = run_preprocessing(text)) text = std::move(*processed);
      const RoadText once = repaired(text);
      if (!once.fixpoint) continue;
      ++claims;
      ASSERT_EQ(repaired(once.text).text, once.text) << input;
    }
  }
  EXPECT_GT(claims, 10000u);
}

}  // namespace
}  // namespace tidewell
