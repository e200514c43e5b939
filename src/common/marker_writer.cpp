#include "common/marker_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "common/markdown_text.hpp"
#include "common/marker_atoms.hpp"
#include "common/marker_planner.hpp"
#include "common/marker_runs.hpp"

namespace tidewell {

std::size_t find_marker_placeholder(std::string_view text, std::size_t from) {
  // Eight bytes at a time up to a word that holds a byte of 0xF5 or more:
  // its low seven bits and 0x0B carry into its top bit, which is set.
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kBelow = 0x0B0B0B0B0B0B0B0Bull;
  constexpr std::uint64_t kTops = 0x8080808080808080ull;
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((((word & kLow) + kBelow) & word & kTops) != 0) break;
  }
  for (; i < text.size(); ++i) {
    if (is_marker_placeholder(text[i])) return i;
  }
  return std::string_view::npos;
}

namespace {

using markers::Atom;
using markers::Entry;
using markers::Kind;
using markers::Layout;
using markers::Pair;
using markers::Scratch;

constexpr std::size_t kNone = std::string_view::npos;

// A run whose pairs (of emphasis and strong emphasis) stand one after the
// other, none in another, none beside another or a link's edge, each
// marker of them only opening or only closing where it stands, and no line
// break in a pair: written with '*' they read as they are, with no need to
// check. Appends it so to `out`, or returns false. (`at`: a buffer for the
// placeholders' places.)
bool settle_simply(std::string_view run, const RunEdges& edges, std::string& out, std::span<std::size_t> places,
                   std::vector<std::size_t>& at) {
  if (std::popcount(edges.before) != 1 || std::popcount(edges.after) != 1) return false;
  unsigned char open = 0;  // the opening byte of the pair open
  std::size_t opened = 0;
  bool in_link = false;
  bool opened_in_link = false;
  at.clear();
  for (std::size_t i = find_marker_placeholder(run); i < run.size(); i = find_marker_placeholder(run, i + 1)) {
    at.push_back(i);
    const auto b = static_cast<unsigned char>(run[i]);
    if (b < kStrongOpen) return false;  // a strikethrough, or a link that may be "<address>"
    if (b == kLinkOpen || b == kLinkEnd) {
      // (A link's text is read apart: a pair stands in it, or outside it
      // around the whole link.)
      if (in_link == (b == kLinkOpen) || (b == kLinkOpen && (i + 1 >= run.size() || run[i + 1] != '['))) return false;
      in_link = b == kLinkOpen;
      continue;
    }
    if (b == kLinkText) continue;
    const bool opens = b == kStrongOpen || b == kEmphasisOpen;
    if (opens ? open != 0 : open != b - 1 || opened_in_link != in_link) return false;
    if (opens) opened_in_link = in_link;
    // What the marker meets: beside a link's edge its bracket or
    // parenthesis, before the end of a link's text a line's end (the reader
    // reads a link's text apart). Markers side by side, a marker character
    // of the text beside, or a backslash that would escape the marker:
    // checked the long way.
    std::uint8_t left = edges.before, right = edges.after;
    if (i > 0) {
      const char c = run[i - 1];
      if (static_cast<unsigned char>(c) == kLinkEnd) {
        left = kPunctSide;
      } else if (is_marker_placeholder(c) || c == '*' || c == '_' || is_escaped_at(run, i)) {
        return false;
      } else {
        left = category_side_of_char_before(run, i);
      }
    }
    if (i + 1 < run.size()) {
      const char c = run[i + 1];
      if (static_cast<unsigned char>(c) == kLinkOpen) {
        right = kPunctSide;
      } else if (static_cast<unsigned char>(c) == kLinkText) {
        right = kSpaceSide;
      } else if (is_marker_placeholder(c) || c == '*' || c == '_') {
        return false;
      } else {
        right = category_side_of_char_at(run, i + 1);
      }
    }
    const auto [can_open, can_close] = run_flanks('*', left, right);
    if (opens ? !can_open || can_close : !can_close || can_open) return false;
    if (!opens && run.substr(opened, i - opened).find('\n') != std::string_view::npos) return false;
    open = opens ? b : 0;
    opened = i;
  }
  if (open != 0) return false;
  const std::size_t start = out.size();
  std::size_t next_place = 0;
  std::size_t from = 0;
  at.push_back(run.size());
  for (const std::size_t i : at) {
    for (; next_place < places.size() && places[next_place] < i; ++next_place) {
      places[next_place] = out.size() - start + (places[next_place] >= from ? places[next_place] - from : 0);
    }
    out.append(run, from, i - from);
    if (i == run.size()) break;
    const auto b = static_cast<unsigned char>(run[i]);
    if (b >= kStrongOpen && b <= kEmphasisClose) out.append(b == kStrongOpen || b == kStrongClose ? 2 : 1, '*');
    from = i + 1;
  }
  for (; next_place < places.size(); ++next_place) places[next_place] = out.size() - start;
  return true;
}

// Writes the run with its planned markers.
class Writer {
 public:
  Writer(std::string_view run, std::string_view line_before, Scratch& scratch, std::string& out,
         std::span<std::size_t> places)
      : run_(run), line_before_(line_before), layout_(scratch.layout), atoms_(scratch.layout.atoms),
        scratch_(scratch), code_trim_(scratch.code_trim), out_(out), start_(out.size()), places_(places) {}

