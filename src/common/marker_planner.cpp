#include "common/marker_planner.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <queue>
#include <set>
#include <utility>

#include "common/char_sides.hpp"

namespace tidewell::markers {

void entries_into(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which, std::vector<Entry>& entries) {
  entries.clear();
  for (const std::size_t i : which) {
    entries.push_back({pairs[i].first, i, true});
    entries.push_back({pairs[i].last + 1, i, false});
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.gap != b.gap) return a.gap < b.gap;
    if (a.opens != b.opens) return !a.opens;
    const Pair& p = pairs[a.pair];
    const Pair& q = pairs[b.pair];
    if (a.opens) return std::make_tuple(q.last, p.rank()) < std::make_tuple(p.last, q.rank());
    return std::make_tuple(q.first, q.rank()) < std::make_tuple(p.first, p.rank());
  });
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::vector<Entry> entries_of(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which) {
  std::vector<Entry> entries;
  entries_into(pairs, which, entries);
  return entries;
}

// The kind a formatting placeholder opens (+1) or closes (-1).
std::pair<std::uint8_t, int> event_of(unsigned char byte) {
  switch (byte) {
    case kStrongOpen: return {kBold, 1};
    case kStrongClose: return {kBold, -1};
    case kEmphasisOpen: return {kItalic, 1};
    case kEmphasisClose: return {kItalic, -1};
    case kStrikeOpen: return {kStrike, 1};
    case kStrikeClose: return {kStrike, -1};
    default: return {kBold, 0};
  }
}

// What a neighbour of `sides` may be, one side at a time.
std::array<std::uint8_t, 3> each_side(std::uint8_t sides, std::size_t& count) {
  std::array<std::uint8_t, 3> out{};
  count = 0;
  for (std::uint8_t side = kSpaceSide; side <= kWordSide; side = static_cast<std::uint8_t>(side << 1)) {
    if ((sides & side) != 0) out[count++] = side;
  }
  if (count == 0) out[count++] = kSpaceSide;
  return out;
}

// Sets of pairs that grow by joining two of them.
struct Groups {
  std::vector<std::size_t> parent;

