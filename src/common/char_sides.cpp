/*
 * Gives each character a side bit (white space, punctuation or word) by its code point. ASCII goes
 * through ascii_side; other code points are looked up by binary search in a generated table of
 * ranges, and a sequence that is not well-formed UTF-8 gives kAnySide. The at and before functions
 * decode the character that starts or ends at a byte position. The prefix and suffix functions
 * step through the text with them, one character at a time, to measure leading and trailing white
 * space.
 */
#include "common/char_sides.hpp"

#include <algorithm>
#include <iterator>

#include "common/utf8.hpp"

namespace tidewell {
namespace {

// An inclusive code point range with its side. upper_bound needs kCategoryRanges sorted by first.
struct CategoryRange {
  char32_t first;
  char32_t last;
  std::uint8_t side;
};

#include "unicode_sides.inc"

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The side of the character whose UTF-8 sequence starts at `p`; a sequence
// that is not well formed may be anything.
std::uint8_t side_of_sequence(const unsigned char* p, const unsigned char* end) {
  if (*p < 0x80) return ascii_side(*p);
  bool valid = false;
  const std::size_t len = utf8_sequence(p, end, valid);
  if (!valid) return kAnySide;
  // The lead byte keeps 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4. For "é" (C3 A9): 0xC3 & 0x1F =
  // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = p[0] & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return category_side_of_code_point(cp);
}

}  // namespace

std::uint8_t category_side_of_code_point(char32_t cp) {
  if (cp < 0x80) return ascii_side(static_cast<unsigned char>(cp));
  const auto* end = std::end(kCategoryRanges);
  // upper_bound finds the first range that starts after cp; stepping back one gives the only range
  // that can hold it. A code point before every range, or in a gap between ranges, counts as a
  // word character.
  const auto* at = std::upper_bound(std::begin(kCategoryRanges), end, cp,
                                    [](char32_t c, const CategoryRange& r) { return c < r.first; });
  if (at == std::begin(kCategoryRanges)) return kWordSide;
  --at;
  return cp <= at->last ? at->side : std::uint8_t{kWordSide};
}

std::uint8_t category_side_of_char_at(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return side_of_sequence(p + pos, p + text.size());
}

std::uint8_t category_side_of_char_before(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return side_of_sequence(p + char_start_before(text, pos), p + pos);
}

std::size_t category_space_prefix(std::string_view text) {
  std::size_t lead = 0;
  while (lead < text.size() && category_side_of_char_at(text, lead) == kSpaceSide) {
    // Skips the continuation bytes so the next check starts on a character's first byte.
    ++lead;
    while (lead < text.size() && is_continuation(text[lead])) ++lead;
  }
  return lead;
}

std::size_t category_space_suffix_start(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && category_side_of_char_before(text, end) == kSpaceSide) end = char_start_before(text, end);
  return end;
}

}  // namespace tidewell
