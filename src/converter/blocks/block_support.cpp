#include "converter/blocks/block_support.hpp"

#include <memory>
#include <vector>

namespace tidewell::blocks {
namespace {

// Buffers of more than this many bytes, and buffers nested deeper than
// this, are given back to the allocator after use, so that one large or
// deep page does not keep its memory.
constexpr std::size_t kKeptCapacity = 1 << 18;
constexpr std::size_t kKeptBuffers = 32;

struct BufferPool {
  std::vector<std::unique_ptr<std::string>> buffers;
  std::size_t taken = 0;
};

BufferPool& buffer_pool() {
  thread_local BufferPool pool;
  return pool;
}

}  // namespace

BlockBuffer::BlockBuffer() {
  BufferPool& pool = buffer_pool();
  if (pool.taken == pool.buffers.size()) pool.buffers.push_back(std::make_unique<std::string>());
  text_ = pool.buffers[pool.taken++].get();
  text_->clear();
}

BlockBuffer::~BlockBuffer() {
  BufferPool& pool = buffer_pool();
  if (text_->capacity() > kKeptCapacity || pool.taken > kKeptBuffers) std::string().swap(*text_);
  --pool.taken;
}

std::string_view separator_before_content(std::string_view content, bool djot) {
  const LineBlockMarker marker = find_line_block_marker(content, djot);
  if (!marker && !content.starts_with('|')) return " ";
  if (djot) return "\n\n";
  if (!marker) return "\n";  // a table's first row
  const std::string_view line = content.substr(0, content.find('\n'));
  const std::string_view after = line.substr(marker.pos + 1);
  const bool empty_item = trim_unicode_space(after).empty();
  switch (line[marker.pos]) {
    case '-':
    case '=':
      // Only a bullet with text interrupts; an underline or a rule of '-'
      // would make the text before it a heading.
      return line[marker.pos] == '-' && after.starts_with(' ') && !empty_item ? "\n" : "\n\n";
    case '*':
    case '+':
      return empty_item ? "\n\n" : "\n";
    case '.':
    case ')':
      return line.substr(0, marker.pos) == "1" && !empty_item ? "\n" : "\n\n";
    default:
      return "\n";
  }
}

std::string without_line_start_escape(std::string_view content, bool djot) {
  // The backslashes stand before the marker's first character (before each
  // character of a fence's run), or before the delimiter after an ordered
  // marker's number or letters: where escape_line_block_markers puts them.
  constexpr std::size_t kMarkerReach = 12;
  const std::size_t at = content.find('\\');
  if (at >= kMarkerReach || at + 1 >= content.size()) return std::string(content);
  std::string unescaped(content.substr(0, at));
  std::size_t next = at;
  std::size_t count = 0;
  while (next + 1 < content.size() && content[next] == '\\' && content[next + 1] == content[at + 1]) {
    unescaped += content[next + 1];
    next += 2;
    ++count;
  }
  unescaped += content.substr(next);
  LineBlockMarker marker = find_line_block_marker(unescaped, djot);
  if (!marker) marker = find_reference_definition(unescaped);
  return marker.pos == at && marker.count == count ? unescaped : std::string(content);
}

void convert_framed_block(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth) {
  if (context.inline_mode) {
    walk_children_at(w, node, context, depth);
    return;
  }
  BlockBuffer buffer;
  convert_into_buffer(w, node, context, depth, buffer, BufferPlace::LineStart);
  const std::string_view text = trim_content(buffer);
  if (text.empty()) return;
  blank_line_before_block(w, context);
  indent_item_line(w, context);
  std::string& out = w.out();
  out += text;
  out += "\n\n";
}

void convert_text_line(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth,
                       std::string_view marker, std::string_view after) {
  // The text stands where the output ends, after a marker at most.
  BlockBuffer buffer;
  convert_into_buffer(w, node, context, depth + 1, buffer, BufferPlace::Here);
  std::string& out = w.out();
  const auto write = [&] {
    write_trimmed(w, buffer, context.inline_mode, [&](std::string_view text) {
      if (!context.inline_mode) out += marker;
      out += text;
      if (!context.inline_mode) out += after;
    });
  };
  // In running text the line is set off by spaces, as a paragraph is.
  if (context.inline_mode && !context.in_table_cell && !context.in_list_item) {
    w.write_as_words(write);
  } else {
    write();
  }
}

void convert_bold_line(const Walk& w, NodeHandle node, const ConversionContext& context, std::size_t depth) {
  ConversionContext scope = context;
  if (!context.inline_mode) scope.in_strong = true;
  BlockBuffer buffer;
  convert_into_buffer(w, node, scope, depth + 1, buffer,
                      context.inline_mode ? BufferPlace::Here : BufferPlace::Elsewhere);
  std::string& out = w.out();
  write_trimmed(w, buffer, context.inline_mode, [&](std::string_view text) {
    if (context.inline_mode) {
      out += text;
      return;
    }
    append_strong(out, w.options(), text);
    out += "\n\n";
  });
}

bool append_markdown_emphasis(std::string& out, std::string_view text) {
  if (!markdown_emphasis_fits(text)) return false;
  out += '*';
  out += text;
  out += '*';
  return true;
}


}  // namespace tidewell::blocks
