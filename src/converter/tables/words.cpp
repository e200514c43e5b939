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
  WordsWriter(const TableJob& job, const CellTextCache* cache, bool cells_written)
      : job_(job), cache_(cache), pipe_cell_(job.context.in_table_cell) {
    cell_context_ = cell_context(job, !pipe_cell_);
    text_context_ = table_text_context(job);
    if (cells_written) {
      cell_context_ = detached_context(cell_context_);
      text_context_ = detached_context(text_context_);
    }
  }

  std::string write() {
    for_each_table_row(
        job_.table, job_.reader,
        [&](const TableRow& row) {
          collect_row_cells(row, job_.reader, cells_);
          for (const NodeHandle cell : cells_) add(cell_text(cell));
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

  std::string cell_text(NodeHandle cell) const {
    if (!pipe_cell_) return row_list_cell_text(job_, cell, cell_context_, place());
    if (cache_ != nullptr) {
      const auto found = cache_->find(cell);
      if (found != cache_->end() && found->second.text) return *found->second.text;
    }
    return render_cell_text(job_, cell, cell_context_, nullptr);
  }

  void add(std::string_view text) {
    if (text.empty()) return;
    if (!words_.empty()) words_ += ' ';
    words_ += text;
  }

  const TableJob& job_;
  const CellTextCache* cache_;
  // The table stands in a pipe table's cell (else in a row list's).
  bool pipe_cell_;
  ConversionContext cell_context_;
  ConversionContext text_context_;
  std::vector<NodeHandle> cells_;
  std::string words_;
};

}  // namespace

std::string table_as_words(const TableJob& job, TableLayout layout, const CellTextCache* cache, bool cells_written) {
  if (layout == TableLayout::Omitted) return {};
  return WordsWriter(job, cache, cells_written).write();
}

}  // namespace tidewell