  void write(const std::vector<Pair>& pairs) {
    if (!scratch_.entries_of_pairs) {
      scratch_.all.resize(pairs.size());
      std::iota(scratch_.all.begin(), scratch_.all.end(), 0);
      entries_into(pairs, scratch_.all, scratch_.entries);
    }
    const std::vector<Entry>& entries = scratch_.entries;
    note_marked_scopes(entries);
    written_gaps_.assign(atoms_.size() + 1, false);
    for (const Entry& entry : entries) written_gaps_[entry.gap] = true;
    std::size_t e = 0;
    for (std::size_t gap = 0; gap <= atoms_.size(); ++gap) {
      skip_to(gap < atoms_.size() ? atoms_[gap].begin : run_.size());
      const std::size_t first = e;
      while (e < entries.size() && entries[e].gap == gap) ++e;
      if (e > first || moved_space(gap)) {
        write_markers(pairs, entries, first, e, gap);
      } else if (layout_.gap_marked[gap] && gap < atoms_.size() && !in_autolink_) {
        join(gap);
      }
      if (gap < atoms_.size() && (skip_through_ == kNone || gap > skip_through_)) write_atom(gap);
    }
    skip_to(kNone);
  }

 private:
  // The scopes of links whose text holds markers: those keep their
  // brackets.
  void note_marked_scopes(const std::vector<Entry>& entries) {
    marked_scopes_.assign(atoms_.size() + 2, false);
    for (const Entry& entry : entries) {
      const std::uint32_t scope = layout_.gap_scope[entry.gap];
      if (scope < marked_scopes_.size()) marked_scopes_[scope] = true;
    }
  }

  // Where the text that atom `gap` starts ends: it goes on through the
  // atoms of text right after it (pieces of one text) up to one that
  // markers are written before.
  std::size_t text_through(std::size_t gap) const {
    std::size_t last = gap;
    while (last + 1 < atoms_.size() && atoms_[last + 1].kind == Kind::Text &&
           atoms_[last + 1].begin == atoms_[last].end && !written_gaps_[last + 1] && !moved_space(last + 1)) {
      ++last;
    }
    return last;
  }

  // Places before `to` that are not mapped yet stand where the output ends.
  void skip_to(std::size_t to) {
    while (next_place_ < places_.size() && places_[next_place_] < to) places_[next_place_++] = out_.size() - start_;
  }

  void copy(std::size_t from, std::size_t to) {
    skip_to(from);
    const std::size_t base = out_.size() - start_;
    while (next_place_ < places_.size() && places_[next_place_] < to) {
      places_[next_place_] = base + (places_[next_place_] - from);
      ++next_place_;
    }
    out_.append(run_, from, to - from);
  }

  std::string_view written() const { return std::string_view(out_).substr(start_); }

  // The output's line so far, as far as the line-start tests look back.
  std::string line_so_far() const {
    const std::string_view mine = written();
    if (mine.size() >= 64 || mine.find('\n') != std::string_view::npos) {
      return std::string(mine.substr(mine.size() - std::min<std::size_t>(mine.size(), 64)));
    }
    std::string line(line_before_.substr(line_before_.size() - std::min<std::size_t>(line_before_.size(), 64)));
    line += mine;
    return line;
  }

