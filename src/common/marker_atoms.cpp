#include "common/marker_atoms.hpp"

#include <algorithm>
#include <optional>

#include "common/ascii.hpp"
#include "common/char_sides.hpp"
#include "common/markdown_text.hpp"
#include "common/marker_runs.hpp"
#include "common/marker_writer.hpp"
#include "common/unicode_space.hpp"

namespace tidewell::markers {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

class LayoutBuilder {
 public:
  LayoutBuilder(std::string_view run, Layout& layout, std::vector<std::uint32_t>& scopes)
      : run_(run), layout_(layout), scopes_(scopes) {
    layout_.atoms.clear();
    layout_.gap_scope.assign(1, 0);
    layout_.events.clear();
    layout_.gap_marked.assign(1, false);
    scopes_.assign(1, 0);
  }

  void build() {
    std::size_t text_start = 0;
    for (std::size_t i = find_marker_placeholder(run_); i < run_.size(); i = find_marker_placeholder(run_, i)) {
      add_text(text_start, i);
      const auto b = static_cast<unsigned char>(run_[i]);
      const std::size_t link_end = b == kLinkText ? run_.find(static_cast<char>(kLinkEnd), i + 1) : kNone;
      if (b == kLinkOpen || b == kAutolinkOpen) {
        i = add_link_open(i, b == kAutolinkOpen);
      } else if (link_end != kNone) {
        // The reader's inline run of a link's text ends before its ']': a
        // marker there meets the end of a line.
        push_noted({i, link_end + 1, Kind::LinkMid, kSpaceSide, kPunctSide});
        if (scopes_.size() > 1) {
          scopes_.pop_back();
        } else {
          scopes_.back() = next_scope_++;  // a link opened before the run
        }
        layout_.gap_scope.back() = scopes_.back();
        i = link_end + 1;
      } else {
        mark(b);
        ++i;
      }
      text_start = i;
    }
    add_text(text_start, run_.size());
  }

 private:
  // A placeholder that is no atom's: formatting opening or closing (an
  // event at this gap), or a link's edge whose other edges are elsewhere.
  void mark(unsigned char b) {
    if (b != kLinkText && b != kLinkEnd) layout_.events.emplace_back(layout_.atoms.size(), b);
    layout_.gap_marked.back() = true;
  }

  void push_noted(const Atom& atom) {
    layout_.atoms.push_back(atom);
    layout_.gap_scope.push_back(scopes_.back());
    layout_.gap_marked.push_back(false);
  }

  // The link whose opening placeholder stands at `i`: its '[' opens the
  // scope of its text; one without text is one atom of all it writes. The
  // offset after what was taken.
  std::size_t add_link_open(std::size_t i, bool autolink) {
    std::size_t at = i + 1;
    const bool bracket = at < run_.size() && run_[at] == '[';
    if (bracket) ++at;
    if (at < run_.size() && static_cast<unsigned char>(run_[at]) == kLinkText) {
      const std::size_t end = run_.find(static_cast<char>(kLinkEnd), at + 1);
      if (end != kNone) {
        // What it writes: its '[' (if any), then what follows its text.
        const std::string_view head = run_.substr(i + 1, at - i - 1);
        const std::string_view tail = run_.substr(at + 1, end - at - 1);
        if (!head.empty() || !tail.empty()) {
          const std::uint8_t left = head.empty() ? category_side_of_char_at(tail, 0) : category_side_of_char_at(head, 0);
          const std::uint8_t right =
              tail.empty() ? category_side_of_char_before(head, head.size()) : category_side_of_char_before(tail, tail.size());
          push_noted({i, end + 1, Kind::Quiet, left, right});
        } else {
          layout_.gap_marked.back() = true;
        }
        return end + 1;
      }
    }
    if (!bracket) {
      layout_.gap_marked.back() = true;
      return i + 1;
    }
    Atom open{i, i + 2, Kind::LinkOpen, kPunctSide, kPunctSide};
    open.autolink = autolink;
    scopes_.push_back(next_scope_++);
    push_noted(open);
    return i + 2;
  }

  // Text between placeholders: blank lines apart, white space at its edges
  // apart from what is not.
  void add_text(std::size_t from, std::size_t to) {
    const std::string_view text = run_.substr(0, to);
    std::size_t pos = from;
    for (std::size_t nl = text.find('\n', from); nl < to; nl = text.find('\n', nl + 1)) {
      std::size_t k = nl + 1;
      while (k < to && (run_[k] == ' ' || run_[k] == '\t')) ++k;
      if (k >= to || run_[k] != '\n') continue;
      // Blank lines from nl on: the last line feed of them ends the break.
      std::size_t last = k;
      for (std::size_t m = k + 1; m < to; ++m) {
        if (run_[m] == '\n') {
          last = m;
        } else if (run_[m] != ' ' && run_[m] != '\t') {
          break;
        }
      }
      add_line_text(pos, nl);
      push_noted({nl, last + 1, Kind::Break, kSpaceSide, kSpaceSide});
      scopes_.back() = next_scope_++;
      layout_.gap_scope.back() = scopes_.back();
      pos = last + 1;
      nl = last;
    }
    add_line_text(pos, to);
  }

