// The plan of the writer of markers (marker_writer.hpp): the page's pairs
// over a run's atoms, and the moves, in the order stated there, that make
// each of them read or leave it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "common/marker_atoms.hpp"
#include "common/marker_runs.hpp"
#include "common/marker_writer.hpp"

namespace tidewell::markers {

enum : std::uint8_t { kBold = 0, kItalic = 1, kStrike = 2 };

// Emphasis inside emphasis is written this many levels down at most.
constexpr std::uint8_t kEmphasisLevels = 3;

using PairKey = std::tuple<std::size_t, std::size_t, std::uint8_t>;

struct Pair {
  std::size_t first = 0;  // its first and last atom
  std::size_t last = 0;
  std::uint8_t kind = kBold;
  std::uint8_t level = 1;  // emphasis: how many of its kind enclose it, itself included
  std::size_t origin = 0;  // index of the pair of the page it is a piece of
  char mark = '*';

  bool optional() const { return kind == kItalic && level > 1; }
  // The order of pairs over one stretch, outermost first.
  std::uint8_t rank() const { return kind == kStrike ? 0 : kind == kBold ? 1 : static_cast<std::uint8_t>(1 + level); }
  PairKey key() const { return {first, last, rank()}; }
  // Marker characters on each side.
  std::uint32_t width() const { return kind == kItalic ? 1 : 2; }
};

// A marker of a pair at a gap.
struct Entry {
  std::size_t gap;
  std::size_t pair;
  bool opens;
};

// The markers of `pairs[i]` for each i of `which`, in the order they are
// written: by gap; at a gap the closing ones innermost first, then the
// opening ones outermost first.
void entries_into(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which, std::vector<Entry>& entries);

// Pairs as the reader takes them: (opening gap, closing gap, kind).
using Reading = std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>>;

// Buffers kept from run to run, and the plan: `pairs` with their marker
// characters, and per atom the edges of a code span whose white space goes
// outside it (kLeadSpace, kTrailSpace: move 4).
struct Scratch {
  Layout layout;
  std::vector<std::uint32_t> scopes;
  std::vector<int> depths[3];  // per kind, per atom
  std::vector<Pair> pages;     // the page's pairs
  std::vector<Pair> pairs;     // the pairs written
  std::vector<std::uint8_t> code_trim;
  std::vector<std::size_t> all;
  std::vector<std::size_t> open;
  std::vector<std::size_t> marks;
  std::vector<Entry> entries;
  bool entries_of_pairs = false;  // `entries` are those of `pairs` as they are written
  std::vector<MarkerRun> runs;    // the runs read, and the gap of each
  std::vector<std::size_t> run_gaps;
  MarkerRunReader reader;
  Reading reading;
};

// Plans the markers of `scratch.layout` into `scratch.pairs` and
// `scratch.code_trim`: kReads, or kNotKnown where a reading turns on a side
// of `edges` not known.
MarkerReading plan_markers(Scratch& scratch, const RunEdges& edges);

// How a reader takes the page's pairs of `scratch.layout` written with the
// first move alone (see MarkerWriter::read_as_written).
MarkerReading read_markers_as_written(Scratch& scratch, const RunEdges& edges);

}  // namespace tidewell::markers
