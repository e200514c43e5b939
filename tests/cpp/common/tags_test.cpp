/*
 * Checks the tag table: exact and ASCII case-folding lookup by name, the inline, block, void,
 * raw-text and metadata flags, and agreement with the void tests of the two fast parsers.
 * `universe()` collects every table name, its upper-case form and some near misses. It walks tag
 * ids upward from 1 and stops at the first empty name, so the tests rely on the names filling
 * consecutive ids. The hashed lookup is then compared with a linear search over the same ids for a
 * large set of derived and random strings.
 */
#include "common/tags.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "html_parser/asm_tl/tokenizer.hpp"
#include "html_parser/parser.hpp"

namespace tidewell {
namespace {

// The 51 names expected to be inline. The set built from this list must keep all 51, so a
// duplicate entry would fail the size check.
const char* const kInline[] = {
    "a", "b", "i", "q", "s", "u", "br", "em", "rp", "rt", "bdi", "bdo", "del", "dfn", "img", "ins", "kbd",
    "map", "sub", "sup", "var", "wbr", "abbr", "area", "cite", "code", "data", "mark", "ruby", "samp", "span",
    "time", "audio", "embed", "input", "label", "meter", "param", "small", "track", "video", "button",
    "object", "output", "select", "source", "strike", "strong", "picture", "progress", "textarea"};

// The 32 names expected to be block, checked the same way as the inline list.
const char* const kBlock[] = {"p",    "dd",     "dl",     "dt",     "h1",      "h2",      "h3",      "h4",
                              "h5",   "h6",     "hr",     "li",     "ol",      "ul",      "div",     "nav",
                              "pre",  "form",   "main",   "aside",  "table",   "tfoot",   "canvas",  "figure",
                              "footer", "header", "address", "article", "section", "fieldset", "blockquote",
                              "figcaption"};

// Lower-case names that `is_void_tag` must accept; lookups compare them after lower-casing.
const char* const kVoidNames[] = {"br",   "hr",    "col",   "img",   "wbr",   "area",  "base",
                             "link", "meta",  "embed", "input", "param", "track", "source"};

// Every name of the table, each also in upper case, plus near misses.
std::set<std::string> universe() {
  std::set<std::string> all;
  for (unsigned i = 1; i < 256; ++i) {
    // Ids are scanned from 1 and capped at 255; the first empty name marks the end of the table.
    const std::string_view name = tag_info(static_cast<TagId>(i)).name;
    if (name.empty()) break;
    all.emplace(name);
    std::string upper(name);
    // ASCII-only upper-casing (subtract 32), so non-ASCII bytes are left as they are.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    all.insert(upper);
  }
  // The near misses cover the empty name, a trailing slash, a custom-element shape, a name one
  // byte too long or too short, a trailing space, mixed case, a non-ASCII letter and names that
  // are not letters.
  for (const char* n : {"", "br/", "my-el", "h7", "x", "blockquotes", "figcaptio", "tablee", "thead ",
                        "abcdefghijk", "Br", "\xC3\xA9m", "0", "-"}) {
    all.insert(n);
  }
  return all;
}

TEST(TagTable, LookupIsExactOrFoldsAsciiCase) {
  EXPECT_EQ(tag_id("div"), TagId::Div);
  // `tag_id` is case-sensitive, so "DIV" finds nothing, while the folding variant accepts "DiV".
  EXPECT_EQ(tag_id("DIV"), TagId::Unknown);
  EXPECT_EQ(tag_id_ignore_case("DiV"), TagId::Div);
  EXPECT_EQ(tag_id("blockquote"), TagId::Blockquote);
  for (const char* n : {"", "my-element", "abcdefghijk", "h7", "br/", "\xC3\xA9m"}) {
    EXPECT_EQ(tag_id_ignore_case(n), TagId::Unknown) << n;
  }
  EXPECT_EQ(tag_info(TagId::Unknown).name, "");
  EXPECT_EQ(tag_info(TagId::Unknown).flags, 0);
  // The name is the table's own text, not a view of the caller's buffer.
  std::string buf = "figcaption";
  const std::string_view name = tag_info(tag_id(buf)).name;
  buf.assign("xxxxxxxxxx");
  EXPECT_EQ(name, "figcaption");
}

TEST(TagTable, EveryNameFindsItself) {
  for (unsigned i = 1; i < 256; ++i) {
    const auto id = static_cast<TagId>(i);
    const std::string_view name = tag_info(id).name;
    if (name.empty()) break;
    EXPECT_EQ(tag_id(name), id) << name;
  }
}

TEST(TagTable, InlineAndBlockClasses) {
  const std::set<std::string> inl(std::begin(kInline), std::end(kInline));
  const std::set<std::string> block(std::begin(kBlock), std::end(kBlock));
  // The size checks catch a list that lost or repeated an entry, which would otherwise quietly
  // shrink the expected class.
  EXPECT_EQ(inl.size(), 51u);
  EXPECT_EQ(block.size(), 32u);
  for (const std::string& name : universe()) {
    EXPECT_EQ(is_inline_tag(name), inl.count(name) == 1) << name;
    EXPECT_EQ(is_block_tag(name), block.count(name) == 1) << name;
    // No name, in any case, may be both inline and block.
    EXPECT_FALSE(is_inline_tag(name) && is_block_tag(name)) << name;
  }
}

// The void classes, one per behaviour, and the fast parsers' own tests,
// which must agree with the table.
TEST(TagTable, VoidClassesAndTheParsersAgree) {
  const std::set<std::string> void_names(std::begin(kVoidNames), std::end(kVoidNames));
  for (const std::string& name : universe()) {
    const TagId id = tag_id_ignore_case(name);
    const std::string lower = ascii_lowercase(name);
    // `is_void_tag` folds case, so "BR" counts as void. `kParserVoid` covers the same names plus
    // "keygen".
    EXPECT_EQ(is_void_tag(name), void_names.count(lower) == 1) << name;
    EXPECT_EQ(tag_has(id, kParserVoid), void_names.count(lower) == 1 || lower == "keygen") << name;
    // The copperfern_tl test must equal `kParserVoid` exactly; the asm_tl test also accepts
    // "command".
    EXPECT_EQ(copperfern_tl::is_void_start_tag(name), tag_has(id, kParserVoid)) << name;
    EXPECT_EQ(asm_tl::is_void_element(name), tag_has(id, kParserVoid) || lower == "command") << name;
  }
  for (const char* n : {"basefont", "bgsound", "frame", "keygen", "param", "source", "wbr"}) {
    EXPECT_TRUE(tag_has(tag_id(n), kSerializedVoid)) << n;
  }
  EXPECT_FALSE(tag_has(tag_id("command"), kSerializedVoid));
  // "image" carries none of the three void flags.
  EXPECT_FALSE(tag_has(tag_id("image"), kSerializedVoid | kVoid | kParserVoid));
}

TEST(TagTable, RawTextAndMetadata) {
  for (const char* n : {"script", "style", "xmp", "iframe", "noembed", "noframes"}) {
    EXPECT_TRUE(tag_has(tag_id(n), kRawText)) << n;
  }
  for (const char* n : {"title", "textarea"}) EXPECT_TRUE(tag_has(tag_id(n), kEscapableRawText)) << n;
  for (const char* n : {"noscript", "plaintext", "div", "svg"}) {
    EXPECT_FALSE(tag_has(tag_id(n), kRawText | kEscapableRawText)) << n;
  }
  for (const char* n : {"base", "link", "meta", "noscript", "script", "style", "template", "title"}) {
    EXPECT_TRUE(tag_has(tag_id(n), kMetadataContent)) << n;
  }
  std::set<std::string> gap;
  for (const std::string& name : universe()) {
    if (tag_has(tag_id(name), kSpaceBetweenDropped)) gap.insert(name);
  }
  // Only lower-case names appear in the set because `tag_id` is exact: "BR" maps to Unknown, whose
  // flags are 0.
  EXPECT_EQ(gap, (std::set<std::string>{"br", "hr", "img", "input", "link", "meta"}));
}

// The hashed lookup against a plain search of the table: every name and
// its case variants, truncations and one-byte changes of each, and random
// strings over the bytes that names hold and the bytes that a careless
// case fold would take for them (CR for '-', 0x10 to 0x19 for digits).
TEST(TagTable, HashedLookupMatchesASearchOfTheTable) {
  // The reference folds only 'A' to 'Z' when asked, then compares against each table name in id
  // order.
  auto reference = [](std::string_view name, bool fold) {
    std::string lowered(name);
    if (fold) {
      for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    for (unsigned i = 1; i < 256; ++i) {
      const std::string_view known = tag_info(static_cast<TagId>(i)).name;
      if (known.empty()) break;
      if (known == lowered) return static_cast<TagId>(i);
    }
    return TagId::Unknown;
  };
  std::vector<std::string> names;
  for (const std::string& name : universe()) {
    names.push_back(name);
    // Every proper prefix, including the empty string.
    for (std::size_t cut = 0; cut < name.size(); ++cut) names.push_back(name.substr(0, cut));
    for (std::size_t at = 0; at < name.size(); ++at) {
      // The bytes a careless fold would confuse with real name bytes: '\r' is 0x0D, and 0x0D |
      // 0x20 is 0x2D, which is '-'. Likewise 0x11 | 0x20 is 0x31, which is '1'.
      for (char c : {'-', '\r', '\x11', 'A', 'z', '1', '\0', '\xC1'}) {
        std::string changed = name;
        changed[at] = c;
        names.push_back(changed);
      }
    }
  }
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  const std::string alphabet = "aAbdDhHiIlLmMpPsStTrR1-\r\x11\x19 \xC3\xA9/";
  for (int i = 0; i < 20000; ++i) {
    // The same xorshift step, written inline. The length is state % 17, so 0 to 16 bytes.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::string name;
    const std::size_t length = state % 17;
    // Byte k takes bits from shift 5 + 3k. With at most 16 bytes, k is at most 15 and the shift at
    // most 50, so it stays within the 64-bit state.
    for (std::size_t k = 0; k < length; ++k) name.push_back(alphabet[(state >> (5 + 3 * k)) % alphabet.size()]);
    names.push_back(name);
  }
  for (const std::string& name : names) {
    // Read from a buffer of its own size, so that the sanitizer sees reads past the name.
    const std::unique_ptr<char[]> own(new char[name.size()]);
    std::memcpy(own.get(), name.data(), name.size());
    const std::string_view view(own.get(), name.size());
    // Both lookups must return exactly the id that the linear search finds.
    EXPECT_EQ(tag_id(view), reference(name, false)) << name;
    EXPECT_EQ(tag_id_ignore_case(view), reference(name, true)) << name;
  }
}

}  // namespace
}  // namespace tidewell