  // A backslash before each character of the run of `c` that ends the
  // output (those no backslash escapes).
  void escape_trailing(char c) {
    std::size_t k = out_.size();
    while (k > start_ && out_[k - 1] == c && !is_escaped_at(out_, k - 1)) --k;
    if (k == out_.size()) return;
    const std::string run(out_, k);
    out_.resize(k);
    for (const char ch : run) {
      out_ += '\\';
      out_ += ch;
    }
  }

  // The white space of code spans beside the gap that goes outside them
  // and their markers (move 4), written between the markers that close
  // there and those that open.
  std::string_view moved_space_before(std::size_t gap) const {
    if (gap == 0 || (code_trim_[gap - 1] & markers::kTrailSpace) == 0) return {};
    const std::string_view code = code_of(atoms_[gap - 1]);
    return code.substr(category_space_suffix_start(code));
  }
  std::string_view moved_space_after(std::size_t gap) const {
    if (gap >= atoms_.size() || (code_trim_[gap] & markers::kLeadSpace) == 0) return {};
    const std::string_view code = code_of(atoms_[gap]);
    return code.substr(0, category_space_prefix(code));
  }
  bool moved_space(std::size_t gap) const { return !moved_space_before(gap).empty() || !moved_space_after(gap).empty(); }
  std::string_view code_of(const Atom& atom) const { return run_.substr(atom.code_begin, atom.code_end - atom.code_begin); }

  void write_markers(const std::vector<Pair>& pairs, const std::vector<Entry>& entries, std::size_t first,
                     std::size_t end, std::size_t gap) {
    const char first_mark = first < end ? pairs[entries[first].pair].mark : '\0';
    if (out_.size() > start_ && first < end) {
      // A backslash of the text would escape the marker, and a marker
      // character of the text beside markers would join their run or open
      // or close by them (its white space may have moved outside them).
      if (is_escaped_at(out_, out_.size())) out_ += '\\';
      const char last = out_.back();
      if (last == '*' || last == '_' || (last == '~' && first_mark == '~')) escape_trailing(last);
    }
    char last_mark = '\0';
    std::size_t k = first;
    for (; k < end && !entries[k].opens; ++k) last_mark = append_marker(pairs[entries[k].pair]);
    if (const std::string_view space = moved_space_before(gap); !space.empty()) {
      out_ += space;
      last_mark = '\0';
    }
    if (const std::string_view space = moved_space_after(gap); !space.empty()) {
      out_ += space;
      last_mark = '\0';
    }
    for (; k < end; ++k) last_mark = append_marker(pairs[entries[k].pair]);
    if (first < end && gap < atoms_.size() && atoms_[gap].kind == Kind::Text) {
      const char next = run_[atoms_[gap].begin];
      if (next == '*' || next == '_' || (next == '~' && last_mark == '~')) escape_lead_ = next;
    }
  }

  char append_marker(const Pair& p) {
    out_.append(p.width(), p.mark);
    return p.mark;
  }

  // Atoms `gap - 1` and `gap` meet where markers were left out: what they
  // would make together stays text.
  void join(std::size_t gap) {
    const Atom& atom = atoms_[gap];
    if (atom.kind == Kind::LinkMid) return;
    const std::size_t from = atom.kind == Kind::LinkOpen ? atom.begin + 1 : atom.begin;
    const std::size_t end = atom.kind == Kind::Text ? atoms_[text_through(gap)].end : atom.end;
    const std::string_view next = run_.substr(from, std::min<std::size_t>(end - from, 64));
    if (next.empty()) return;
    if (written().empty()) {
      start_line(gap);
      return;
    }
    const char last = out_.back();
    // (An escaped backtick stands for itself; a code span's closing one
    // after a backslash of its content does not.)
    if (last == '`' && next.front() == '`' && markers::shows_text(atom.kind) &&
        (!is_escaped_at(out_, out_.size() - 1) || ends_with_code_span(written(), 4 * kCodeSpanJoinReach))) {
      join_code(atoms_[gap - 1], atom);
      return;
    }
    if ((last == '~' || last == '_' || last == '*') && next.front() == last && !is_escaped_at(out_, out_.size() - 1)) {
      escape_trailing(last);
    }
    if (in_link_ && out_.back() == ']' && (next.front() == '(' || next.front() == '[') &&
        !is_escaped_at(out_, out_.size() - 1)) {
      escape_label_in_link();
    } else if (const std::size_t at = joining_markup_at(written(), next); at != kNone) {
      out_.insert(start_ + at, 1, '\\');
    }
    if ((next.front() == '.' || next.front() == ')') && ends_in_line_start_number(line_so_far())) {
      backslash_first_ = true;
    } else {
      start_line(gap);
    }
  }

