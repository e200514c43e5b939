// The table handlers: layout, table text, grid, framing; captions and table
// parts that no table writes.

#include "common/unicode_space.hpp"
#include "converter/tables/table_job.hpp"

namespace tidewell {
namespace {

// Frames the table text into the output: a blank line before it (in a list
// item only a line start, and its lines indented to the item's content; in
// djot, where a table interrupts no paragraph, a blank line after the
// item's text too), a line break after, and a blank line after a table that
// wrote rows (a line right after its rows would be read as one more row).
void frame_table(std::string& output, std::string_view text, const ConversionContext& context,
                 const ConversionOptions& options) {
  if (context.in_list_item) {
    if (is_djot(options) && !text.empty() && !end_of(output).is_bare_list_marker()) {
      trim_trailing_spaces_tabs(output);
      ensure_blank_line(output);
    } else if (!text.starts_with('*')) {
      trim_trailing_spaces_tabs(output);
      ensure_line_break(output);
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t nl = text.find('\n', pos);
      const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
      if (text[pos] != '\n' && end_of(output).is_line_break()) append_spaces(output, context.item_indent);
      output += text.substr(pos, end - pos);
      pos = end;
    }
  } else {
    ensure_blank_line(output);
    output += text;
  }
  // Even an empty output ends with a line break after a table.
  if (!end_of(output).is_line_break()) output += '\n';
  if (!text.empty()) ensure_blank_line(output);
}

// What rows hold outside their cells (text, or elements that are neither
// cells nor rows): a browser shows it before the table, and so is it
// written here, so that no table layout loses it.
std::string convert_row_strays(const TableJob& job) {
  std::string strays;
  const Walk walk = job.w.into(strays, BufferPlace::LineStart);
  const ConversionContext context = table_text_context(job);
  for_each_table_row(
      job.table, job.reader,
      [&](const TableRow& row) {
        if (row.implied) return;
        for (const NodeHandle item : row.items) {
          const TablePart part = job.reader.part(item);
          const bool stray = part == TablePart::Other || part == TablePart::Table ||
                             (part == TablePart::None && job.reader.is_non_blank_text(item));
          if (stray) walk.node(item, context, job.depth + 2);
        }
      },
      [](NodeHandle, TablePart, TablePart) {});
  return strays;
}

// Writes the table's own text in `layout`; returns the cache of the cells'
// texts when the layout kept one.
CellTextCache* write_table_text(const TableJob& job, TableLayout layout, std::string& table_text,
                                CellTextCache& cache) {
  switch (layout) {
    case TableLayout::PipeTable: {
      CellTextCache* cells = !job.compact || job.record_grid ? &cache : nullptr;
      write_pipe_table(job, table_text, cells);
      return cells;
    }
    case TableLayout::RowList:
      write_row_list(job, table_text);
      return nullptr;
    case TableLayout::Omitted:
      return nullptr;
  }
  return nullptr;
}

// Writes `strays` and the words of a table that stands in a cell, set
// apart from the words around them even when there are none, as a block
// is.
void write_table_words(const Walk& w, std::string_view strays, std::string_view table_words) {
  std::string& out = w.out();
  w.write_boundary_space();
  const std::size_t start = out.size();
  out += trim_unicode_space(strays);
  if (out.size() > start && !table_words.empty()) out += ' ';
  out += table_words;
  if (out.size() == start) return;
  // Words after a list that ends the table stand in a paragraph of their
  // own, not on the list's last item.
  if (ends_in_list_item(table_words)) {
    ensure_blank_line(out);
  } else {
    w.write_boundary_space();
  }
}

// Writes what the rows hold outside their cells before the table.
void write_row_strays(std::string& out, std::string_view strays, const ConversionContext& context) {
  const std::string_view kept = trim_unicode_space(strays);
  if (kept.empty()) return;
  if (context.in_list_item) {
    // In a list item it stands at the item's content column (the walk
    // indented its further lines already).
    trim_trailing_spaces_tabs(out);
    ensure_line_break(out);
    append_spaces(out, context.item_indent);
  } else {
    ensure_blank_line(out);
  }
  out += kept;
}

// The record of a table written as words of the cell that holds it: its own
// text and grid, converted again without the collectors, the tables inside
// it written as the words of their own cells (the words for the document
// recorded those, each with its own record).
void record_table_alone(const TableJob& job, TableLayout layout) {
  ConversionContext alone_context = detached_context(job.context);
  alone_context.nested_tables = NestedTables::OwnWords;
  TableJob alone{job.w, job.table, alone_context, job.depth, job.reader, job.scan, job.scans, true, job.compact};
  std::string table_text;
  CellTextCache cache;
  CellTextCache* cells = write_table_text(alone, layout, table_text, cache);
  record_table_grid(alone, *job.context.structure_sink, table_text, cells, true);
}

}  // namespace

void convert_table(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth) {
  if (w.dom().tag(node) == nullptr) return;
  if (context.nested_tables == NestedTables::LeftOut) {
    w.write_boundary_space();
    return;
  }
  // In a table's record: the words of this table's own cells.
  ConversionContext own_words;
  if (context.nested_tables == NestedTables::OwnWords) {
    own_words = context;
    own_words.nested_tables = NestedTables::LeftOut;
  }
  const ConversionContext& table_context =
      context.nested_tables == NestedTables::OwnWords ? own_words : context;
  TableJob job{w, node, table_context, depth, TableReader(w.dom(), w.dom_context()), {}, nullptr, false, false};
  job.record_grid = context.structure_sink != nullptr;
  // In a cell of another table it is written as words (its lines would end
  // that table's row); its own text is written only for its record.
  const bool as_words = context.in_table_cell || context.in_row_list_cell;
  job.compact = w.options().compact_tables || as_words;
  // An outer table has scanned this one already; an outermost table scans
  // itself and every table inside it.
  TableScanCache own_scans;
  job.scans = context.table_scans != nullptr ? context.table_scans : &own_scans;
  auto found = job.scans->by_table.find(node);
  if (found == job.scans->by_table.end()) {
    scan_tables(node, job.reader, *job.scans);
    found = job.scans->by_table.find(node);
  }
  job.scan = found->second;
  const TableLayout layout = choose_table_layout(job.scan, has_zero_border(node, w.dom()));

  // What the rows hold outside their cells comes first, as a browser shows
  // it (and is converted after the cells where they are recorded, after the
  // table's own record).
  if (as_words && !job.record_grid) {
    const std::string strays = convert_row_strays(job);
    write_table_words(w, strays, table_as_words(job, layout));
    return;
  }
  if (as_words) {
    const std::string words = table_as_words(job, layout);
    record_table_alone(job, layout);
    write_table_words(w, convert_row_strays(job), words);
    return;
  }
  std::string table_text;
  CellTextCache cache;
  CellTextCache* cells = write_table_text(job, layout, table_text, cache);
  if (job.record_grid) {
    record_table_grid(job, *context.structure_sink, table_text, cells, layout != TableLayout::Omitted);
  }
  write_row_strays(w.out(), convert_row_strays(job), context);
  frame_table(w.out(), table_text, context, w.options());
}

void convert_caption(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth) {
  std::string converted;
  w.into(converted).children(node, caption_context(context), depth);
  append_caption_text(converted, w.options(), w.out());
}

void convert_table_part(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth) {
  const TagId id = w.tag(node).id;
  if (id != TagId::Td && id != TagId::Th) {
    convert_unknown_element(w, node, context, depth);
    return;
  }
  w.write_as_words([&] { convert_unknown_element(w, node, context, depth); });
}

}  // namespace tidewell
