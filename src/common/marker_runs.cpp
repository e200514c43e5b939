#include "common/marker_runs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "common/ascii.hpp"
#include "common/char_sides.hpp"

namespace tidewell {

RunFlanks run_flanks(char mark, std::uint8_t before, std::uint8_t after) {
  const bool left = after != kSpaceSide && (after != kPunctSide || before != kWordSide);
  const bool right = before != kSpaceSide && (before != kPunctSide || after != kWordSide);
  if (mark != '_') return {left, right};
  return {left && (!right || before == kPunctSide), right && (!left || after == kPunctSide)};
}

PossibleFlanks possible_run_flanks(char mark, std::uint8_t before, std::uint8_t after) {
  PossibleFlanks flanks{{false, false}, {true, true}};
  for (std::uint8_t b = 1; b <= kWordSide; b <<= 1) {
    for (std::uint8_t a = 1; a <= kWordSide; a <<= 1) {
      if ((before & b) == 0 || (after & a) == 0) continue;
      const RunFlanks f = run_flanks(mark, b, a);
      flanks.some.can_open |= f.can_open;
      flanks.some.can_close |= f.can_close;
      flanks.every.can_open &= f.can_open;
      flanks.every.can_close &= f.can_close;
    }
  }
  return flanks;
}

// The pairs of the delimiters of one scope, by runs. The markers of a run
// that pair with one other run stand side by side (pairs nest), so a couple
// continues the one found last or is new.
void MarkerRunReader::pair_scope() {
  pair_delimiters(delimiters_, jumps_);
  for (const RunDelimiter& opener : delimiters_) {
    if (opener.end < 0) continue;
    const RunDelimiter& closer = delimiters_[static_cast<std::size_t>(opener.end)];
    const std::uint32_t markers = opener.mark == '~' ? 2 : 1;
    if (!pairs_.empty() && pairs_.back().opener == opener.run && pairs_.back().closer == closer.run) {
      pairs_.back().markers += markers;
    } else {
      pairs_.push_back(MarkerRunPair{opener.run, closer.run, markers});
    }
  }
}

const std::vector<MarkerRunPair>& MarkerRunReader::pair(std::span<const MarkerRun> runs) {
  pairs_.clear();
  order_.resize(runs.size());
  std::iota(order_.begin(), order_.end(), 0u);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return runs[a].scope < runs[b].scope; });
  // Each scope is read on its own, its runs in order.
  for (std::size_t first = 0; first < order_.size();) {
    delimiters_.clear();
    std::uint32_t token = 0;
    std::size_t next = first;
    for (; next < order_.size() && runs[order_[next]].scope == runs[order_[first]].scope; ++next) {
      const MarkerRun& run = runs[order_[next]];
      token += 2;
      const bool tilde = run.mark == '~';
      if (tilde && run.length < 2) continue;
      const std::uint32_t count = tilde ? run.open_markers / 2 : run.open_markers;
      for (std::uint32_t k = 0; k < count; ++k) {
        RunDelimiter d;
        d.token = token++;
        d.length = tilde ? 0 : run.length;
        d.mark = run.mark;
        d.open = run.can_open;
        d.close = run.can_close;
        d.run = order_[next];
        delimiters_.push_back(d);
      }
    }
    pair_scope();
    first = next;
  }
  return pairs_;
}

bool is_escaped_at(std::string_view out, std::size_t pos) {
  std::size_t backslashes = 0;
  while (pos > backslashes && out[pos - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

bool holds_two_sided_emphasis_run(std::string_view core, std::size_t skip) {
  constexpr auto npos = std::string_view::npos;
  std::size_t i = core.find_first_not_of('*');
  while (i != npos && (i = core.find('*', i)) != npos) {
    // An escaped marker is text: what follows it may start a run.
    if (is_escaped_at(core, i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < core.size() && core[end] == '*') ++end;
    if (end == core.size()) return false;
    const std::uint8_t sides = category_side_of_char_before(core, i) & category_side_of_char_at(core, end);
    if (i != skip && (sides & (kWordSide | kPunctSide)) != 0) return true;
    i = end;
  }
  return false;
}

bool markdown_emphasis_fits(std::string_view text) {
  std::size_t lead = 0;
  while (lead < text.size() && text[lead] == '*') ++lead;
  std::size_t trail = 0;
  while (trail < text.size() && text[text.size() - 1 - trail] == '*' && !is_escaped_at(text, text.size() - 1 - trail)) {
    ++trail;
  }
  // (A lone '*' at an end, the text's own emphasis, would make a run of
  // two with the marker, read as strong emphasis.)
  if (lead == text.size() || lead == 1 || lead > 2 || trail == 1 || trail > 2) return false;
  return !is_escaped_at(text, text.size()) && text.find("\n\n") == std::string_view::npos &&
         !holds_two_sided_emphasis_run(text);
}

}  // namespace tidewell