  // A label that ends the output inside a link's text, before a '(' or
  // '[': its two brackets get a backslash (one alone would leave the
  // link's brackets unpaired; a link inside a link's text would be the one
  // a reader takes).
  void escape_label_in_link() {
    const std::size_t close = out_.size() - 1;
    std::size_t open = kNone;
    for (std::size_t k = close, depth = 0; k > link_text_ && open == kNone;) {
      --k;
      if ((out_[k] != '[' && out_[k] != ']') || is_escaped_at(out_, k)) continue;
      if (out_[k] == ']') {
        ++depth;
      } else if (depth != 0) {
        --depth;
      } else {
        open = k;
      }
    }
    out_.insert(close, 1, '\\');
    if (open != kNone) out_.insert(open, 1, '\\');
  }

  // Code spans side by side are one span (while the one before is short
  // enough to take up again; a longer one stands apart by a space); a
  // backtick of text beside a span is escaped.
  void join_code(const Atom& previous, const Atom& atom) {
    const std::optional<CodeSpanAtEnd> before = code_span_at_end(written(), kCodeSpanJoinReach);
    const std::string_view text = run_.substr(atom.begin, atom.end - atom.begin);
    const std::size_t fence = std::min(text.find_first_not_of('`'), text.size());
    std::size_t close = fence;
    while (close < text.size()) {
      close = text.find('`', close);
      if (close == std::string_view::npos) break;
      const std::size_t len = std::min(text.find_first_not_of('`', close), text.size()) - close;
      if (len == fence) break;
      close += len;
    }
    const bool span = close != std::string_view::npos && close < text.size();
    if (before && span) {
      std::string joined(before->content);
      joined += code_span_content(text.substr(fence, close - fence));
      out_.resize(start_ + before->start);
      append_code_span(joined, out_);
      resume_ = atom.begin + close + fence;
      return;
    }
    if (before) {
      escape_lead_ = '`';
    } else if (code_span_at_end(run_.substr(previous.begin, previous.end - previous.begin))) {
      out_ += ' ';
    } else {
      escape_trailing('`');
    }
  }

  // Text that now starts a line keeps a block marker at its start as text.
  void start_line(std::size_t gap) {
    const Atom& atom = atoms_[gap];
    if (!markers::shows_text(atom.kind) || !output_at_line_start(line_so_far())) return;
    const std::size_t through = atom.kind == Kind::Text ? text_through(gap) : gap;
    if (std::optional<std::string> escaped =
            escape_line_block_markers(run_.substr(atom.begin, atoms_[through].end - atom.begin), true)) {
      replacement_ = std::move(*escaped);
      replaced_ = true;
      replaced_through_ = through;
    }
  }

  void write_atom(std::size_t index) {
    const Atom& atom = atoms_[index];
    if (atom.kind == Kind::LinkOpen) {
      open_link(index);
    } else if (atom.kind == Kind::LinkMid) {
      close_link(atom);
    } else if (atom.kind == Kind::Quiet) {
      // All it writes, its placeholders aside.
      for (std::size_t from = atom.begin; from < atom.end;) {
        const std::size_t to = std::min(find_marker_placeholder(run_, from), atom.end);
        copy(from, to);
        from = to + 1;
      }
    } else if (in_autolink_) {
      skip_to(atom.end);
    } else if (atom.kind == Kind::Code && code_trim_[index] != 0) {
      write_trimmed_code(index);
    } else if (replaced_) {
      skip_to(atoms_[replaced_through_].end);
      skip_through_ = replaced_through_;
      out_ += replacement_;
      replaced_ = false;
      escape_lead_ = 0;
      backslash_first_ = false;
    } else {
      write_text(atom);
    }
  }

  void open_link(std::size_t index) {
    const Atom& atom = atoms_[index];
    if (atom.autolink && !marked_scopes_[layout_.gap_scope[index + 1]]) {
      write_autolink(index);
      return;
    }
    copy(atom.begin + 1, atom.end);
    in_link_ = true;
    link_text_ = out_.size();
  }

