/*
 * Tests end_of, which sorts how a piece of Markdown output ends into named states, and the helpers
 * that append separators to output or strip a hard break from it. Each case checks every predicate
 * against one literal string, so a string meant to have one state also proves that it lacks the
 * others. Separator helpers edit in place, so each one runs on a fresh copy of the same starting
 * text.
 */
#include "converter/walk/output.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewell {
namespace {

// Each named state against outputs that just have it and just miss it.
TEST(OutputEnd, NamedStates) {
  // One flag per predicate, in the order the loop checks them. The rows fill these fields by
  // position, so a new field must be added to every row.
  struct Case {
    const char* text;
    bool blank_line, line_start, single_break, space, list_marker, item_start, fence, cell_boundary, hard_break,
        quotation;
  };
  // A task box after the marker ("- [x] ") still starts an item but is no longer a list marker. A
  // quoted line followed by a space-only line and a blank line stays in the quotation. An unquoted
  // line after it ("> q\nb\n") leaves the quotation.
  for (const Case& c : {
           // Empty output counts as a line start, and as none of the other states.
           Case{"", false, true, false, false, false, false, false, false, false, false},
           Case{"a", false, false, false, false, false, false, false, false, false, false},
           Case{"a\n", false, true, true, false, false, false, false, false, false, false},
           Case{"a\n\n", true, true, false, false, false, false, false, false, false, false},
           Case{"\n", false, true, true, false, false, false, false, false, false, false},
           Case{"a ", false, false, false, true, false, false, false, false, false, false},
           Case{"- ", false, false, false, true, true, true, false, false, false, false},
           Case{"1. ", false, false, false, true, true, true, false, false, false, false},
           Case{"- [x] ", false, false, false, true, false, true, false, false, false, false},
           Case{"```\n", false, true, true, false, false, false, true, false, false, false},
           Case{"| a |", false, false, false, false, false, false, false, true, false, false},
           Case{"a<br>", false, false, false, false, false, false, false, true, false, false},
           Case{"a  \n", false, true, true, false, false, false, false, false, true, false},
           Case{"a\\\n", false, true, true, false, false, false, false, false, true, false},
           Case{"> q\n", false, true, true, false, false, false, false, false, false, true},
           Case{"> q\n \n\n", true, true, false, false, false, false, false, false, false, true},
           Case{"> q\nb\n", false, true, true, false, false, false, false, false, false, false},
       }) {
    // end_of is computed once per case, and every predicate reads that same result.
    const OutputEnd end = end_of(c.text);
    EXPECT_EQ(end.is_blank_line(), c.blank_line) << c.text;
    EXPECT_EQ(end.is_line_start(), c.line_start) << c.text;
    EXPECT_EQ(end.is_single_line_break(), c.single_break) << c.text;
    EXPECT_EQ(end.is_space(), c.space) << c.text;
    EXPECT_EQ(end.is_list_marker(), c.list_marker) << c.text;
    EXPECT_EQ(end.is_item_start(), c.item_start) << c.text;
    EXPECT_EQ(end.is_fence_line(), c.fence) << c.text;
    // With the djot flag off, both a table pipe and a bare "<br>" end a cell.
    EXPECT_EQ(end.is_cell_boundary(false), c.cell_boundary) << c.text;
    EXPECT_EQ(end.is_hard_break(), c.hard_break) << c.text;
    EXPECT_EQ(end.is_in_quotation(), c.quotation) << c.text;
  }
  EXPECT_TRUE(end_of("(").is_open_paren());
  // djot's cell break is raw HTML; its bare tag is text there.
  EXPECT_TRUE(end_of("a`<br>`{=html}").is_cell_boundary(true));
  // Under the djot flag only the raw-HTML form of the break ends a cell, and that form does not
  // count when the flag is off.
  EXPECT_FALSE(end_of("a<br>").is_cell_boundary(true));
  EXPECT_FALSE(end_of("a`<br>`{=html}").is_cell_boundary(false));

  // A marker alone on its line, after its indentation; not text ending in one.
  for (const char* bare : {"- ", "* ", "+ ", "1. ", "-  ", "12.\t", "a\n  - ", "a\n\t\t3. ", "- * ", "1. 1. "}) {
    // The marker must be all that follows the line's indentation. A marker after another marker,
    // as in "- * " or "1. 1. ", still counts.
    EXPECT_TRUE(end_of(bare).is_bare_list_marker()) << bare;
  }
  for (const char* other :
       {"", "-", " ", ". ", "a - ", "Step 1. ", "x1. ", "- a", "- [ ] ", "a\n", "a - * ", "-- ", "- -"}) {
    // Text before the marker, a marker with no trailing white space, a doubled dash or a task box
    // all fail.
    EXPECT_FALSE(end_of(other).is_bare_list_marker()) << other;
  }
  EXPECT_TRUE(end_of("wow!").is_image_bang());
  // The number of backslashes decides. Two backslashes escape each other and leave the bang live,
  // while a single backslash escapes the bang.
  EXPECT_TRUE(end_of("\\\\!").is_image_bang());
  EXPECT_FALSE(end_of("\\!").is_image_bang());
  EXPECT_FALSE(end_of("!x").is_image_bang());
  EXPECT_FALSE(end_of("").is_image_bang());
  // Empty output counts as white space.
  EXPECT_TRUE(end_of("").is_white_space());
  EXPECT_TRUE(end_of("a\t").is_white_space());
  EXPECT_FALSE(end_of("a").is_white_space());
}

// The last line must end in a line feed and be a heading, thematic break, setext underline, fence
// or table row. A heading inside a quote counts, but a list item or plain quoted text does not.
// "#T", seven hashes and "# T" with no feed all fail.
TEST(OutputEnd, BlockLine) {
  for (const char* yes : {"# T\n", "x\n\n## T\n", "######\n", "---\n", "a\n* * *\n", "___\n", "Title\n=====\n",
                          "-\n", "```\n", "~~~ py\n", "| a | b |\n", "> # T\n", "  ---  \n"}) {
    EXPECT_TRUE(end_of(yes).is_block_line()) << yes;
  }
  for (const char* no : {"", "\n", "a\n", "#T\n", "####### T\n", "# T", "**\n", "-- x\n", "==a\n", "a  \n",
                         "- item\n", "> quoted\n"}) {
    EXPECT_FALSE(end_of(no).is_block_line()) << no;
  }
}

// True where line content would start: at the start of a line, after indentation, or after list or
// quote markers. A task box, a heading marker, a pipe, a ten-digit ordinal or an escaped dash all
// end that position.
TEST(OutputEnd, LineContentStart) {
  for (const char* yes : {"", "a\n", "a  \n", "- ", "* ", "+ ", "1. ", "123456789) ", "> ", "> > ", ">", "a\n    ",
                          "a\n  - ", "> - ", "- > ", "\t- "}) {
    EXPECT_TRUE(end_of(yes).is_line_content_start()) << yes;
  }
  for (const char* no : {"a", "a ", "-", "a\n-", "- [ ] ", "# ", "| ", "1.5 ", "1234567890. ", "\\- ", "a - ",
                         "**"}) {
    EXPECT_FALSE(end_of(no).is_line_content_start()) << no;
  }
  // The first line counts only when the text begins a line.
  EXPECT_FALSE(end_of("").is_line_content_start(false));
  EXPECT_FALSE(end_of("- ").is_line_content_start(false));
  EXPECT_TRUE(end_of("x\n- ").is_line_content_start(false));
  // A prefix too long to look through counts as none.
  EXPECT_FALSE(end_of("\n" + std::string(OutputEnd::kMaxLinePrefix + 1, ' ')).is_line_content_start());
}

TEST(OutputEnd, Separators) {
  struct Case {
    const char* before;
    const char* blank_line;      // ensure_blank_line
    const char* separated;       // separate_block
    const char* before_block;    // blank_line_before
    const char* line_break;      // ensure_line_break
  };
  for (const Case& c : {
           // Worked cases: on "a  ", separate_block drops the two trailing spaces before the blank
           // line, while the other helpers keep them. On "a\n", separate_block and
           // blank_line_before both add two feeds, giving three, while ensure_blank_line adds one.
           Case{"", "", "", "", ""},
           Case{"a", "a\n\n", "a\n\n", "a\n\n", "a\n"},
           Case{"a  ", "a  \n\n", "a\n\n", "a  \n\n", "a  \n"},
           Case{"a\n", "a\n\n", "a\n\n\n", "a\n\n\n", "a\n"},
           Case{"a\n\n", "a\n\n", "a\n\n", "a\n\n", "a\n\n"},
       }) {
    // The helpers change the string in place, so each starts from a new copy of the input.
    std::string out = c.before;
    ensure_blank_line(out);
    EXPECT_EQ(out, c.blank_line) << c.before;
    out = c.before;
    separate_block(out);
    EXPECT_EQ(out, c.separated) << c.before;
    out = c.before;
    blank_line_before(out);
    EXPECT_EQ(out, c.before_block) << c.before;
    out = c.before;
    ensure_line_break(out);
    EXPECT_EQ(out, c.line_break) << c.before;
  }
}

// A content's end loses its white space and the backslash of a hard break
// whose line feed goes with it; an escaped backslash, or one that no line
// feed follows, is text.
TEST(OutputEnd, ContentEnd) {
  struct Case {
    const char* text;
    const char* trimmed;       // trim_content
    const char* after_break;   // drop_trailing_hard_break
  };
  // "a\\\\\\\n" is a, three backslashes and a feed. The last backslash with the feed is a hard
  // break, and the two before it are an escaped pair, so trimming keeps "a" plus two backslashes.
  // A break followed by more white-space lines ("a\\\n  \n") is not at the very end, so
  // drop_trailing_hard_break leaves it.
  for (const Case& c : {
           Case{"", "", ""},
           Case{" a b ", "a b", " a b "},
           Case{"a\\\n", "a", "a\n"},
           Case{"a\\\n  \n", "a", "a\\\n  \n"},
           Case{"a  \n", "a", "a  \n"},
           Case{"a\\\\\n", "a\\\\", "a\\\\\n"},
           Case{"a\\\\\\\n", "a\\\\", "a\\\\\n"},
           Case{"a\\ ", "a\\", "a\\ "},
           Case{"\\\n", "", "\n"},
       }) {
    // trim_content returns a new string, while drop_trailing_hard_break edits its argument.
    EXPECT_EQ(trim_content(c.text), c.trimmed) << c.text;
    std::string out = c.text;
    drop_trailing_hard_break(out);
    EXPECT_EQ(out, c.after_break) << c.text;
  }
}

}  // namespace
}  // namespace tidewell
