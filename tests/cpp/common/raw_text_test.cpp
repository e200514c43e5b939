#include "common/raw_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::scan {
namespace {

// Start tags read from the byte after the name "a": the shapes that stay
// on the run-at-a-time path (white space, name="value") and each shape it
// hands to the byte reader.
TEST(ReadStartTag, EndsAndSelfClosing) {
  struct Case {
    std::string text;
    std::size_t end;
    bool self_closing;
  };
  const Case cases[] = {
      {"<a>", 3, false},
      {"<a/>", 4, true},
      {"<a href=/a/>", 12, false},          // '/' in an unquoted value
      {"<a b=\"x\"/>", 10, true},
      {"<a b = 'x>y' c>", 15, false},       // white space around '=', '>' quoted
      {"<a =b>", 6, false},                 // a leading '=' belongs to the name
      {"<a b\"c=d>", 9, false},             // a quote inside a name is no quote
      {"<a b=\"x>", npos, false},           // the value never closes
      {"<a b/c>", 7, false},
      {"<a b=\"x\"c/>", 11, true},          // a name right after a quoted value
      {"<a b=x/>", 8, false},
      {"<a b", npos, false},
      {"<a b=", npos, false},
      {"<a b='x'", npos, false},
      {"<a\tb='x'\n/>", 11, true},
      {"<a b='x' / >", 12, false},
      {"<a b=\"\">", 8, false},
      {"<a  c=\"1\" d='2'  e >", 20, false},
  };
  for (const Case& c : cases) {
    const StartTagEnd got = read_start_tag(c.text, 2);
    EXPECT_EQ(got.end, c.end) << c.text;
    EXPECT_EQ(got.self_closing, c.self_closing) << c.text;
  }
}

}  // namespace
}  // namespace tidewell::scan
