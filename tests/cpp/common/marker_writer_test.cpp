#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/marker_writer.hpp"

using tidewell::kAnySide;
using tidewell::kPunctSide;
using tidewell::kSpaceSide;
using tidewell::kWordSide;
using tidewell::MarkerReading;
using tidewell::MarkerWriter;
using tidewell::RunEdges;

namespace {

std::string settled(std::string_view run, RunEdges edges = {}) {
  MarkerWriter writer;
  std::string out;
  std::vector<std::size_t> none;
  EXPECT_EQ(writer.settle(run, edges, "", out, none), MarkerReading::kReads) << run;
  return out;
}

struct Case {
  const char* run;
  const char* markdown;
};

// Placeholders: \xF8 \xF9 strong, \xFA \xFB emphasis, \xF5 \xF6
// strikethrough, \xFC \xFD \xFE a link (\xF7 for \xFC: one that may be
// written "<address>").
TEST(MarkerWriter, RunsAreSettled) {
  for (const Case& c : {
           Case{"\xF8x\xF9y", "**x**y"},
           // elements side by side of one kind are one pair
           Case{"\xF8x\xF9\xF8y\xF9", "**xy**"},
           // opened before the run, and left open at its end
           Case{"x y\xFB z", "*x y* z"},
           Case{"\xF8x y", "**x y**"},
           // a blank line ends the pair's paragraph
           Case{"\xF8" "a  \n\nb\xF9", "**a**  \n\n**b**"},
           // around a link beside letters: inside its brackets
           Case{"a\xF8\xFC[x\xFD](u)\xFE\xF9" "b", "a[**x**](u)b"},
           Case{"a \xF8\xFC[x\xFD](u)\xFE\xF9 b", "a **[x](u)** b"},
           // markers that would meet: the other character for one pair
           Case{"\xFA" "a\xFB\xF8.\xF9", "_a_**.**"},
           // no writing reads: the pair is left out, code spans that meet
           // there are one
           Case{"x`a`\xF8`b`\xF9y", "x`ab`y"},
           Case{"a\xF8.\xF9" "b", "a.b"},
       }) {
    EXPECT_EQ(settled(c.run), c.markdown) << c.run;
  }
}

// The moves after the marker characters and links, in their order.
TEST(MarkerWriter, Moves) {
  for (const Case& c : {
           // each pair in its own character tells the pair whose marker
           // cannot stand where it is: the emphasis, not the strong
           // emphasis that meets it
           Case{"ab\xFA(cd\xF8" "ef\xF9\xFB", "ab(*cd**ef***"},
           // a pair that cannot open before its first character opens
           // after it, one that cannot close after its last code span
           // closes before it
           Case{"ab\xFA\xF8:\xF9" "cd\xFB", "ab:*cd*"},
           Case{"Note\xFA(see)\xFB\xFAhere\xFB now", "Note(*see)here* now"},
           Case{"Item\xF8\\_\xF9\xF8\xFAword\xFB\xF9 next", "Item\\_***word*** next"},
           Case{"\xFA\xF8" "ab\xF9`cd`\xFB" "ef", "***ab***`cd`ef"},
           Case{"\xF8\xFA" "ab\xFB" "cd,\xF9" "ef", "***ab*cd**,ef"},
           Case{"ab\xF5~cd\xF6", "ab\\~~~cd~~"},
       }) {
    EXPECT_EQ(settled(c.run), c.markdown) << c.run;
  }
}

TEST(MarkerWriter, Strikethrough) {
  for (const Case& c : {
           Case{"\xF5x\xF6y", "~~x~~y"},
           Case{"\xF5" "a\xF6\xF5" "b\xF6", "~~ab~~"},
           // over the stretch of another pair: outside it
           Case{"\xF5\xF8x\xF9\xF6", "~~**x**~~"},
           // never flipped: where "~~" cannot stand, it is left out
           Case{"a\xF5.\xF6" "b", "a.b"},
           // a '~' of the text beside its markers is text
           Case{"a~\xF5" "b\xF6", "a\\~~~b~~"},
           Case{"\xF5x\xF6~y", "~~x~~\\~y"},
           // beside emphasis, each reads in its own character
           Case{"\xFA" "a\xFB\xF5.\xF6", "*a*~~.~~"},
       }) {
    EXPECT_EQ(settled(c.run), c.markdown) << c.run;
  }
}

TEST(MarkerWriter, CodeSpanEdges) {
  for (const Case& c : {
           // the white space at a code span's edge goes outside it and the
           // markers where they would not stand beside the span
           Case{"\xF5`a `\xF6" "b", "~~`a`~~ b"},
           Case{"a\xFA` b`\xFB", "a *`b`*"},
           // where they read beside it, the span stays as it is
           Case{"\xF8`a `\xF9 b", "**`a `** b"},
           // a code span of white space alone shows nothing: no pair
           // starts or ends with it
           Case{"\xF8" "a` `\xF9" "b", "**a**` `b"},
       }) {
    EXPECT_EQ(settled(c.run), c.markdown) << c.run;
  }
}

TEST(MarkerWriter, Links) {
  for (const Case& c : {
           // a link whose text is its address is "<address>" where no
           // marker goes inside it
           Case{"\xF7[https://x.y\xFD](https://x.y)\xFE", "<https://x.y>"},
           Case{"a \xF8\xF7[https://x.y\xFD](https://x.y)\xFE\xF9 b", "a **<https://x.y>** b"},
           Case{"\xF8\xF7[https://x.y\xFD](https://x.y)\xFE\xF9s", "[**https://x.y**](https://x.y)s"},
           // a link that shows no text stands outside the pairs at its
           // side, as written
           Case{"ab\xFA\xFC[\xFD](/q)\xFE" "cd\xFB", "ab[](/q)*cd*"},
           Case{"\xF8" "ab\xFC[\xFD](/q)\xFE\xF9" "cd", "**ab**[](/q)cd"},
           Case{"ab\xFA\xFC\xFD/q\xFE cd\xFB", "ab/q *cd*"},
       }) {
    EXPECT_EQ(settled(c.run), c.markdown) << c.run;
  }
}

// What follows a run may not be known yet (the stream has not read on):
// a plan is made only where it is the plan for every neighbour.
TEST(MarkerWriter, AfterNotKnownYet) {
  const RunEdges unknown{kSpaceSide, kAnySide};
  EXPECT_EQ(settled("\xFAx\xFB", unknown), "*x*");
  MarkerWriter writer;
  std::string out = "kept";
  std::vector<std::size_t> none;
  EXPECT_EQ(writer.settle("\xFAx.\xFB", unknown, "", out, none), MarkerReading::kNotKnown);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(writer.read_as_written("\xFAx.\xFB", unknown), MarkerReading::kNotKnown);
  EXPECT_EQ(writer.read_as_written("\xFAx.\xFB", RunEdges{kSpaceSide, kWordSide}), MarkerReading::kMisreads);
  EXPECT_EQ(writer.read_as_written("\xFAx.\xFB", RunEdges{kSpaceSide, kSpaceSide | kPunctSide}),
            MarkerReading::kReads);
  EXPECT_EQ(writer.read_as_written("\xFAx\xFB", unknown), MarkerReading::kReads);
  // What stands before counts as well.
  EXPECT_EQ(writer.read_as_written("\xFA.x\xFB", RunEdges{kAnySide, kSpaceSide}), MarkerReading::kNotKnown);
}

TEST(MarkerWriter, PlacesFollowTheirBytes) {
  MarkerWriter writer;
  std::string out;
  std::vector<std::size_t> places = {1, 2, 4};  // the strong's opening, 'b', 'c'
  writer.settle("a\xF8" "b\xF9" "c", RunEdges{}, "", out, places);
  EXPECT_EQ(out, "a**b**c");
  EXPECT_EQ(places, (std::vector<std::size_t>{1, 3, 6}));
}

TEST(MarkerWriter, FindsPlaceholders) {
  using tidewell::find_marker_placeholder;
  // (A four-byte character starts with 0xF0: no placeholder.)
  const std::string text = "abc\xF0\x9F\x98\x80 defghij klmno\xF5pq";
  EXPECT_EQ(find_marker_placeholder(text), text.find('\xF5'));
  EXPECT_EQ(find_marker_placeholder(text, text.find('\xF5') + 1), std::string::npos);
  EXPECT_EQ(find_marker_placeholder("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xFE"), 8u);
}

}  // namespace
