// What the steps of one table's conversion share: the table, its scan, the
// contexts its cells are converted in, and the texts of converted cells.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "converter/tables/tables.hpp"

namespace tidewell {

// One converted cell. A cell is converted once: the pipe table's text and
// the grid's content both come from that one conversion.
struct ConvertedCell {
  std::optional<std::string> text;  // as the pipe table writes it
  std::optional<std::string> grid;  // as the grid records it (only for cells that were walked)
};
using CellTextCache = std::unordered_map<NodeHandle, ConvertedCell>;

struct TableJob {
  const Walk& w;
  NodeHandle table;
  const ConversionContext& context;  // the table's own
  std::size_t depth;
  TableReader reader;
  TableScan scan;
  // The scans of the tables inside, handed to the contexts of the content.
  TableScanCache* scans = nullptr;
  // The grid is recorded (a structure sink is present).
  bool record_grid = false;
  // Columns are not padded to a common width: under `compact_tables`, and
  // for a table inside a pipe table's cell, whose lines the cell joins into
  // one (padded, every level of such nesting would double the text).
  bool compact = false;

  const ConversionOptions& options() const { return w.options(); }
};

// The context of a cell's content: walked at depth 0 into a string of its
// own, with `in_table_cell` (or, for a row list, `inline_mode`) set.
ConversionContext cell_context(const TableJob& job, bool row_list);
// The context of what the table writes into its own text at depth + 1.
ConversionContext table_text_context(const TableJob& job);

// Converts every child of `node` at depth 0 with `context`, appending to
// `out`, whose content will stand at `place`.
void walk_children_at_zero(const TableJob& job, NodeHandle node, const ConversionContext& context, std::string& out,
                           BufferPlace place = BufferPlace::Elsewhere);

// A cell's text for the pipe table, its content converted in `context`
// (cell_context(job, false) by default); for a cell with child elements
// `grid` (when given) receives the content that the grid records.
std::string render_cell_text(const TableJob& job, NodeHandle cell, const ConversionContext& context,
                             std::optional<std::string>* grid);
std::string render_cell_text(const TableJob& job, NodeHandle cell, std::optional<std::string>* grid);

// A cell's text for a row list's line, its content converted in `context`
// (a row list's cell context) into a buffer at `place`: white space folded,
// trimmed, line breaks kept.
std::string row_list_cell_text(const TableJob& job, NodeHandle cell, const ConversionContext& context,
                               BufferPlace place);

// The last line of `text` is a list item's (the block markers of the
// page's text are escaped): what follows on it would continue that item.
bool ends_in_list_item(std::string_view text);

// Appends `text` (a cell's, row_list_cell_text at BufferPlace::LineStart)
// to the texts of a row list's row before it in `line`: after a space; on
// a line of its own where it starts with a block, a list (see
// blocks::separator_before_content); after a blank line where `line` ends
// in a list's item, which it would continue.
void join_row_text(std::string& line, std::string_view text, const ConversionOptions& options);

// What the grid records of a cell's converted content: white space folded,
// trimmed, line breaks kept.
std::string grid_cell_content(std::string_view converted, const ConversionOptions& options);

// The context a caption's content is converted in: on one line, as
// emphasized text (see append_caption_text).
ConversionContext caption_context(ConversionContext context);

// A caption's converted text (in caption_context) as "*text*\n\n" (djot
// "_text_\n\n"), one line; the text alone, a block marker at its start
// escaped, where the markers would not pair around it; nothing when the
// text is empty.
void append_caption_text(std::string_view converted, const ConversionOptions& options, std::string& out);

// Writes the table as a pipe table / as a list of rows into `table_text`.
// `cache` may be null (compact tables without a grid).
void write_pipe_table(const TableJob& job, std::string& table_text, CellTextCache* cache);
void write_row_list(const TableJob& job, std::string& table_text);

// The table as words, for a table inside a cell of another: the texts of
// its cells (as the enclosing cell converts its own content), captions and
// other content, in document order, apart by spaces (in a row list's cell a
// cell's list on lines of its own, see join_row_text); nothing for an
// omitted table.
std::string table_as_words(const TableJob& job, TableLayout layout);

// Records the table's grid and trimmed text in `sink`. `cells_written`: the
// cells were converted for the table text already (their grid contents are
// in `cache`, or they are converted again without the collectors). A cell's
// content is its own text with a table inside it as the words of that
// table's own cells (deeper tables, each with a record of its own, left
// out), so that a nesting records each level's text a bounded number of
// times.
void record_table_grid(const TableJob& job, StructureSink& sink, std::string_view table_text, CellTextCache* cache,
                       bool cells_written);

}  // namespace tidewell
