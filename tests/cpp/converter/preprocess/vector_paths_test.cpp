// The text passes and the input preparation give the same text whichever
// vector kernels run their long scans (AVX2 or the x86-64 baseline), on
// random markup and on hostile shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_classes.hpp"
#include "converter/entry/input_guard.hpp"
#include "converter/preprocess/preprocessing.hpp"
#include "converter/repair/repair.hpp"

namespace tidewell {
namespace {

using scan::VectorPath;

// Runs every preprocessing pass and the input preparation on the same text twice, once with the
// baseline kernels selected and once with AVX2, and asserts that the results match entry for
// entry. Inputs come from two sources. One is random joins of the markup fragments below, mixed
// with NULs and long single-byte runs. The other is a fixed list of large, hostile inputs. The
// vector path is chosen through scan::use_vector_path and is put back after each comparison.
const char* const kPieces[] = {
    "<li>", "<LI>", "</li>", "<dt>", "<dd>", "<ul>", "</ul>", "<ol>", "<dl>", "<menu>", "<pre>", "</pre>",
    "<code>", "<script>", "</script>", "<script type=\"application/ld+json\">", "<style>", "</style\n>", "<svg>",
    "</svg>", "<head>", "<br/>", "<hr/>", "<img/>", "<x-y/>", "<a b=c/>", "<div hidden>", "<p hidden>", " hidden",
    "<!DOCTYPE html>", "<!---->", "<!-->", "<!--->", "<!--", "-->", "--->", "---->", "<![CDATA[", "<?x ?>", "<", ">",
    "/>", "/", "\"", "'", "=", " ", "\n", "\r", "\r\n", "\t", "\f", "&", "</div\n>", "</div  >", "<div class=\"a>b\">",
    "<a title='<li>'>", "</", "<3", "< ", "<textarea>", "</textarea>", "<title>", "<noscript>", "\xC3\xA9", "\xFF",
    "\xE2\x80", "dd", "DD", "x", "<b>", "<my-el>", "<a href=/a/>", "<img src=x />", "<p/>",
};

// A xorshift generator with three shift-and-xor steps per draw, so a fixed seed gives the same
// sequence on every run.
struct Rng {
  std::uint64_t state;
  std::size_t below(std::size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Reduces by modulo, so n must be nonzero; every caller here passes a positive constant or an
    // array size.
    return static_cast<std::size_t>(state % n);
  }
};

std::string random_markup(Rng& rng, std::size_t pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Each rng.below call draws afresh. About one piece in ten is a NUL byte. Of the rest, about
    // one in six is a run of 0 to 119 copies of one byte from a ten-byte alphabet; the others are
    // fragments from kPieces.
    if (rng.below(10) == 0) {
      text.push_back('\0');
    } else if (rng.below(6) == 0) {
      text.append(rng.below(120), "ab <>-d\"'\n"[rng.below(10)]);
    } else {
      text += kPieces[rng.below(std::size(kPieces))];
    }
  }
  return text;
}

std::vector<std::string> hostile_inputs() {
  auto repeat = [](std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  // The entries stress long scans: a 1,048,576-byte attribute or comment body, 5,000,000 bytes of
  // open divs, and tens of thousands of unterminated tags, raw-text openers and bad bytes. The NUL
  // entry is built from a string_view of length 5 so that the embedded zero byte is kept.
  return {
      "<a title=\"" + std::string(1 << 20, 'x') + "\">y</a><li>z",  // a huge attribute
      "<!--" + std::string(1 << 20, '-'),                            // an unterminated comment
      "<!--" + std::string(100000, 'd') + "--->x<li>",
      repeat("<div>", 1000000),                                       // deep nesting
      repeat("<ul><li>", 100000),
      repeat("<a b=\"", 50000),                                       // unterminated tags
      repeat("<a b='<li>", 50000),
      repeat("<script>x", 20000),
      repeat("<style>x</styl", 20000),
      repeat("<p hidden><div hidden>", 20000),
      repeat(std::string_view("<p\0\r>", 5), 50000),                  // NUL and CR
      repeat("\xFF\xC3<\xE2\x80", 50000),                             // invalid UTF-8
      repeat("<br/><a/ >", 50000),
      repeat("</li \n \r", 50000),
  };
}

// Every pass, the whole preprocessing, the self-closing rewrite and the
// input preparation, as text (a refusal or "unchanged" written out).
std::vector<std::string> outcomes(std::string_view text) {
  using Pass = std::optional<std::string> (*)(std::string_view);
  // Eleven passes fill outcome indices 0 to 10, and prepare_input adds index 11, so a failure's
  // index names the pass.
  const Pass passes[] = {strip_script_and_style, remove_hidden_elements, normalize_comment_endings,
                         join_split_end_tags, close_open_list_items, normalize_markup_for_parser,
                         normalize_markup_for_fast_parser, normalize_empty_comments, run_preprocessing,
                         rewrite_self_closing_tags, space_self_closing_tags};
  std::vector<std::string> out;
  for (Pass pass : passes) {
    const std::optional<std::string> result = pass(text);
    // The prefix keeps a pass that returns text apart from one that returns nothing.
    out.push_back(result ? "changed:" + *result : "unchanged");
  }
  const PreparedInput prepared = prepare_input(text);
  // A refusal is checked first, so it is reported even when owned text is also set.
  out.push_back(prepared.refusal ? "refused:" + *prepared.refusal
                                 : prepared.owned ? "prepared:" + *prepared.owned : "unchanged");
  return out;
}

void expect_same_on_both_paths(std::string_view text, const char* what) {
  const VectorPath before = scan::vector_path();
  scan::use_vector_path(VectorPath::Baseline);
  const std::vector<std::string> baseline = outcomes(text);
  scan::use_vector_path(VectorPath::Avx2);
  const std::vector<std::string> wide = outcomes(text);
  // The path is restored before any assertion, because ASSERT_EQ returns early and would otherwise
  // leave AVX2 selected for later tests.
  scan::use_vector_path(before);
  for (std::size_t k = 0; k < baseline.size(); ++k) {
    ASSERT_EQ(baseline[k], wide[k]) << what << ", outcome " << k << ", input of " << text.size() << " bytes";
  }
}

TEST(VectorPaths, PassesAgreeOnRandomMarkup) {
  Rng rng{0x9E3779B97F4A7C15ull};
  for (int round = 0; round < 1500; ++round) {
    // Every tenth round (0, 10, 20, ...) draws 1 to 300 pieces; the other rounds draw 1 to 30.
    expect_same_on_both_paths(random_markup(rng, 1 + rng.below(round % 10 == 0 ? 300 : 30)), "random markup");
  }
}

TEST(VectorPaths, PassesAgreeOnHostileShapes) {
  for (const std::string& text : hostile_inputs()) expect_same_on_both_paths(text, "hostile shape");
}

}  // namespace
}  // namespace tidewell
