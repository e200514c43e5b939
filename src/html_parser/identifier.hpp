// The bytes the fast parsers read as one tag or attribute name.
#pragma once

#include <array>
#include <string_view>

namespace tidewell {

namespace identifier_detail {
// "+", "-", "/", "0"-"9", ":", "A"-"Z", "_", "a"-"z".
constexpr std::array<bool, 256> make_table() {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  t['+'] = t['-'] = t['/'] = t[':'] = t['_'] = true;
  return t;
}
inline constexpr std::array<bool, 256> kTable = make_table();
}  // namespace identifier_detail

inline bool is_identifier_byte(unsigned char c) { return identifier_detail::kTable[c]; }

// Whether the parsers read all of `name` as one name.
inline bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_identifier_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace tidewell
