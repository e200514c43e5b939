// End tags as an HTML tokenizer reads them, shared by both parser backends:
// the name ends at white space, "/" or ">", and what follows it up to the
// tag's ">" (attributes, which an end tag ignores) names nothing. So
// "</b >", "</b\n>", "</b foo>" and "</b/>" all close a b element, and a
// ">" inside a quoted attribute value does not end the tag.
#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::end_tag {

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r'; }

// Where the name that starts at `from` ends.
inline std::size_t name_end(std::string_view input, std::size_t from) {
  std::size_t i = from;
  while (i < input.size() && input[i] != '>' && input[i] != '/' && !is_space(input[i])) ++i;
  return i;
}

// The position of the ">" that ends the tag whose name ends at `from`, past
// its attributes; the input's size when the tag never ends.
inline std::size_t close(std::string_view input, std::size_t from) {
  const std::size_t n = input.size();
  // After an attribute's name (and white space), a "=" starts its value.
  enum { Between, Name, AfterName } state = Between;
  std::size_t i = from;
  while (i < n) {
    const char c = input[i];
    if (c == '>') return i;
    if (is_space(c)) {
      if (state == Name) state = AfterName;
      ++i;
    } else if (c == '/') {
      state = Between;
      ++i;
    } else if (c == '=' && state != Between) {
      ++i;
      while (i < n && is_space(input[i])) ++i;
      if (i < n && (input[i] == '"' || input[i] == '\'')) {
        const std::size_t quote = input.find(input[i], i + 1);
        if (quote == std::string_view::npos) return n;
        i = quote + 1;
      } else {
        while (i < n && input[i] != '>' && !is_space(input[i])) ++i;
      }
      state = Between;
    } else {
      state = Name;
      ++i;
    }
  }
  return n;
}

}  // namespace tidewell::end_tag
