// What the repair asks of the passes before it skips them: where it is told
// that the passes leave a stretch, a tag or an attribute alone, running them
// must change nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/raw_text.hpp"
#include "common/tags.hpp"
#include "converter/preprocess/preprocessing.hpp"

namespace tidewell {
namespace {

// Checks the repair's verbatim predicates against the preprocessing passes themselves. The random
// test wraps stretches in the markup the repair writes for each verbatim kind. Whenever
// passes_leave_verbatim says the passes leave a stretch alone, run_preprocessing must return
// nothing. A table of cases fixes the predicate's expected answers. passes_keep_attribute and
// passes_keep_raw_text_element are checked on fixed examples and against remove_hidden_elements,
// and ListItemTags, fed one tag at a time, must predict exactly when close_open_list_items changes
// a text. random_text joins 1 to `most` pieces, each picked by the caller's generator.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t most) {
  std::string out;
  for (std::size_t k = 1 + rng() % most; k > 0; --k) out += pieces[rng() % pieces.size()];
  return out;
}

// Fragments that touch each pass: comment openers and closers, raw-text and svg tags, hidden
// attributes, list tags, split end tags, quotes and stray brackets.
const std::vector<std::string> kPieces = {
    "a",         " ",        "\n",        "'",        "\"",       ">",          "<",          "-",
    "<!--",      "-->",      "<!",        "</",       "<?x>",     "<b>",        "</b>",       "<svg>",
    "</svg>",    "<script>", "<style>",   "<p hidden>", " hidden ", "<a title='x>y'>", "<li>", "</li>",
    "<ul>",      "<pre>",    "</p\n>",    "</p >",    "<![CDATA[", "<br/>",     "<img/>",     "<!doctype html>",
    "<! DOCTYPE", "<3",      "</ p>",     "<![endif]", "<img src=x />", "<div class=\"a\">", "=", "/"};

// Builds the text around `stretch` as the repair writes a stretch of `kind`;
// false when no repaired text holds such a stretch.
bool surround(const std::string& stretch, VerbatimText kind, std::string& text) {
  // Comment data is refused in three cases. It is refused when empty. It is refused when it ends
  // in a dash, which would meet the closer as "--->". It is refused when it holds "-->" or "--!>",
  // which would end the comment inside the stretch.
  if (kind == VerbatimText::CommentData) {
    if (stretch.empty() || stretch.back() == '-' || stretch.find("-->") != std::string::npos ||
        stretch.find("--!>") != std::string::npos) {
      return false;
    }
    text = "<div><!--" + stretch + "--></div>";
    return true;
  }
  // The element whose text it is, which ends at its end tag.
  struct Around {
    VerbatimText kind;
    const char* element;
    const char* before;
    const char* after;
  };
  // One wrapping for each remaining kind; InSvg places the stretch in a style element under svg.
  static const Around kAround[] = {
      {VerbatimText::Markup, "noscript", "<div><noscript>", "</noscript></div>"},
      {VerbatimText::JsonLdScript, "script", "<div><script type=\"application/ld+json\">", "</script></div>"},
      {VerbatimText::InSvg, "style", "<svg><style>", "</style></svg>"},
  };
  for (const Around& a : kAround) {
    if (a.kind != kind) continue;
    // A stretch that holds the element's own end tag, such as "</noscript>" for Markup, would
    // close the element early, so no repaired text holds it.
    if (scan::find_end_tag(stretch, 0, a.element) != scan::npos) return false;
    text = a.before + stretch + a.after;
    return true;
  }
  return false;
}

TEST(VerbatimText, PassesLeaveWhatTheyAreSaidToLeave) {
  const VerbatimText kinds[] = {VerbatimText::CommentData, VerbatimText::Markup, VerbatimText::JsonLdScript,
                                VerbatimText::InSvg};
  std::mt19937 rng(20261213);
  std::size_t left_alone = 0;
  // The seed is fixed so a failure reproduces; there are 20,000 stretches of 1 to 6 pieces each.
  for (int round = 0; round < 20000; ++round) {
    const std::string stretch = random_text(rng, kPieces, 6);
    for (VerbatimText kind : kinds) {
      std::string text;
      if (!surround(stretch, kind, text)) continue;
      const bool in_svg = kind == VerbatimText::InSvg;
      // For comment data the predicate gets the stretch with its closing "-->", as in the Cases
      // table below.
      const std::string given = kind == VerbatimText::CommentData ? stretch + "-->" : stretch;
      // Only a yes is tested. A stretch the predicate declines is never run, so the predicate may
      // be cautious but must not say yes wrongly.
      if (!passes_leave_verbatim(given, kind, in_svg)) continue;
      ++left_alone;
      // No value from run_preprocessing means no pass changed the text.
      EXPECT_FALSE(run_preprocessing(text).has_value()) << text;
    }
    // Stops after the first failing round instead of reporting thousands.
    if (::testing::Test::HasFailure()) return;
  }
  // Guards against a filter that rejects every stretch, which would let the test pass without
  // running any pass.
  EXPECT_GT(left_alone, 0u);
}

TEST(VerbatimText, Cases) {
  struct Case {
    const char* name;
    std::string text;
    VerbatimText kind;
    bool left;
  };
  // Comment-data texts end in "-->" as the predicate receives them, and `left` is the expected
  // answer.
  const Case cases[] = {
      {"conditional comment", "[if lt IE 9]><link rel=x href=y><![endif]-->", VerbatimText::CommentData, true},
      {"downlevel-revealed opener", "[if gt IE 8]><!-->", VerbatimText::CommentData, true},
      {"comment holding an empty comment's start", "x<!-->", VerbatimText::CommentData, true},
      {"stray <", " a < b -->", VerbatimText::CommentData, false},
      {"script in a comment", "<script>x</script>-->", VerbatimText::CommentData, false},
      {"script end tag in a comment", " </script> -->", VerbatimText::CommentData, true},
      {"hidden tag in a comment", "<p hidden>-->", VerbatimText::CommentData, false},
      {"quote running past the stretch", "<a title='x>-->", VerbatimText::CommentData, false},
      {"split end tag", "</p\n>-->", VerbatimText::CommentData, false},
      {"end tag with a space", "</p >-->", VerbatimText::CommentData, false},
      {"end tag with a space inside", "</p x>-->", VerbatimText::CommentData, true},
      {"cdata outside svg", "<![CDATA[x]]>-->", VerbatimText::CommentData, true},
      {"image in noscript", "<img src=\"x\" style=\"visibility:hidden\">", VerbatimText::Markup, true},
      {"list item in noscript", "<li>x", VerbatimText::Markup, false},
      {"comment in noscript", "<!-- x --><img src=x>", VerbatimText::Markup, true},
      {"comment with three dashes in noscript", "<!-- x ---><img src=x>", VerbatimText::Markup, false},
      {"unterminated comment in noscript", "<!-- x", VerbatimText::Markup, false},
      {"html in a json-ld string", "{\"a\": \"<p>x</p><ol><li>y</li></ol>\"}", VerbatimText::JsonLdScript, true},
      {"pre in a json-ld string", "{\"a\": \"<pre>\"}", VerbatimText::JsonLdScript, false},
      {"stray < in json-ld", "{\"a\": \"1 < 2\"}", VerbatimText::JsonLdScript, true},
      {"stray < in svg style", "a < b", VerbatimText::InSvg, false},
      {"svg script start in svg style", "<script>", VerbatimText::InSvg, false},
      {"link in svg style", "<a href=x>", VerbatimText::InSvg, true},
      {"svg end in svg style", "</svg>", VerbatimText::InSvg, false},
  };
  for (const Case& c : cases) {
    // in_svg follows the kind, as in the random test.
    EXPECT_EQ(passes_leave_verbatim(c.text, c.kind, c.kind == VerbatimText::InSvg), c.left) << c.name;
  }
}

TEST(VerbatimText, AttributesAndRawTextElements) {
  // The value is passed with its closing quote. Kept: hidden as a word in a class value, inside
  // another word, or within the attribute name data-hidden. Not kept: an attribute named hidden in
  // any case, or a title value that holds hidden as a word.
  EXPECT_TRUE(passes_keep_attribute("class", "nav-btn hidden\""));
  EXPECT_TRUE(passes_keep_attribute("class", "unhidden x\""));
  EXPECT_TRUE(passes_keep_attribute("data-hidden", "x\""));
  EXPECT_FALSE(passes_keep_attribute("hidden", "\""));
  EXPECT_FALSE(passes_keep_attribute("HIDDEN", "x\""));
  EXPECT_FALSE(passes_keep_attribute("title", "is hidden now\""));
  EXPECT_FALSE(passes_keep_attribute("title", "a hidden=b\""));
  // A JSON-LD script is kept outside svg; a plain script or style is kept only when the second
  // argument marks it as inside svg.
  EXPECT_TRUE(passes_keep_raw_text_element("<script type=\"application/ld+json\">", false));
  EXPECT_FALSE(passes_keep_raw_text_element("<script type=\"text/javascript\">", false));
  EXPECT_FALSE(passes_keep_raw_text_element("<style>", false));
  EXPECT_TRUE(passes_keep_raw_text_element("<style>", true));
  EXPECT_TRUE(passes_keep_raw_text_element("<script>", true));
  // Each against the pass itself, in a start tag as the repair writes it.
  for (const std::string value : {"nav-btn hidden", "is hidden now", "a hidden=b", "x"}) {
    const std::string text = "<p title=\"" + value + "\">x</p>";
    // Keeping the attribute must coincide with remove_hidden_elements returning nothing for the
    // same value in a title attribute.
    EXPECT_EQ(passes_keep_attribute("title", value + "\""), !remove_hidden_elements(text).has_value()) << value;
  }
}

// The list-item pass's state over tags alone, against the pass.
TEST(VerbatimText, ListItemTagsAgreeWithThePass) {
  // List items and their containers, elements that hold text verbatim, unrelated elements, and
  // mixed-case spellings.
  const char* const kNames[] = {"li", "dt", "dd", "ol", "ul", "dl", "menu", "dir", "pre", "code",
                                "script", "style", "div", "p", "LI", "Ul", "span", "b"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    ListItemTags tags;
    bool inserts = false;
    for (std::size_t k = 1 + rng() % 12; k > 0; --k) {
      const std::string name = kNames[rng() % std::size(kNames)];
      // About one tag in three is an end tag, and each tag is bare, with no attributes.
      const bool end_tag = rng() % 3 == 0;
      text += (end_tag ? "</" : "<") + name + ">";
      // A false from tag, or from finish at the end of the text, marks a point where the pass
      // would change the text.
      if (!tags.tag(tag_id_ignore_case(name), end_tag)) inserts = true;
    }
    if (!tags.finish()) inserts = true;
    // inserts must be true exactly when the pass returns a changed text.
    ASSERT_EQ(inserts, close_open_list_items(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace tidewell