  // Text of one line or more, without blank lines: the white space and the
  // code spans at its edges are atoms of their own, taken from both ends.
  void add_line_text(std::size_t from, std::size_t to) {
    tail_.clear();
    while (from < to) {
      if (const std::size_t len = space_prefix(from, to); len != 0) {
        push_noted({from, from + len, Kind::Space, kSpaceSide, kSpaceSide});
        from += len;
      } else if (const std::size_t end = code_span_from(from, to); end != kNone) {
        push_noted(code_atom(from, end));
        from = end;
      } else {
        break;
      }
    }
    while (to > from) {
      if (const std::size_t start = space_suffix_start(from, to); start != to) {
        tail_.push_back({start, to, Kind::Space, kSpaceSide, kSpaceSide});
        to = start;
      } else if (const std::size_t start = code_span_to(from, to); start != kNone) {
        tail_.push_back(code_atom(start, to));
        to = start;
      } else {
        break;
      }
    }
    if (to > from) {
      const std::size_t lead = edge_unit(from, to, true);
      const std::size_t trail = to - from > lead ? edge_unit(from + lead, to, false) : 0;
      if (lead != 0) push_text(from, from + lead);
      if (to - trail > from + lead) push_text(from + lead, to - trail);
      if (trail != 0) push_text(to - trail, to);
    }
    for (auto atom = tail_.rbegin(); atom != tail_.rend(); ++atom) push_noted(*atom);
  }

  void push_text(std::size_t from, std::size_t to) {
    push_noted({from, to, Kind::Text, category_side_of_char_at(run_, from), category_side_of_char_before(run_, to)});
  }

  // The length of the first (`at_start`) or last unit of the text [from,
  // to) that an edge of a pair may move past (move 6): a backslash escape,
  // or a character of punctuation that no markup needs beside it (no '&'
  // or ';' of a reference, no '<' or '>' of a tag, no bracket or backtick,
  // and no '*', '_' or '~' of a run longer than one, which the escapes
  // before and after markers take whole). 0 when there is none, or when
  // white space or nothing would be left.
  std::size_t edge_unit(std::size_t from, std::size_t to, bool at_start) const {
    const std::string_view text = run_.substr(from, to - from);
    std::size_t len = 0;
    if (at_start ? text.size() >= 2 && text[0] == '\\' && is_ascii_punct(static_cast<unsigned char>(text[1]))
                 : text.size() >= 2 && text[text.size() - 2] == '\\' && is_escaped_at(text, text.size() - 1)) {
      len = 2;
    } else {
      const std::size_t start = at_start ? 0 : char_start_before(text, text.size());
      const std::size_t end = at_start ? start + 1 + continuation_bytes(text, 0) : text.size();
      const auto c = static_cast<unsigned char>(text[start]);
      if (category_side_of_char_at(text, start) != kPunctSide ||
          (c < 0x80 && std::string_view("&;<>[]`\\*_").find(static_cast<char>(c)) != std::string_view::npos) ||
          (c == '~' && ((start > 0 && text[start - 1] == '~') || (end < text.size() && text[end] == '~')))) {
        return 0;
      }
      len = end - start;
    }
    if (len >= text.size()) return 0;
    const std::size_t rest = at_start ? space_len_at(text, len) : space_len_before(text, text.size() - len);
    return rest == 0 ? len : 0;
  }

  static std::size_t continuation_bytes(std::string_view text, std::size_t at) {
    std::size_t n = 0;
    while (at + 1 + n < text.size() && n < 3 && (static_cast<unsigned char>(text[at + 1 + n]) & 0xC0) == 0x80) ++n;
    return n;
  }

  std::size_t space_prefix(std::size_t from, std::size_t to) const {
    std::size_t at = from;
    while (at < to) {
      const std::size_t len = space_len_at(run_, at);
      if (len == 0 || at + len > to) break;
      at += len;
    }
    return at - from;
  }

  std::size_t space_suffix_start(std::size_t from, std::size_t to) const {
    std::size_t at = to;
    while (at > from) {
      const std::size_t len = space_len_before(run_, at);
      if (len == 0 || at - len < from) break;
      at -= len;
    }
    return at;
  }

  // The end of the code span that starts at `from` (within `to`), or npos.
  std::size_t code_span_from(std::size_t from, std::size_t to) const {
    if (run_[from] != '`') return kNone;
    const std::optional<CodeSpanAtStart> span = code_span_at_start(run_.substr(from, to - from), kCodeSpanJoinReach);
    return span ? from + span->end : kNone;
  }

  // The start of the code span that ends at `to` (after `from`), or npos.
  std::size_t code_span_to(std::size_t from, std::size_t to) const {
    const std::string_view text = run_.substr(from, to - from);
    if (run_[to - 1] != '`' || !ends_with_code_span(text, kCodeSpanJoinReach)) return kNone;
    const std::optional<CodeSpanAtEnd> span = code_span_at_end(text, kCodeSpanJoinReach);
    return span && span->start > 0 ? from + span->start : kNone;
  }

  Atom code_atom(std::size_t from, std::size_t to) const {
    const std::string_view span = run_.substr(from, to - from);
    const std::size_t fence = std::min(span.find_first_not_of('`'), span.size());
    const std::string_view content = code_span_content(span.substr(fence, span.size() - 2 * fence));
    Atom atom{from, to, Kind::Code, kPunctSide, kPunctSide};
    atom.code_begin = static_cast<std::size_t>(content.data() - run_.data());
    atom.code_end = atom.code_begin + content.size();
    if (category_space_prefix(content) == content.size()) {
      atom.kind = Kind::Quiet;
    } else {
      atom.code_spaces = static_cast<std::uint8_t>((category_space_prefix(content) != 0 ? kLeadSpace : 0) |
                                                   (category_space_suffix_start(content) < content.size() ? kTrailSpace : 0));
    }
    return atom;
  }

  std::string_view run_;
  Layout& layout_;
  std::vector<std::uint32_t>& scopes_;
  std::vector<Atom> tail_;
  std::uint32_t next_scope_ = 1;
};

}  // namespace

void build_layout(std::string_view run, Layout& layout, std::vector<std::uint32_t>& scopes) {
  LayoutBuilder(run, layout, scopes).build();
}

}  // namespace tidewell::markers
