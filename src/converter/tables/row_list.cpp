// Tables written as a list: one "- " item per row, the cells' texts joined
// by spaces, a cell's list on lines of its own; every later line of a row
// indented to its item's text.
#include <algorithm>
#include <vector>

#include "common/unicode_space.hpp"
#include "converter/blocks/block_support.hpp"
#include "converter/tables/table_job.hpp"
#include "converter/text/line_fold.hpp"
#include "converter/text/processing.hpp"

namespace tidewell {
namespace {

// Buffers kept across the rows of one table.
struct RowScratch {
  std::vector<NodeHandle> cells;
  std::string line;
};

void write_row_as_list_item(const TableJob& job, const TableRow& row, const ConversionContext& context,
                            RowScratch& scratch, std::string& table_text) {
  std::vector<NodeHandle>& cells = scratch.cells;
  std::string& line = scratch.line;
  collect_row_cells(row, job.reader, cells);
  line.clear();
  // Where the text of the row's first cell with text ends.
  std::size_t first_end = 0;
  for (const NodeHandle cell : cells) {
    // The row's first text follows the item's marker.
    const std::string text = row_list_cell_text(job, cell, context, BufferPlace::LineStart);
    if (text.empty()) continue;
    join_row_text(line, text, job.options());
    if (first_end == 0) first_end = line.size();
  }
  const std::string_view item = trim_unicode_space(line);
  if (item.empty()) return;
  if (!table_text.empty() && !end_of(table_text).is_line_break()) table_text += '\n';
  // The row's later lines (a cell's line breaks or paragraphs, the words of
  // a table in it) are indented to the item's text, or they would leave the
  // item. A first cell that reads like a list item already gets no second
  // marker: its text is that list, whose lines stand where they are, and
  // the other cells' text continues its last item.
  std::string_view first = item.substr(0, std::min(first_end, item.size()));
  const std::string_view rest = item.substr(first.size());
  const bool reads_as_item = first.size() > 1 && first.starts_with("- ");
  table_text += "- ";
  if (reads_as_item) {
    table_text += trim_unicode_space(first.substr(2));
  } else {
    blocks::append_indented_lines(table_text, first, 2, true);
  }
  blocks::append_indented_lines(table_text, rest, 2, true);
  table_text += '\n';
}

}  // namespace

void write_row_list(const TableJob& job, std::string& table_text) {
  RowScratch scratch;
  const ConversionContext cells_context = cell_context(job, true);
  const ConversionContext text_context = table_text_context(job);
  const Walk text_walk = job.w.into(table_text, BufferPlace::LineStart);
  for_each_table_row(
      job.table, job.reader,
      [&](const TableRow& row) { write_row_as_list_item(job, row, cells_context, scratch, table_text); },
      [&](NodeHandle node, TablePart part, TablePart) {
        if (part != TablePart::Columns) text_walk.node(node, text_context, job.depth + 1);
      });
  if (!end_of(table_text).is_line_break()) table_text += '\n';
}

}  // namespace tidewell
