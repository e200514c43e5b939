// Cell contents: the contexts cells are converted in and the texts that
// the pipe table, the grid and captions make of them.
#include <algorithm>
#include <utility>

#include "common/unicode_space.hpp"
#include "converter/blocks/block_support.hpp"
#include "converter/tables/table_job.hpp"
#include "converter/text/line_fold.hpp"
#include "converter/text/processing.hpp"

namespace tidewell {
namespace {

// Nesting of a cell's content below the table: row, cell.
constexpr std::size_t kCellNesting = 3;

bool has_child_element(const TlDom& dom, NodeHandle node) {
  const TlNode::Tag* tag = dom.tag(node);
  if (tag == nullptr) return false;
  for (const NodeHandle child : tag->children) {
    if (dom.tag(child) != nullptr) return true;
  }
  return false;
}

// Cuts `text` down to its content: white space, and the cell_break
// separators of blocks that have nothing on one side of them, never start
// or end a cell. The backslash of a hard break whose line feed went goes
// too.
void trim_cell_edges(std::string& text, bool djot) {
  const std::string_view br = cell_break(djot);
  std::string_view kept = trim_content(text);
  for (;;) {
    if (kept.starts_with(br)) {
      kept = trim_content(kept.substr(br.size()));
    } else if (kept.ends_with(br) && !end_of(kept.substr(0, kept.size() - br.size())).is_lone_backslash()) {
      kept = trim_content(kept.substr(0, kept.size() - br.size()));
    } else {
      break;
    }
  }
  const auto start = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(start + kept.size());
  text.erase(0, start);
}

// A djot row whose every cell is dashes, a colon at either end or not
// ("-", ":--:"), is a separator line, which shows nothing: the first dash
// of such a cell takes a backslash.
void escape_djot_separator_cell(std::string& text) {
  const std::size_t dashes = text.starts_with(':') ? 1 : 0;
  std::size_t end = dashes;
  while (end < text.size() && text[end] == '-') ++end;
  if (end < text.size() && end > dashes && text[end] == ':') ++end;
  if (end > dashes && end == text.size()) text.insert(dashes, 1, '\\');
}

// Every line break of a cell as a space; the backslash of a hard break
// goes with it.
void line_breaks_to_spaces(std::string& text) {
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      text[i] = ' ';
      if (backslashes % 2 == 1) text[i - 1] = ' ';
    }
    backslashes = text[i] == '\\' ? backslashes + 1 : 0;
  }
}

// Every line break of a cell as a cell_break, which keeps the row on its
// line: a line feed, with the two spaces or the backslash of a hard break
// and any other white space before it.
void line_breaks_to_br(std::string& text, bool djot) {
  if (text.find('\n') == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    if (c != '\n') {
      out += c;
      continue;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    if (end_of(out).is_lone_backslash()) out.pop_back();
    out += cell_break(djot);
  }
  text = std::move(out);
}


}  // namespace

// The last line of `text` is a list item's (the block markers of the
// page's text are escaped): what follows on it would continue that item.
bool ends_in_list_item(std::string_view text) {
  const std::size_t nl = text.rfind('\n');
  std::string_view last = text.substr(nl == std::string_view::npos ? 0 : nl + 1);
  last.remove_prefix(std::min(last.find_first_not_of(' '), last.size()));
  if (last.empty()) return false;
  const std::size_t digits = std::min(last.find_first_not_of("0123456789"), last.size());
  std::size_t marker = 0;
  if (digits > 0 && digits < last.size() && (last[digits] == '.' || last[digits] == ')')) {
    marker = digits + 1;
  } else if (digits == 0 && (last[0] == '-' || last[0] == '*' || last[0] == '+')) {
    marker = 1;
  }
  return marker != 0 && (marker == last.size() || last[marker] == ' ');
}

ConversionContext cell_context(const TableJob& job, bool row_list) {
  ConversionContext context = job.context;
  if (row_list) {
    context.inline_mode = true;
    context.in_row_list_cell = true;
  } else {
    context.in_table_cell = true;
  }
  context.table_scans = job.scans;
  // The walk restarts at depth 0 inside cells; its recursion limit still
  // counts the levels above.
  context.nesting_offset = job.context.nesting_offset + job.depth + kCellNesting;
  return context;
}

