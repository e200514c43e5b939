// A table inside a cell of another table: flattened into the words of the
// cell that holds it. Its own lines would end the enclosing pipe table's
// row, or start on the marker line of a row list's item, where a reader
// takes them for text.
#include <string>
#include <vector>

#include "common/unicode_space.hpp"
#include "converter/tables/table_job.hpp"

namespace tidewell {
namespace {

class WordsWriter {
 public:
  explicit WordsWriter(const TableJob& job)
      : job_(job),
        pipe_cell_(job.context.in_table_cell),
        cell_context_(cell_context(job, !pipe_cell_)),
        text_context_(table_text_context(job)) {}

  std::string write() {
    for_each_table_row(
        job_.table, job_.reader,
        [&](const TableRow& row) {
          collect_row_cells(row, job_.reader, cells_);
          for (const NodeHandle cell : cells_) add_cell(cell);
        },
        [&](NodeHandle node, TablePart part, TablePart) {
          if (part == TablePart::Columns) return;
          std::string converted;
          const Walk walk = job_.w.into(converted, place());
          // A caption's words without its markers.
          if (part == TablePart::Caption) {
            walk.children(node, text_context_, job_.depth + 1);
          } else {
            walk.node(node, text_context_, job_.depth + 1);
          }
          add(trim_unicode_space(converted));
        });
    return std::move(words_);
  }

 private:
  // The first words stand where the table does.
  BufferPlace place() const { return words_.empty() ? BufferPlace::Here : BufferPlace::Elsewhere; }

  void add_cell(NodeHandle cell) {
    if (pipe_cell_) {
      add(render_cell_text(job_, cell, cell_context_, nullptr));
      return;
    }
    // In a row list's item the words keep their lines: a cell's list
    // stands apart from the words around it, as in the row itself.
    if (words_.empty()) {
      words_ = row_list_cell_text(job_, cell, cell_context_, BufferPlace::Here);
    } else if (const std::string text = row_list_cell_text(job_, cell, cell_context_, BufferPlace::LineStart);
               !text.empty()) {
      join_row_text(words_, text, job_.options());
    }
  }

  void add(std::string_view text) {
    if (text.empty()) return;
    if (!words_.empty()) words_ += ' ';
    words_ += text;
  }

  const TableJob& job_;
  // The table stands in a pipe table's cell (else in a row list's).
  bool pipe_cell_;
  ConversionContext cell_context_;
  ConversionContext text_context_;
  std::vector<NodeHandle> cells_;
  std::string words_;
};

}  // namespace

std::string table_as_words(const TableJob& job, TableLayout layout) {
  if (layout == TableLayout::Omitted) return {};
  return WordsWriter(job).write();
}

}  // namespace tidewell
