// What a character beside a run of emphasis markers counts as for a
// CommonMark reader: white space, punctuation or a word character, by its
// Unicode general category, as CommonMark defines them: white space is Zs
// and the ASCII white space, punctuation the P and S categories whatever the
// script, and every other character (a letter, a digit of any script, a
// mark, a format or private-use character) counts as a word's. Only a
// sequence that is not well formed UTF-8 may be anything. The table behind
// it is generated from Python's unicodedata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ascii.hpp"

namespace tidewell {

// What a neighbour of a delimiter run may be, as bits: a neighbour that is
// not known may be any of them.
enum : std::uint8_t { kSpaceSide = 1, kPunctSide = 2, kWordSide = 4, kAnySide = 7 };

// The side of an ASCII character.
constexpr std::uint8_t ascii_side(unsigned char c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return kSpaceSide;
  return is_ascii_punct(c) ? kPunctSide : kWordSide;
}

// The side of a code point.
std::uint8_t category_side_of_code_point(char32_t cp);

// Where the character that ends at `pos` (> 0) starts.
inline std::size_t char_start_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

// The side of the character that starts at `pos` (< text.size()), and of
// the one that ends at `pos` (> 0).
std::uint8_t category_side_of_char_at(std::string_view text, std::size_t pos);
std::uint8_t category_side_of_char_before(std::string_view text, std::size_t pos);

// The white space by category (kSpaceSide) that starts `text`, in bytes, and
// where the run of it that ends `text` starts.
std::size_t category_space_prefix(std::string_view text);
std::size_t category_space_suffix_start(std::string_view text);

}  // namespace tidewell