  explicit Groups(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void join(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
  // The sets, each in ascending order.
  std::vector<std::vector<std::size_t>> sets() {
    std::vector<std::vector<std::size_t>> out;
    std::vector<std::size_t> slot(parent.size(), kNone);
    for (std::size_t i = 0; i < parent.size(); ++i) {
      const std::size_t root = find(i);
      if (slot[root] == kNone) {
        slot[root] = out.size();
        out.emplace_back();
      }
      out[slot[root]].push_back(i);
    }
    return out;
  }
};

class Planner {
 public:
  Planner(Scratch& scratch, const RunEdges& edges)
      : layout_(scratch.layout), atoms_(scratch.layout.atoms), scratch_(scratch), pages_(scratch.pages),
        code_trim_(scratch.code_trim), edges_(edges) {
    std::size_t count = 0;
    world_.before = each_side(edges.before, count)[0];
    certain_ = count == 1;
    world_.after = each_side(edges.after, count)[0];
    certain_ = certain_ && count == 1;
    code_trim_.assign(atoms_.size(), 0);
    compute_depths();
    page_pairs();
  }

  // The pairs to write, with their marker characters, in scratch.pairs.
  MarkerReading plan() {
    // Most runs: pairs that nest as they are, written in their own
    // characters, read right.
    if (as_they_are()) return verdict();
    for (int round = 0; round <= kRounds + 2; ++round) {
      const bool last = round >= kRounds;
      std::vector<Pair> pairs = pieces(pages_);
      const std::vector<std::vector<std::size_t>> comps = components(pairs);
      const bool again = !settle_components(pairs, comps, last) || !settle_nests(pairs, comps, last);
      if (not_known_) return MarkerReading::kNotKnown;
      if (!again) {
        scratch_.pairs = std::move(pairs);
        return MarkerReading::kReads;
      }
    }
    scratch_.pairs.clear();  // (not reached: the last rounds leave out whatever does not read)
    return MarkerReading::kReads;
  }

  // Each component in its first writing that reads by itself; a move for
  // each that has none. Whether all had one.
  bool settle_components(std::vector<Pair>& pairs, const std::vector<std::vector<std::size_t>>& comps, bool last) {
    bool all = true;
    for (const std::vector<std::size_t>& comp : comps) {
      const std::vector<unsigned> options = writings(pairs, comp, 1);
      if (options.empty()) {
        all = false;
        give_way(pairs, comp, last);
      } else {
        apply(pairs, comp, options.front());
      }
    }
    return all;
  }

  // Pairs whose markers do not meet can pair with each other's markers
  // still (an opening run that can close too): each nest of pairs is read
  // whole, and other writings of its components tried; where none reads,
  // emphasis inside emphasis is left out first (no other writing is made
  // unusual for it), then a pair whose edge moved in gives way whole (the
  // markers it met read as they stood), else the pairs that misread inside
  // the first of them. Whether every nest read.
  bool settle_nests(std::vector<Pair>& pairs, const std::vector<std::vector<std::size_t>>& comps, bool last) {
    bool all = true;
    for (const std::vector<std::size_t>& nest : nests(pairs)) {
      const std::vector<std::size_t> misread = misread_in(pairs, nest);
      if (misread.empty()) continue;
      if (!last && leave_out_optional(pairs, misread)) {
        all = false;
        continue;
      }
      if (solve_nest(pairs, nest, comps)) continue;
      all = false;
      if (last) {
        leave_out(pairs, nest);
      } else if (!leave_out_moved(pairs, misread)) {
        for (std::size_t k = misread.size() > 1 ? 1 : 0; k < misread.size(); ++k) {
          left_out_.insert(pairs[misread[k]].key());
        }
      }
    }
    return all;
  }

  // The page's pairs written in their own characters, read.
  MarkerReading as_written() {
    std::vector<Pair>& pairs = scratch_.pairs;
    pairs = pieces(pages_);
    scratch_.all.resize(pairs.size());
    std::iota(scratch_.all.begin(), scratch_.all.end(), 0);
    entries_into(pairs, scratch_.all, scratch_.entries);
    const bool reads = misread_pairs(pairs, scratch_.all, scratch_.entries, 1).empty();
    if (not_known_) return MarkerReading::kNotKnown;
    return reads ? MarkerReading::kReads : MarkerReading::kMisreads;
  }

 private:
  static constexpr int kRounds = 8;

  MarkerReading verdict() const { return not_known_ ? MarkerReading::kNotKnown : MarkerReading::kReads; }

  // The page's pairs when each stands in one scope, none is emphasis
  // inside emphasis, they nest as they are and the reader takes them
  // written in their own characters.
  bool as_they_are() {
    std::vector<Pair>& pairs = scratch_.pairs;
    pairs = pages_;
    for (const Pair& p : pairs) {
      if (p.optional() || layout_.gap_scope[p.first] != layout_.gap_scope[p.last + 1]) return false;
    }
    // Each kind's and level's pairs stand in order already.
    for (std::size_t k = 1; k < segments_.size(); ++k) {
      const std::size_t end = k + 1 < segments_.size() ? segments_[k + 1] : pairs.size();
      std::inplace_merge(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(segments_[k]),
                         pairs.begin() + static_cast<std::ptrdiff_t>(end), [](const Pair& a, const Pair& b) {
                           return std::make_tuple(a.first, b.last, a.rank()) <
                                  std::make_tuple(b.first, a.last, b.rank());
                         });
    }
    std::vector<std::size_t>& open = scratch_.open;
    open.clear();
    for (const Pair& p : pairs) {
      while (!open.empty() && open.back() < p.first) open.pop_back();
      if (!open.empty() && p.last > open.back()) return false;
      open.push_back(p.last);
    }
    scratch_.all.resize(pairs.size());
    std::iota(scratch_.all.begin(), scratch_.all.end(), 0);
    entries_into(pairs, scratch_.all, scratch_.entries);
    scratch_.entries_of_pairs = misread_pairs(pairs, scratch_.all, scratch_.entries, 1).empty();
    return scratch_.entries_of_pairs;
  }

  // --- the page's pairs --------------------------------------------------------

  void compute_depths() {
    // Closings before any opening belong to elements opened before the run.
    std::array<int, 3> depth{}, lowest{};
    for (const auto& [gap, byte] : layout_.events) {
      const auto [kind, delta] = event_of(byte);
      depth[kind] += delta;
      lowest[kind] = std::min(lowest[kind], depth[kind]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
      depth[k] = -lowest[k];
      scratch_.depths[k].resize(atoms_.size());
    }
    std::size_t e = 0;
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      for (; e < layout_.events.size() && layout_.events[e].first == i; ++e) {
        const auto [kind, delta] = event_of(layout_.events[e].second);
        depth[kind] += delta;
      }
      for (std::size_t k = 0; k < 3; ++k) scratch_.depths[k][i] = std::max(depth[k], 0);
    }
  }

  // Maximal stretches of atoms that a kind of formatting covers at a level:
  // elements side by side are one pair, white space at the edges is
  // outside, a blank line ends them.
  void page_pairs() {
    std::vector<Pair>& pairs = pages_;
    pairs.clear();
    segments_.clear();
    const auto stretches = [&](std::uint8_t kind, std::uint8_t level) {
      const std::vector<int>& depth = scratch_.depths[kind];
      segments_.push_back(pairs.size());
      std::size_t first = kNone, last = 0;
      bool text = false;
      const auto flush = [&]() {
        if (first != kNone && text) pairs.push_back({first, last, kind, level, pairs.size(), kind == kStrike ? '~' : '*'});
        first = kNone;
        text = false;
      };
      for (std::size_t i = 0; i < atoms_.size(); ++i) {
        if (atoms_[i].kind == Kind::Break || depth[i] < level) {
          flush();
          continue;
        }
        if (atoms_[i].kind == Kind::Space || atoms_[i].kind == Kind::Quiet) continue;
        if (first == kNone) first = i;
        last = i;
        text = text || shows_text(atoms_[i].kind);
      }
      flush();
    };
    stretches(kStrike, 1);
    stretches(kBold, 1);
    for (std::uint8_t level = 1; level <= kEmphasisLevels; ++level) stretches(kItalic, level);
  }

  // --- pieces that can be written: within one scope, properly nested -------

  // The pieces of the stretch from `first` to `last` whose two gaps stand
  // in one scope: a pair cannot reach into a link's text from outside it,
  // or across a blank line.
  void add_scoped(Pair p, std::size_t first, std::size_t last, std::vector<Pair>& out) const {
    std::size_t at = first;
    while (at <= last) {
      while (at <= last && !starts_pair(atoms_[at].kind)) ++at;
      if (at > last) return;
      const std::uint32_t scope = layout_.gap_scope[at];
      std::size_t end = kNone;
      for (std::size_t i = at; i <= last; ++i) {
        if (layout_.gap_scope[i + 1] == scope) {
          end = i;
        } else if (atoms_[i].kind == Kind::Break) {
          break;  // a scope a blank line ends is not entered again
        }
      }
      if (end == kNone) {
        ++at;
        continue;
      }
      while (end > at && (atoms_[end].kind == Kind::Space || atoms_[end].kind == Kind::Quiet)) --end;
      bool text = false;
      for (std::size_t i = at; i <= end && !text; ++i) text = shows_text(atoms_[i].kind);
      if (text) {
        p.first = at;
        p.last = end;
        out.push_back(p);
      }
      at = end + 1;
    }
  }

  bool inward_possible(const Pair& p) const {
    return atoms_[p.first].kind == Kind::LinkOpen || atoms_[p.last].kind == Kind::LinkMid;
  }

  // The next atom after `at` (up to `last`) that a piece may start with.
  std::size_t next_start(std::size_t at, std::size_t last) const {
    for (std::size_t i = at + 1; i <= last; ++i) {
      if (starts_pair(atoms_[i].kind)) return i;
    }
    return kNone;
  }

  // The atom before `at` (down to `first`) that a piece may end with.
  std::size_t previous_end(std::size_t at, std::size_t first) const {
    for (std::size_t i = at; i > first;) {
      if (ends_pair(atoms_[--i].kind)) return i;
    }
    return kNone;
  }

  std::vector<Pair> pieces(const std::vector<Pair>& pages) const {
    std::vector<Pair> scoped, optional;
    for (const Pair& p : pages) {
      if (p.origin < page_state_.size() && page_state_[p.origin] == kLeftOutWhole) continue;
      std::size_t first = p.first, last = p.last;
      // Markers around a whole link go inside its brackets instead.
      if (inward_.count(p.key()) != 0) {
        if (atoms_[first].kind == Kind::LinkOpen) ++first;
        if (atoms_[last].kind == Kind::LinkMid) --last;
      }
      if (first <= last) add_scoped(p, first, last, p.optional() ? optional : scoped);
    }
    std::vector<Pair> nested = nest(std::move(scoped));
    // Emphasis inside emphasis gives way to the other pairs: it is split
    // where it overlaps one without holding it (or left out, past a bound
    // on the work).
    if (!optional.empty() && optional.size() * nested.size() <= 100000) {
      for (const Pair& o : optional) split_at_crossings(o, nested, scoped);
      nested.insert(nested.end(), scoped.begin(), scoped.end());
      nested = nest(std::move(nested));
    }
    // Emphasis of the same stretch as the emphasis around it would read
    // as strong emphasis.
    std::vector<Pair> kept;
    std::vector<std::size_t> open;
    for (const Pair& p : nested) {
      while (!open.empty() && nested[open.back()].last < p.first) open.pop_back();
      const bool doubled = p.kind == kItalic && std::any_of(open.begin(), open.end(), [&](std::size_t o) {
                             return nested[o].kind == kItalic && nested[o].first == p.first &&
                                    nested[o].last == p.last;
                           });
      open.push_back(static_cast<std::size_t>(&p - nested.data()));
      if (!doubled && left_out_.count(p.key()) == 0) kept.push_back(p);
    }
    return kept;
  }

  // Pieces that overlap without one holding the other: the later one is
  // split where the earlier ends. In nesting order: by first atom, the
  // longer first.
  std::vector<Pair> nest(std::vector<Pair> pairs) const {
    const auto later = [](const Pair& a, const Pair& b) {
      return std::make_tuple(a.first, b.last, a.rank()) > std::make_tuple(b.first, a.last, b.rank());
    };
    std::priority_queue<Pair, std::vector<Pair>, decltype(later)> queue(later, std::move(pairs));
    std::vector<Pair> nested;
    std::vector<std::size_t> open;  // last atoms of the pairs open
    while (!queue.empty()) {
      const Pair p = queue.top();
      queue.pop();
      while (!open.empty() && open.back() < p.first) open.pop_back();
      if (!open.empty() && p.last > open.back()) {
        const std::size_t end = open.back();
        std::vector<Pair> parts;
        add_scoped(p, p.first, end, parts);
        const std::size_t rest = next_start(end, p.last);
        if (rest != kNone) add_scoped(p, rest, p.last, parts);
        for (const Pair& part : parts) queue.push(part);
        continue;
      }
      open.push_back(p.last);
      nested.push_back(p);
    }
    return nested;
  }

  // The pieces of `o` between the edges of pairs of `pairs` that overlap
  // it without holding it or being held, added to `out`.
  void split_at_crossings(const Pair& o, const std::vector<Pair>& pairs, std::vector<Pair>& out) const {
    std::vector<std::size_t> cuts;  // atoms a new piece starts at
    for (const Pair& x : pairs) {
      if (x.first > o.first && x.first <= o.last && x.last > o.last) cuts.push_back(x.first);
      if (x.last >= o.first && x.last < o.last && x.first < o.first) cuts.push_back(x.last + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    std::size_t from = o.first;
    for (const std::size_t cut : cuts) {
      if (cut > from) add_scoped(o, from, cut - 1, out);
      from = std::max(from, cut);
    }
    if (from <= o.last) add_scoped(o, from, o.last, out);
  }

  // --- pairs whose markers meet: settled together -----------------------------

  std::vector<std::vector<std::size_t>> components(const std::vector<Pair>& pairs) {
    Groups groups(pairs.size());
    std::vector<std::size_t> owner(atoms_.size() + 1, kNone);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      for (const std::size_t gap : {pairs[i].first, pairs[i].last + 1}) {
        if (owner[gap] == kNone) {
          owner[gap] = i;
        } else {
          groups.join(i, owner[gap]);
        }
      }
    }
    std::vector<std::vector<std::size_t>> comps = groups.sets();
    comp_index_.assign(pairs.size(), 0);
    for (std::size_t c = 0; c < comps.size(); ++c) {
      for (const std::size_t i : comps[c]) comp_index_[i] = c;
    }
    return comps;
  }

  // Components, and each pair with the innermost pair around it in its
  // scope: markers that can pair with each other.
  std::vector<std::vector<std::size_t>> nests(const std::vector<Pair>& pairs) const {
    Groups groups(pairs.size());
    std::vector<std::size_t> first_of(pairs.size(), kNone);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      std::size_t& first = first_of[comp_index_[i]];
      if (first == kNone) first = i;
      groups.join(i, first);
    }
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      while (!open.empty() && pairs[open.back()].last < pairs[i].first) open.pop_back();
      const std::uint32_t scope = layout_.gap_scope[pairs[i].first];
      for (std::size_t k = open.size(); k > 0; --k) {
        if (layout_.gap_scope[pairs[open[k - 1]].first] == scope) {
          groups.join(i, open[k - 1]);
          break;
        }
      }
      open.push_back(i);
    }
    return groups.sets();
  }

  // --- the reader's pairing ---------------------------------------------------

  // What a marker run at `gap` meets before it and after it: the run's
  // edges at its ends, white space where a code span's white space moved
  // out there (the markers that close, the white space, those that open).
  std::uint8_t side_left_of_gap(std::size_t gap) const { return gap == 0 ? world_.before : atoms_[gap - 1].right; }
  std::uint8_t side_right_of_gap(std::size_t gap) const {
    return gap >= atoms_.size() ? world_.after : atoms_[gap].left;
  }
  bool spaced_gap(std::size_t gap) const {
    return (gap > 0 && (code_trim_[gap - 1] & kTrailSpace) != 0) ||
           (gap < atoms_.size() && (code_trim_[gap] & kLeadSpace) != 0);
  }

  // The reader's runs of the markers of `entries` written with the marks
  // of `pairs` (one per marker character at a gap, as markdown-it lists
  // them), each with its gap. `stuck`, when given, receives the markers
  // that cannot open or close where they stand: 2 * pair, + 1 for an
  // opening one.
  void marker_runs(const std::vector<Pair>& pairs, const std::vector<Entry>& entries,
                   std::vector<std::size_t>* stuck = nullptr) const {
    scratch_.runs.clear();
    scratch_.run_gaps.clear();
    for (std::size_t e = 0; e < entries.size();) {
      const std::size_t gap = entries[e].gap;
      std::size_t end = e;
      while (end < entries.size() && entries[end].gap == gap) ++end;
      if (spaced_gap(gap)) {
        std::size_t openers = e;
        while (openers < end && !entries[openers].opens) ++openers;
        gap_runs(pairs, entries, e, openers, side_left_of_gap(gap), kSpaceSide, stuck);
        gap_runs(pairs, entries, openers, end, kSpaceSide, side_right_of_gap(gap), stuck);
      } else {
        gap_runs(pairs, entries, e, end, side_left_of_gap(gap), side_right_of_gap(gap), stuck);
      }
      e = end;
    }
  }

  // The runs of entries [from, to), written side by side at one gap between
  // neighbours of sides `before` and `after`.
  void gap_runs(const std::vector<Pair>& pairs, const std::vector<Entry>& entries, std::size_t from, std::size_t to,
                std::uint8_t before, std::uint8_t after, std::vector<std::size_t>* stuck) const {
    for (std::size_t r = from; r < to;) {
      const char mark = pairs[entries[r].pair].mark;
      std::size_t r_end = r;
      std::uint32_t count = 0;
      while (r_end < to && pairs[entries[r_end].pair].mark == mark) count += pairs[entries[r_end++].pair].width();
      const auto [can_open, can_close] =
          run_flanks(mark, r == from ? before : std::uint8_t{kPunctSide}, r_end == to ? after : std::uint8_t{kPunctSide});
      const std::size_t gap = entries[r].gap;
      scratch_.runs.push_back(MarkerRun{mark, count, count, can_open, can_close, layout_.gap_scope[gap]});
      scratch_.run_gaps.push_back(gap);
      for (std::size_t k = r; stuck != nullptr && k < r_end; ++k) {
        if (entries[k].opens ? !can_open : !can_close) stuck->push_back(2 * entries[k].pair + entries[k].opens);
      }
      r = r_end;
    }
  }

  // The reader's pairing of the runs, as pairs (opening gap, closing gap,
  // kind) into `read`, sorted: a couple of runs of '~' shows a
  // strikethrough for each two of its markers, one of '*' or '_' strong
  // emphasis for each two and emphasis for one left. False when a marker is
  // left over.
  bool read(Reading& read) const {
    std::uint64_t unpaired = 0;
    for (const MarkerRun& run : scratch_.runs) unpaired += run.length;
    read.clear();
    for (const MarkerRunPair& p : scratch_.reader.pair(scratch_.runs)) {
      const std::size_t open = scratch_.run_gaps[p.opener];
      const std::size_t close = scratch_.run_gaps[p.closer];
      const bool strike = scratch_.runs[p.opener].mark == '~';
      for (std::uint32_t k = 0; k < p.markers / 2; ++k) read.emplace_back(open, close, strike ? kStrike : kBold);
      if (p.markers % 2 != 0 && !strike) read.emplace_back(open, close, kItalic);
      unpaired -= 2 * std::uint64_t{p.markers};  // (as many in each run)
    }
    std::sort(read.begin(), read.end());
    return unpaired == 0;
  }

  // The answer of `read` beside each side the run's edges may have (once
  // where they are certain): where the answers differ, the plan is not
  // known. The first of them.
  template <typename Read>
  std::vector<std::size_t> beside_each_side(Read read) const {
    if (certain_) return read();
    const RunEdges kept = world_;
    std::size_t befores = 0, afters = 0;
    const std::array<std::uint8_t, 3> before = each_side(edges_.before, befores);
    const std::array<std::uint8_t, 3> after = each_side(edges_.after, afters);
    std::vector<std::size_t> first;
    for (std::size_t b = 0; b < befores; ++b) {
      for (std::size_t a = 0; a < afters; ++a) {
        world_ = {before[b], after[a]};
        std::vector<std::size_t> got = read();
        if (b == 0 && a == 0) {
          first = std::move(got);
        } else if (got != first) {
          not_known_ = true;
        }
      }
    }
    world_ = kept;
    return first;
  }

  // The pairs of `which` that misread: the reader does not take them as
  // written (up to `limit` of them; all of them when a marker is left
  // over).
  std::vector<std::size_t> misread_pairs(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which,
                                         const std::vector<Entry>& entries, std::size_t limit = kNone) const {
    std::vector<std::size_t> out =
        beside_each_side([&]() { return misread_beside(pairs, which, entries, certain_ ? limit : kNone); });
    if (out.size() > limit) out.resize(limit);
    return out;
  }

  std::vector<std::size_t> misread_beside(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which,
                                          const std::vector<Entry>& entries, std::size_t limit) const {
    marker_runs(pairs, entries);
    const bool all = read(scratch_.reading);
    const Reading& got = scratch_.reading;
    std::vector<std::size_t> out;
    for (const std::size_t i : which) {
      const auto pair = std::make_tuple(pairs[i].first, pairs[i].last + 1, pairs[i].kind);
      if (!all || !std::binary_search(got.begin(), got.end(), pair)) out.push_back(i);
      if (out.size() >= limit) break;
    }
    return out;
  }

  std::vector<std::size_t> misread_in(const std::vector<Pair>& pairs, const std::vector<std::size_t>& nest) const {
    return misread_pairs(pairs, nest, entries_of(pairs, nest));
  }

  // The markers of `comp` that cannot open or close where they stand (as
  // marker_runs gives them).
  std::vector<std::size_t> stuck_in(const std::vector<Pair>& pairs, const std::vector<std::size_t>& comp) const {
    const std::vector<Entry> entries = entries_of(pairs, comp);
    return beside_each_side([&]() {
      std::vector<std::size_t> stuck;
      marker_runs(pairs, entries, &stuck);
      return stuck;
    });
  }

  // How many writings of a component are kept for trying beside others.
  static constexpr std::size_t kWritings = 4;

  // The writings of a component that read right by themselves, the ones
  // with fewest flipped ('_') first (emphasis before strong emphasis). A
  // writing of up to six pairs is a bit per pair (flipped when set; a
  // strikethrough is never flipped); of more pairs, 0 is each in its own
  // character and 1 flips emphasis that meets other markers.
  std::vector<unsigned> writings(std::vector<Pair>& pairs, const std::vector<std::size_t>& comp,
                                 std::size_t limit) const {
    const std::vector<Entry> entries = entries_of(pairs, comp);
    std::vector<unsigned> candidates;
    // Emphasis inside emphasis is shown only as '*' among '*' (no writing
    // is made unusual for it).
    const bool optional =
        std::any_of(comp.begin(), comp.end(), [&](std::size_t i) { return pairs[i].optional(); });
    if (optional) {
      candidates = {0u};
    } else if (comp.size() <= 6) {
      unsigned bold = 0, strike = 0;
      for (std::size_t k = 0; k < comp.size(); ++k) {
        bold |= pairs[comp[k]].kind == kBold ? 1u << k : 0u;
        strike |= pairs[comp[k]].kind == kStrike ? 1u << k : 0u;
      }
      for (unsigned writing = 0; writing < 1u << comp.size(); ++writing) {
        if ((writing & strike) == 0) candidates.push_back(writing);
      }
      std::stable_sort(candidates.begin(), candidates.end(), [&](unsigned a, unsigned b) {
        return std::make_pair(std::popcount(a), std::popcount(a & bold)) <
               std::make_pair(std::popcount(b), std::popcount(b & bold));
      });
    } else {
      candidates = {0u, 1u};
    }
    std::vector<unsigned> out;
    for (const unsigned writing : candidates) {
      apply(pairs, comp, writing);
      if (misread_pairs(pairs, comp, entries, 1).empty()) out.push_back(writing);
      if (out.size() == limit) break;
    }
    return out;
  }

  void apply(std::vector<Pair>& pairs, const std::vector<std::size_t>& comp, unsigned writing) const {
    if (comp.size() <= 6) {
      for (std::size_t k = 0; k < comp.size(); ++k) {
        if (pairs[comp[k]].kind != kStrike) pairs[comp[k]].mark = (writing >> k) & 1 ? '_' : '*';
      }
      return;
    }
    std::vector<std::size_t> meets;
    if (writing == 1) {
      meets.assign(atoms_.size() + 1, 0);
      for (const std::size_t i : comp) {
        ++meets[pairs[i].first];
        ++meets[pairs[i].last + 1];
      }
    }
    for (const std::size_t i : comp) {
      if (pairs[i].kind == kStrike) continue;
      const bool shared = writing == 1 && (meets[pairs[i].first] > 1 || meets[pairs[i].last + 1] > 1);
      pairs[i].mark = pairs[i].kind == kItalic && shared ? '_' : '*';
    }
  }

  // Tries the writings of the components of a nest together (a few
  // hundred at most), the ones with the earliest writings first; keeps the
  // first that reads whole.
  bool solve_nest(std::vector<Pair>& pairs, const std::vector<std::size_t>& nest,
                  const std::vector<std::vector<std::size_t>>& comps) const {
    std::vector<std::size_t> members;  // indices into comps
    for (const std::size_t i : nest) members.push_back(comp_index_[i]);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (members.size() > 4) return false;
    std::vector<std::vector<unsigned>> options(comps.size());
    std::size_t product = 1;
    for (const std::size_t c : members) {
      options[c] = writings(pairs, comps[c], kWritings);
      product *= options[c].size();
    }
    if (product == 0) return false;
    std::vector<std::vector<std::size_t>> combos;
    for (std::size_t n = 0; n < product; ++n) {
      std::vector<std::size_t> combo;
      for (std::size_t k = 0, rest = n; k < members.size(); ++k) {
        combo.push_back(rest % options[members[k]].size());
        rest /= options[members[k]].size();
      }
      combos.push_back(std::move(combo));
    }
    std::stable_sort(combos.begin(), combos.end(), [](const auto& a, const auto& b) {
      return std::accumulate(a.begin(), a.end(), std::size_t{0}) < std::accumulate(b.begin(), b.end(), std::size_t{0});
    });
    for (const std::vector<std::size_t>& combo : combos) {
      for (std::size_t k = 0; k < members.size(); ++k) apply(pairs, comps[members[k]], options[members[k]][combo[k]]);
      if (misread_in(pairs, nest).empty()) return true;
    }
    for (const std::size_t c : members) apply(pairs, comps[c], options[c].front());
    return false;
  }

  // --- the moves for a component no writing reads right for -----------------

  // The next move for the component (moves 3 to 7 of marker_writer.hpp;
  // after the last round, all of it is left out).
  void give_way(std::vector<Pair>& pairs, const std::vector<std::size_t>& comp, bool last_round) {
    const bool inward = move_inside_links(pairs, comp);
    if (last_round) {
      leave_out(pairs, comp);
      return;
    }
    if (inward || move_code_spaces_out(pairs, comp) || leave_out_optional(pairs, comp)) return;
    // Each pair in its own character: its opening marker that cannot open
    // where it stands (its closing one, else), the innermost first; else
    // the innermost pair the reader does not take.
    apply(pairs, comp, 0);
    const std::vector<std::size_t> stuck = stuck_in(pairs, comp);
    if (!stuck.empty()) {
      const std::size_t marker = *std::max_element(stuck.begin(), stuck.end());
      if (!move_edge_in(pairs[marker / 2], marker % 2 == 1)) left_out_.insert(pairs[marker / 2].key());
      return;
    }
    const std::vector<std::size_t> misread = misread_in(pairs, comp);
    left_out_.insert(pairs[misread.empty() ? comp.back() : *std::max_element(misread.begin(), misread.end())].key());
  }

  // Move 6: the edge of `piece` whose marker cannot stand where it is
  // (its opening one with `opener`) moves in past the first (last) atom of
  // its content, where that edge is its page pair's. Whether it did.
  bool move_edge_in(const Pair& piece, bool opener) {
    Pair& page = pages_[piece.origin];
    const std::size_t edge = opener ? next_start(page.first, page.last) : previous_end(page.last, page.first);
    if ((opener ? piece.first != page.first : piece.last != page.last) || edge == kNone) return false;
    (opener ? page.first : page.last) = edge;
    page_state_.resize(pages_.size(), kAsFound);
    page_state_[piece.origin] = kEdgeMoved;
    return true;
  }

  // The page pairs of `which` whose edges moved in are left out whole.
  // Whether any was.
  bool leave_out_moved(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which) {
    bool any = false;
    for (const std::size_t i : which) {
      if (pairs[i].origin >= page_state_.size() || page_state_[pairs[i].origin] != kEdgeMoved) continue;
      page_state_[pairs[i].origin] = kLeftOutWhole;
      any = true;
    }
    return any;
  }

  // Move 3: the markers of pairs around a link at an edge of their
  // content go inside its brackets. Whether any moved.
  bool move_inside_links(const std::vector<Pair>& pairs, const std::vector<std::size_t>& comp) {
    bool moved = false;
    for (const std::size_t i : comp) {
      if (inward_possible(pairs[i]) && inward_.insert(pages_[pairs[i].origin].key()).second) moved = true;
    }
    return moved;
  }

  // Move 4: the white space at the edge of a code span at an edge of a
  // pair's content goes outside the span and the markers. Whether any did.
  bool move_code_spaces_out(const std::vector<Pair>& pairs, const std::vector<std::size_t>& comp) {
    bool moved = false;
    const auto trim = [&](std::size_t atom, std::uint8_t edge) {
      if (atoms_[atom].kind != Kind::Code || (atoms_[atom].code_spaces & edge) == 0 || (code_trim_[atom] & edge) != 0) {
        return;
      }
      code_trim_[atom] = static_cast<std::uint8_t>(code_trim_[atom] | edge);
      moved = true;
    };
    for (const std::size_t i : comp) {
      trim(pairs[i].first, kLeadSpace);
      trim(pairs[i].last, kTrailSpace);
    }
    return moved;
  }

  void leave_out(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which) {
    for (const std::size_t i : which) left_out_.insert(pairs[i].key());
  }

  // Move 5: the emphasis inside emphasis of `which` is left out. Whether
  // any was written before.
  bool leave_out_optional(const std::vector<Pair>& pairs, const std::vector<std::size_t>& which) {
    bool any = false;
    for (const std::size_t i : which) {
      if (pairs[i].optional()) any = left_out_.insert(pairs[i].key()).second || any;
    }
    return any;
  }

  const Layout& layout_;
  const std::vector<Atom>& atoms_;
  Scratch& scratch_;
  std::vector<Pair>& pages_;
  std::vector<std::uint8_t>& code_trim_;
  RunEdges edges_;
  mutable RunEdges world_;  // the sides of the edges a reading is made beside
  bool certain_ = true;     // the edges have one side each
  mutable bool not_known_ = false;
  // Where the page's pairs of each kind and level start.
  std::vector<std::size_t> segments_;
  std::set<PairKey> inward_;    // page pairs whose markers go inside a link's brackets
  std::set<PairKey> left_out_;  // pieces left out
  std::vector<std::size_t> comp_index_;  // each pair's component
  enum : std::uint8_t { kAsFound, kEdgeMoved, kLeftOutWhole };
  std::vector<std::uint8_t> page_state_;  // per page pair
};

}  // namespace

MarkerReading plan_markers(Scratch& scratch, const RunEdges& edges) {
  scratch.pairs.clear();
  scratch.entries_of_pairs = false;
  Planner planner(scratch, edges);
  if (scratch.layout.events.empty()) return MarkerReading::kReads;
  return planner.plan();
}

MarkerReading read_markers_as_written(Scratch& scratch, const RunEdges& edges) {
  scratch.pairs.clear();
  scratch.entries_of_pairs = false;
  return Planner(scratch, edges).as_written();
}

}  // namespace tidewell::markers