  void close_link(const Atom& atom) {
    if (in_autolink_) {
      skip_to(atom.end);
      in_autolink_ = false;
      return;
    }
    // A backslash that ends the text, once white space after it went out
    // of the markers, would escape the closing bracket.
    if (out_.size() > link_text_ && out_.back() == '\\' && !is_escaped_at(out_, out_.size() - 1)) {
      skip_to(atom.begin + 1);
      out_ += '\\';
    }
    copy(atom.begin + 1, atom.end - 1);
    in_link_ = false;
  }

  // Text, with what the gap before asked of it.
  void write_text(const Atom& atom) {
    std::size_t from = atom.begin;
    if (resume_ != kNone) {
      skip_to(resume_);
      from = std::min(resume_, atom.end);
      resume_ = kNone;
    }
    if (backslash_first_) {
      skip_to(from);
      out_ += '\\';
      backslash_first_ = false;
    }
    if (escape_lead_ != 0) {
      skip_to(from);
      while (from < atom.end && run_[from] == escape_lead_) {
        out_ += '\\';
        out_ += run_[from++];
      }
      escape_lead_ = 0;
    }
    copy(from, atom.end);
  }

  // A link whose text is its address, with no marker inside: "<address>".
  void write_autolink(std::size_t index) {
    std::size_t mid = index + 1;
    while (mid < atoms_.size() && atoms_[mid].kind != Kind::LinkMid) ++mid;
    if (mid == atoms_.size()) return;
    const Atom& tail = atoms_[mid];  // kLinkText "](" address ")" kLinkEnd
    skip_to(atoms_[index].end);
    out_ += '<';
    out_.append(run_, tail.begin + 3, tail.end - tail.begin - 5);
    out_ += '>';
    in_autolink_ = true;
  }

  // A code span whose white space at an edge goes outside it.
  void write_trimmed_code(std::size_t index) {
    const Atom& atom = atoms_[index];
    std::string_view code = code_of(atom);
    if ((code_trim_[index] & markers::kLeadSpace) != 0) code.remove_prefix(category_space_prefix(code));
    if ((code_trim_[index] & markers::kTrailSpace) != 0) code = code.substr(0, category_space_suffix_start(code));
    skip_to(atom.end);
    append_code_span(code, out_);
  }

  std::string_view run_;
  std::string_view line_before_;
  const Layout& layout_;
  const std::vector<Atom>& atoms_;
  Scratch& scratch_;
  const std::vector<std::uint8_t>& code_trim_;
  std::string& out_;
  std::size_t start_;
  std::span<std::size_t> places_;
  std::size_t next_place_ = 0;
  std::vector<bool> marked_scopes_;
  // What the next atom's text gets: a backslash before its run of this
  // character, a backslash first, its text from this offset on (past a
  // code span joined with the one before), or this text instead.
  char escape_lead_ = 0;
  bool backslash_first_ = false;
  bool in_link_ = false;       // the atoms written last are a link's text,
  std::size_t link_text_ = 0;  // which starts here in the output
  bool in_autolink_ = false;   // the atoms are a link's text written "<address>"
  std::size_t resume_ = kNone;
  std::string replacement_;
  bool replaced_ = false;
  std::size_t replaced_through_ = kNone;  // the last atom the replacement stands for,
  std::size_t skip_through_ = kNone;      // and the last one written so
  std::vector<bool> written_gaps_;        // gaps markers are written at
};

}  // namespace

struct MarkerWriter::Buffers : Scratch {};

MarkerWriter::MarkerWriter() : buffers_(std::make_unique<Buffers>()) {}
MarkerWriter::~MarkerWriter() = default;

MarkerReading MarkerWriter::settle(std::string_view run, const RunEdges& edges, std::string_view line_before,
                                   std::string& out, std::span<std::size_t> places) {
  Scratch& scratch = *buffers_;
  if (settle_simply(run, edges, out, places, scratch.marks)) return MarkerReading::kReads;
  markers::build_layout(run, scratch.layout, scratch.scopes);
  const MarkerReading plan = markers::plan_markers(scratch, edges);
  if (plan == MarkerReading::kNotKnown) return plan;
  Writer(run, line_before, scratch, out, places).write(scratch.pairs);
  return MarkerReading::kReads;
}

MarkerReading MarkerWriter::read_as_written(std::string_view run, const RunEdges& edges) {
  Scratch& scratch = *buffers_;
  markers::build_layout(run, scratch.layout, scratch.scopes);
  return markers::read_markers_as_written(scratch, edges);
}

}  // namespace tidewell
