#include "converter/text/block_pieces.hpp"

#include <array>
#include <optional>

#include "common/ascii.hpp"
#include "converter/text/processing.hpp"

namespace tidewell {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == kNone; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the line's content starts: after at most three spaces.
std::size_t indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  return i;
}

// The run of `c` at `from` and only spaces and tabs after it.
bool run_ends_line(std::string_view line, std::size_t from, char c, std::size_t& run) {
  run = from;
  while (run < line.size() && line[run] == c) ++run;
  return is_blank(line.substr(run));
}

// A setext underline: a run of '=' or '-' alone.
bool is_underline(std::string_view line) {
  const std::size_t i = indent_of(line);
  std::size_t run = 0;
  return i < line.size() && (line[i] == '=' || line[i] == '-') && run_ends_line(line, i, line[i], run);
}

// An ATX heading's line.
bool is_heading(std::string_view line) {
  const std::size_t i = indent_of(line);
  std::size_t run = i;
  while (run < line.size() && line[run] == '#') ++run;
  return run > i && run - i <= 6 && (run == line.size() || line[run] == ' ' || line[run] == '\t');
}

// A rule: three or more of one of '-', '*' and '_', spaced or not.
bool is_rule(std::string_view line) {
  const std::size_t i = indent_of(line);
  if (i >= line.size() || (line[i] != '-' && line[i] != '*' && line[i] != '_')) return false;
  std::size_t marks = 0;
  for (const char c : line.substr(i)) {
    if (c == line[i]) {
      ++marks;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return false;
    }
  }
  return marks >= 3;
}

struct Fence {
  char c = 0;
  std::size_t length = 0;
};

std::optional<Fence> fence_opening(std::string_view line) {
  const std::size_t i = indent_of(line);
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return std::nullopt;
  std::size_t run = i;
  while (run < line.size() && line[run] == line[i]) ++run;
  if (run - i < 3) return std::nullopt;
  // A backtick fence's info string holds no backtick.
  if (line[i] == '`' && line.find('`', run) != kNone) return std::nullopt;
  return Fence{line[i], run - i};
}

bool closes_fence(std::string_view line, const Fence& fence) {
  const std::size_t i = indent_of(line);
  std::size_t run = 0;
  return run_ends_line(line, i, fence.c, run) && run - i >= fence.length;
}

// The raw HTML blocks that a blank line does not end, by what ends them.
enum class RawEnd : std::uint8_t { None, EndTag, Comment, Instruction, Declaration, Data };

bool ends_raw(std::string_view line, RawEnd end) {
  switch (end) {
    case RawEnd::EndTag: {
      const std::string lower = ascii_lowercase(line);
      for (const std::string_view tag : {"</pre>", "</script>", "</style>", "</textarea>"}) {
        if (lower.find(tag) != kNone) return true;
      }
      return false;
    }
    case RawEnd::Comment:
      return line.find("-->") != kNone;
    case RawEnd::Instruction:
      return line.find("?>") != kNone;
    case RawEnd::Declaration:
      return line.find('>') != kNone;
    case RawEnd::Data:
      return line.find("]]>") != kNone;
    case RawEnd::None:
      break;
  }
  return true;
}

