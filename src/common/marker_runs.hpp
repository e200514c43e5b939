// Markers of emphasis, strong emphasis and strikethrough, as every road
// writes them. A pair (the opening and the closing markers, '*', '_' or
// "~~", written for one element) is written only where a CommonMark reader
// with strikethrough (markdown-it's reading) pairs it as the page shows its
// formatting. That reader's rules live here, once: which runs of markers
// can open and close (run_flanks, the characters beside a run classed by
// their Unicode category, char_sides.hpp) and which of them pair
// (pair_delimiters); common/emphasis_reading.hpp reads whole stretches of
// Markdown by them. A pair the reader takes otherwise than it was written
// "misreads"; a road then tries other writings of it: "flipped" (in the
// other marker character, '_' for '*'), with its markers inside the
// brackets of a link at an edge of its content, with white space at a code
// span's edge outside. Where none reads, the pair is "left out": its
// content is written as text, without its markers. A road keeps only what
// is its own: where its runs come from, and the order of its tries.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tidewell {

// Whether a run of `mark` ('*', '_' or '~') can open and close between
// neighbours of these sides (char_sides.hpp, one side each): CommonMark's
// flanking rules, with '_' opening and closing inside a word only beside
// punctuation.
struct RunFlanks {
  bool can_open = false;
  bool can_close = false;
  bool operator==(const RunFlanks&) const = default;
};
RunFlanks run_flanks(char mark, std::uint8_t before, std::uint8_t after);

// The same where a neighbour may be of several sides (kAnySide where it is
// not known): what holds beside some of them, and beside every one.
struct PossibleFlanks {
  RunFlanks some;
  RunFlanks every;
  bool certain() const { return some == every; }
};
PossibleFlanks possible_run_flanks(char mark, std::uint8_t before, std::uint8_t after);

// One marker of a run as the reader lists it: a '*' or '_', or a "~~".
// A road that needs to know more of it (where it stands) derives its own.
struct Delimiter {
  std::uint32_t token = 0;   // consecutive for markers with nothing between them
  std::uint32_t length = 0;  // its run's length, for the rule of three; 0 for "~~"
  std::int32_t end = -1;     // set by pairing: the closer it pairs with
  char mark = '*';
  bool open = false;   // it can open (cleared once it pairs as an opener)
  bool close = false;  // it can close (cleared once it pairs as a closer)
  bool closed = false;  // set by pairing: it paired as a closer
};

// Pairs the delimiters of one scope (a paragraph, or a link's text), in
// order, as markdown-it balances them: each closer pairs with the nearest
// opener of its mark that the rule of three allows. The lowest opener a
// closer looks back to is kept per mark, closer length modulo three and
// whether the closer can open, so that a failed look-back is not repeated
// (linear but for the openers skipped). `jumps`: scratch.
template <std::derived_from<Delimiter> D>
void pair_delimiters(std::vector<D>& d, std::vector<std::int64_t>& jumps) {
  std::array<std::array<std::int64_t, 6>, 3> bottom;
  for (auto& row : bottom) row.fill(-1);
  const auto row_of = [](char mark) { return mark == '*' ? 0 : mark == '_' ? 1 : 2; };
  jumps.assign(d.size(), 0);
  std::size_t header = 0;
  std::int64_t last_token = -2;
  for (std::size_t c = 0; c < d.size(); ++c) {
    D& closer = d[c];
    if (d[header].mark != closer.mark || last_token != static_cast<std::int64_t>(closer.token) - 1) header = c;
    last_token = closer.token;
    if (!closer.close) continue;
    std::int64_t& floor = bottom[row_of(closer.mark)][(closer.open ? 3 : 0) + closer.length % 3];
    std::int64_t o = static_cast<std::int64_t>(header) - jumps[header] - 1;
    std::int64_t new_floor = o;
    for (; o > floor; o -= jumps[static_cast<std::size_t>(o)] + 1) {
      const auto at = static_cast<std::size_t>(o);
      D& opener = d[at];
      if (opener.mark != closer.mark || !opener.open || opener.end >= 0) continue;
      const bool odd = (opener.close || closer.open) && (opener.length + closer.length) % 3 == 0 &&
                       (opener.length % 3 != 0 || closer.length % 3 != 0);
      if (odd) continue;
      const std::int64_t last_jump = at > 0 && !d[at - 1].open ? jumps[at - 1] + 1 : 0;
      jumps[c] = static_cast<std::int64_t>(c) - o + last_jump;
      jumps[at] = last_jump;
      closer.open = false;
      closer.closed = true;
      opener.end = static_cast<std::int32_t>(c);
      opener.close = false;
      new_floor = -1;
      last_token = -2;
      break;
    }
    if (new_floor != -1) floor = new_floor;
  }
}

// The pair of the opener `i` and the pair of the one before it make strong
// emphasis: markers side by side on both ends, pairing with each other.
template <std::derived_from<Delimiter> D>
bool pairs_as_strong(const std::vector<D>& d, std::size_t i) {
  if (i == 0 || d[i].end < 0) return false;
  const auto end = static_cast<std::size_t>(d[i].end);
  return d[i - 1].end == d[i].end + 1 && d[i - 1].mark == d[i].mark && d[i - 1].token + 1 == d[i].token &&
         d[end + 1].token == d[end].token + 1;
}

// A run of markers as a writer that keeps no text describes it (the
// stream's pairs held), for MarkerRunReader.
struct MarkerRun {
  char mark = '*';  // '*', '_' or '~'
  std::uint32_t length = 0;
  // The markers of the run that may still pair (the others paired before
  // the runs described, which the writer no longer keeps): the last ones.
  std::uint32_t open_markers = 0;
  bool can_open = false;
  bool can_close = false;
  // Runs of different scopes never pair: a link's text is read on its own.
  std::uint64_t scope = 0;
};

// Markers of run `opener` that pair with markers of run `closer`.
struct MarkerRunPair {
  std::uint32_t opener = 0;
  std::uint32_t closer = 0;
  std::uint32_t markers = 0;
};

// Pairs runs as a reader does, with buffers kept from one call to the next.
class MarkerRunReader {
 public:
  // The couples of runs (indices into `runs`) that a reader pairs, each
  // once with all its markers; valid until the next call. Linear in the
  // number of markers but for the runs a closer looks back over (bounded as
  // the reader bounds them) and the sorting of scopes.
  const std::vector<MarkerRunPair>& pair(std::span<const MarkerRun> runs);

 private:
  struct RunDelimiter : Delimiter {
    std::uint32_t run = 0;
  };
  void pair_scope();

  std::vector<RunDelimiter> delimiters_;
  std::vector<std::int64_t> jumps_;
  std::vector<std::uint32_t> order_;  // the runs by scope
  std::vector<MarkerRunPair> pairs_;
};

// out[pos] stands after an odd number of backslashes (is escaped).
bool is_escaped_at(std::string_view out, std::size_t pos);

// A run of '*' inside `core`, after its first run and before its end, that
// a reader could take both for an opening and for a closing marker: it
// stands between two word characters or between two punctuation characters
// (char_sides.hpp; a character that is not well formed may be either). The
// run that starts at `skip` is left aside; escaped markers are text.
bool holds_two_sided_emphasis_run(std::string_view core, std::size_t skip = std::string_view::npos);

// Whether '*' written before and after `text`, the whole text of a block (a
// caption), pair with each other around it: within one paragraph, no marker
// run at its ends that would make a run of two or four with them or of three
// with a run inside that can both open and close, no such run inside (it
// could pair with them), no backslash at its end (it would escape the
// closing one).
bool markdown_emphasis_fits(std::string_view text);

}  // namespace tidewell
