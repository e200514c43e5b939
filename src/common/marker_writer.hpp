// The one writer of the markers of emphasis, strong emphasis and
// strikethrough (their policy and words: marker_runs.hpp). A road writes a
// run of inline content with a placeholder byte where each formatting
// element opens and closes and around each link, and hands the run here
// once it is whole; what is the road's own is building runs, and saying
// what stands before and after them.
//
// As cmark and md4c read, this writer collects, analyses, then writes:
// - it cuts the run into atoms: text, white space, blank lines, code spans,
//   the edges of links, links that show no text (marker_atoms.hpp);
// - the page's pairs are the stretches each kind of formatting covers, one
//   pair for elements of one kind side by side, white space outside;
// - each pair that misreads (the reader's pairing, MarkerRunReader, takes
//   its markers otherwise) is given the first of these moves that makes it
//   read, in this order, until every pair reads or is left out:
//   1. its own character: '*', "~~" for strikethrough;
//   2. flipped ('_' for '*'), alone or with the pairs whose markers meet
//      its markers or that hold it, the fewest flipped first;
//   3. its markers inside the brackets of a link its content starts or ends
//      with (a link that would be written "<address>" keeps its brackets);
//   4. the white space at the edge of a code span its content starts or
//      ends with outside the span and the markers;
//   5. emphasis inside emphasis left out;
//   6. an edge moved in: a pair that cannot open before its first atom (a
//      character of punctuation, a code span) opens after it, one that
//      cannot close after its last closes before it (its opening edge
//      first); where pairs around it misread then, it is left out whole;
//   7. left out: its content is written without its markers.
//   Moves 6 and 7 go to the pair with a marker that cannot stand where it
//   is (the innermost; each pair in its own character), else 7 to the
//   innermost pair that misreads. (Neighbours of one kind are one pair
//   throughout: where they cannot be, its edge moves in, which keeps more
//   than a pair per element would.)
// - it writes the run: where markers are left out, text meets text and
//   stays text (markdown_text.hpp): code spans side by side become one, a
//   block's marker at a line start and markup the two would make get a
//   backslash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/char_sides.hpp"

namespace tidewell {

// The placeholder bytes of a run. None of them occurs in UTF-8 text.
enum : unsigned char {
  kStrikeOpen = 0xF5,
  kStrikeClose = 0xF6,
  // Right before a link's '[', instead of kLinkOpen: its text is its
  // address, and it is written "<address>" where no marker goes inside.
  kAutolinkOpen = 0xF7,
  kStrongOpen = 0xF8,
  kStrongClose = 0xF9,
  kEmphasisOpen = 0xFA,
  kEmphasisClose = 0xFB,
  // Right before a link's '['. A link that shows no text is written
  // kLinkOpen, kLinkText and then all it writes ("[](address)", or its
  // address), kLinkEnd.
  kLinkOpen = 0xFC,
  kLinkText = 0xFD,  // right after its text, before "]("
  kLinkEnd = 0xFE,   // right after its ')'
};

constexpr bool is_marker_placeholder(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= kStrikeOpen && b <= kLinkEnd;
}

// The offset of the first placeholder of `text` at or after `from`; npos
// when there is none.
std::size_t find_marker_placeholder(std::string_view text, std::size_t from = 0);

// What stands before and after a run, by side (char_sides.hpp): several
// where it is not known which (kAnySide: nothing is known yet).
struct RunEdges {
  std::uint8_t before = kSpaceSide;
  std::uint8_t after = kSpaceSide;
};

// How a reader takes markers: as they were written, otherwise, or, where
// a neighbour is not known yet, as the neighbour will have it.
enum class MarkerReading : std::uint8_t { kReads, kMisreads, kNotKnown };

class MarkerWriter {
 public:
  MarkerWriter();
  ~MarkerWriter();
  MarkerWriter(const MarkerWriter&) = delete;
  MarkerWriter& operator=(const MarkerWriter&) = delete;

  // Appends `run` to `out` with its placeholders settled, and returns
  // kReads. Where the plan turns on a neighbour `edges` leave not known (a
  // reading of some writing differs between its sides), nothing is
  // appended and kNotKnown returned: a plan made without meeting one is
  // the plan whatever the neighbour is. `line_before` is what the run's
  // line holds before it in the output (a short look back tells whether
  // text there starts a line).
  //
  // `places` are offsets into `run`, in ascending order; each is replaced
  // by the offset in `out` (from where it stood) of the byte it named (of
  // what follows it, for a placeholder).
  MarkerReading settle(std::string_view run, const RunEdges& edges, std::string_view line_before, std::string& out,
                       std::span<std::size_t> places);

  // How a reader takes the run's pairs written as they stand, each in its
  // own character (move 1): kReads when every pair reads, kMisreads when
  // some pair misreads, kNotKnown when that turns on a neighbour not known.
  MarkerReading read_as_written(std::string_view run, const RunEdges& edges);

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace tidewell
