// A run of inline content as the writer of markers sees it (marker_writer.hpp):
// atoms, and the gaps between them where markers may stand. Gap `g` stands
// before atom `g`; gap atoms.size() ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tidewell::markers {

enum class Kind : std::uint8_t {
  Text,      // content that is not white space (its own white space inside)
  Code,      // a code span
  Space,     // white space
  Quiet,     // shows nothing of the page: a link without text, a code span of white space
  Break,     // a blank line: the paragraph ends
  LinkOpen,  // a link's '[' (its '<' where it is written "<address>")
  LinkMid,   // a link's "](...)" after its text
};

// A pair of markers may start with these, and end with Text, Code or
// LinkMid; it holds a Text or Code atom.
constexpr bool starts_pair(Kind k) { return k == Kind::Text || k == Kind::Code || k == Kind::LinkOpen; }
constexpr bool ends_pair(Kind k) { return k == Kind::Text || k == Kind::Code || k == Kind::LinkMid; }
constexpr bool shows_text(Kind k) { return k == Kind::Text || k == Kind::Code; }

struct Atom {
  std::size_t begin = 0;  // its bytes in the run, placeholders included
  std::size_t end = 0;
  Kind kind = Kind::Text;
  // What a marker run right before it meets, and one right after it.
  std::uint8_t left = 1;
  std::uint8_t right = 1;
  bool autolink = false;  // LinkOpen: it may be written "<address>"
  // Code: the span's content as a reader takes it, [code_begin, code_end),
  // and where that starts (kLeadSpace) or ends (kTrailSpace) with white space.
  std::uint8_t code_spaces = 0;
  std::size_t code_begin = 0;
  std::size_t code_end = 0;
};

enum : std::uint8_t { kLeadSpace = 1, kTrailSpace = 2 };

struct Layout {
  std::vector<Atom> atoms;
  // The scope of markers each gap is in: the paragraph, or the text of a
  // link (markers pair only within one scope).
  std::vector<std::uint32_t> gap_scope;
  // Per gap, the placeholders of formatting written there, in order.
  std::vector<std::pair<std::size_t, unsigned char>> events;
  // Per gap: the run holds placeholders there that are no atom's.
  std::vector<bool> gap_marked;
};

// Cuts `run` into `layout`. Text is cut at blank lines, at white space at
// its edges, around a code span at its edges, and after a first (before a
// last) character of punctuation that an edge of a pair may move past (a
// backslash escape counts as one). `scopes`: scratch.
void build_layout(std::string_view run, Layout& layout, std::vector<std::uint32_t>& scopes);

}  // namespace tidewell::markers