ConversionContext table_text_context(const TableJob& job) {
  ConversionContext context = job.context;
  context.table_scans = job.scans;
  return context;
}

void walk_children_at_zero(const TableJob& job, NodeHandle node, const ConversionContext& context, std::string& out,
                           BufferPlace place) {
  const Walk w = job.w.into(out, place);
  for (const NodeHandle child : job.reader.children(node)) w.node(child, context, 0);
}

std::string grid_cell_content(std::string_view converted, const ConversionOptions& options) {
  std::optional<std::string> collapsed = collapse_whitespace(converted);
  std::string content = collapsed ? std::move(*collapsed) : std::string(converted);
  trim_cell_edges(content, is_djot(options));
  return content;
}

std::string render_cell_text(const TableJob& job, NodeHandle cell, std::optional<std::string>* grid) {
  return render_cell_text(job, cell, cell_context(job, false), grid);
}

std::string render_cell_text(const TableJob& job, NodeHandle cell, const ConversionContext& context,
                             std::optional<std::string>* grid) {
  const ConversionOptions& options = job.options();
  // The text is built and trimmed in one string, which is returned.
  std::string text;
  if (has_child_element(job.w.dom(), cell)) {
    text.reserve(64);
    walk_children_at_zero(job, cell, context, text);
    if (grid != nullptr) *grid = grid_cell_content(text, options);
  } else {
    std::string content;
    dom_append_node_text(job.w.dom_context(), cell, job.w.dom(), content);
    std::optional<std::string> collapsed;
    if (options.whitespace_mode != WhitespaceMode::Strict) {
      collapsed = collapse_whitespace(content);
      // A blank line in the text is one line break, as in running text.
      if (auto folded = fold_blank_lines(collapsed ? std::string_view(*collapsed) : std::string_view(content))) {
        collapsed = std::move(folded);
      }
    }
    text.reserve(content.size() + 8);
    escape_markdown_into(collapsed ? std::string_view(*collapsed) : std::string_view(content), EscapeMode::PageCell,
                         options, text);
  }
  trim_cell_edges(text, is_djot(options));
  if (is_djot(options)) escape_djot_separator_cell(text);
  if (options.br_in_tables) {
    line_breaks_to_br(text, is_djot(options));
  } else {
    line_breaks_to_spaces(text);
  }
  return text;
}

std::string row_list_cell_text(const TableJob& job, NodeHandle cell, const ConversionContext& context,
                               BufferPlace place) {
  std::string converted;
  walk_children_at_zero(job, cell, context, converted, place);
  // On the row's line a hard break is a space.
  drop_hard_break_backslashes(converted);
  std::optional<std::string> collapsed = collapse_whitespace(converted);
  std::string text = collapsed ? std::move(*collapsed) : std::move(converted);
  const std::string_view kept = trim_unicode_space(text);
  if (kept.size() == text.size()) return text;
  return std::string(kept);
}

void join_row_text(std::string& line, std::string_view text, const ConversionOptions& options) {
  const std::string_view separator = line.empty()             ? ""
                                     : ends_in_list_item(line) ? "\n\n"
                                                               : blocks::separator_before_content(text, is_djot(options));
  line += separator;
  if (separator == " ") {
    line += blocks::without_line_start_escape(text, is_djot(options));
  } else {
    line += text;
  }
}

ConversionContext caption_context(ConversionContext context) {
  // Blocks in it (a paragraph, a list, code, a quotation, a heading, a
  // formula) stand in the line; its page text escapes the markers.
  context.inline_mode = true;
  context.in_single_line = true;
  context.in_emphasis = true;
  ++context.emphasis_depth;
  return context;
}


void append_caption_text(std::string_view converted, const ConversionOptions& options, std::string& out) {
  std::string text(trim_content(converted));
  if (text.empty()) return;
  drop_hard_break_backslashes(text);
  text.resize(fold_line_breaks(text, 0, text.size()));
  if (blocks::append_caption_emphasis(out, text, is_djot(options))) {
    out += "\n\n";
    return;
  }
  // Without markers before it the text starts a line.
  if (const std::optional<std::string> escaped = escape_line_block_markers(text, true, is_djot(options))) {
    text = *escaped;
  }
  out += text;
  out += "\n\n";
}


}  // namespace tidewell