// The line starts a Markdown HTML block: a comment, a processing
// instruction, a declaration, CDATA, or a tag whose name white space, '>'
// or "/>" ends (an autolink's scheme or address runs on: "<http:", "<a@").
// `end`: what ends the block where a blank line does not.
bool starts_raw_html(std::string_view line, RawEnd& end) {
  end = RawEnd::None;
  const std::size_t i = indent_of(line);
  if (i >= line.size() || line[i] != '<') return false;
  std::string_view rest = line.substr(i + 1);
  if (rest.starts_with("!--")) {
    end = RawEnd::Comment;
  } else if (rest.starts_with('?')) {
    end = RawEnd::Instruction;
  } else if (rest.starts_with("![CDATA[")) {
    end = RawEnd::Data;
  } else if (rest.size() > 1 && rest[0] == '!' && is_letter(rest[1])) {
    end = RawEnd::Declaration;
  } else {
    const bool closing = rest.starts_with('/');
    if (closing) rest.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest.size() && (is_ascii_alnum(rest[n]) || rest[n] == '-')) ++n;
    if (n == 0 || !is_letter(rest[0])) return false;
    const std::string_view after = rest.substr(n);
    if (!(after.empty() || after[0] == ' ' || after[0] == '\t' || after[0] == '\r' || after[0] == '>' ||
          after.starts_with("/>"))) {
      return false;
    }
    const std::string_view name = rest.substr(0, n);
    for (const std::string_view raw : {"pre", "script", "style", "textarea"}) {
      if (!closing && ascii_iequals(name, raw)) end = RawEnd::EndTag;
    }
  }
  // Ended on its own line, it is read on as a block a blank line ends.
  if (end != RawEnd::None && ends_raw(line.substr(i + 1), end)) end = RawEnd::None;
  return true;
}

enum class LineKind : std::uint8_t {
  Text,       // a paragraph's line
  Block,      // the start of a block, or a line of one
  Alone,      // a block of one line: a heading, a rule
  Underline,  // a setext underline, or else a rule or a bullet
};

// `rest`: the text from the line's start on.
LineKind line_kind(std::string_view line, std::string_view rest, bool djot) {
  if (line[0] == ' ' || line[0] == '\t') return LineKind::Block;
  if (!djot && is_underline(line)) return LineKind::Underline;
  if (is_heading(line) || is_rule(line)) return LineKind::Alone;
  if (find_line_block_marker(rest, djot)) return LineKind::Block;
  if (djot) return LineKind::Text;
  RawEnd unused = RawEnd::None;
  if (line[0] == '|' || starts_raw_html(line, unused)) return LineKind::Block;
  return LineKind::Text;
}

}  // namespace

std::vector<BlockPiece> block_pieces(std::string_view text, bool djot, bool first_line_text, std::size_t indent) {
  std::vector<BlockPiece> pieces;
  std::optional<BlockPiece> open;
  std::size_t last_end = 0;  // the end of the last line the open piece holds
  const auto close = [&] {
    if (!open) return;
    open->end = last_end;
    pieces.push_back(*open);
    open.reset();
  };
  std::optional<Fence> fence;
  RawEnd raw = RawEnd::None;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == kNone) end = text.size();
    const std::size_t next = end + 1;
    // The indentation that keeps the line in its list item.
    if (start > 0) {
      const std::size_t line_start = start;
      while (start < end && start - line_start < indent && text[start] == ' ') ++start;
    }
    const std::string_view line = text.substr(start, end - start);
    // Fenced code and raw HTML run on over blank lines.
    if (fence || raw != RawEnd::None) {
      if (fence && closes_fence(line, *fence)) fence.reset();
      if (raw != RawEnd::None && ends_raw(line, raw)) raw = RawEnd::None;
      last_end = end;
      start = next;
      continue;
    }
    if (is_blank(line)) {
      close();
      start = next;
      continue;
    }
    LineKind kind = first_line_text && start == 0 ? LineKind::Text : line_kind(line, text.substr(start), djot);
    if (kind == LineKind::Underline) {
      if (open && open->paragraph) {
        // The paragraph above is a heading.
        open->paragraph = false;
        last_end = end;
        close();
        start = next;
        continue;
      }
      kind = is_rule(line) ? LineKind::Alone : LineKind::Block;
    }
    if (kind == LineKind::Alone || (kind == LineKind::Block && open && open->paragraph)) close();
    if (!open) open = BlockPiece{start, end, kind == LineKind::Text};
    last_end = end;
    if (kind == LineKind::Alone) close();
    if (kind == LineKind::Block) {
      fence = fence_opening(line);
      if (!fence && !djot) starts_raw_html(line, raw);
    }
    start = next;
  }
  close();
  return pieces;
}

}  // namespace tidewell
