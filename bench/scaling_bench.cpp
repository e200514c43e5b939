// How the time of the HTML5 parse, of the repair and of a whole conversion
// grows with the input: each shape is run at n and 2n and the ratio of the
// times printed (2.0 is linear; 4.0 would be quadratic). Then the streaming
// converter's own shapes at n and 4n (4.0 is linear, 16.0 quadratic): at
// once, and fed in chunks of 7 bytes and of 4 KB.
//
//   scaling_bench [--rounds N]
//
// Each time is the best of N runs (default 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "converter/entry/convert_entry.hpp"
#include "converter/repair/repair.hpp"
#include "html5/parser.hpp"
#include "streaming/quillmoor.hpp"

using namespace tidewell;

namespace {

// Builds n copies of s; inputs are made before any timing, and the reserve makes it one
// allocation. For example, repeat("<div>", 3) gives "<div><div><div>".
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One input family: make(n) builds the text for size n. The DOM shapes are run at n and 2n, the
// streaming shapes at n and 4n.
struct Shape {
  const char* name;
  std::size_t n;
  std::function<std::string(std::size_t)> make;
  // Used only by convert_entry; html5::parse_document and the streaming converter never see it.
  ConversionOptions options{};  // of the conversion
};

// This option and the one from with_structure give the same nested-pre input two different
// conversion settings.
ConversionOptions indented_code() {
  ConversionOptions options;
  options.code_block_style = CodeBlockStyle::Indented;
  return options;
}

ConversionOptions with_structure() {
  ConversionOptions options;
  options.include_document_structure = true;
  return options;
}

// Returns the least wall-clock time over the rounds. If rounds is zero or less, the loop never
// runs and 1e30 comes back.
double best_time(int rounds, const std::function<void()>& run) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, 3);
  // A comment heads every DOM shape; stage_bench counts a comment among the reasons a page goes
  // through the HTML5 repair, so the conversions time that road too.
  const std::string comment = "<!-- c -->";
  const std::vector<Shape> shapes = {
      {"misnested formatting", 100000,
       [&](std::size_t n) { return comment + repeat("<b><i>x</b>y</i>", n); }},
      {"formatting end tags over blocks", 20000,
       [&](std::size_t n) { return comment + "<a>" + repeat("<div>", n) + repeat("</a>", n); }},
      {"formatting over inline, then block", 20000,
       [&](std::size_t n) { return comment + "<a>" + repeat("<span>", n) + repeat("<div>", n) + "</a>"; }},
      {"unclosed formatting, all distinct", 20000,
       [&](std::size_t n) {
         // Each color value is different, so no two entries are equal, and the HTML5 rule that
         // keeps at most three equal entries in the list of active formatting elements never trims
         // it; the list grows with n.
         std::string s = comment;
         for (std::size_t i = 0; i < n; ++i) s += "<font color=c" + std::to_string(i) + ">x";
         return s;
       }},
      {"list items under deep blocks", 20000,
       [&](std::size_t n) { return comment + repeat("<div>", n) + repeat("<li>x</li>", n); }},
      {"stray end tags under deep inline", 20000,
       [&](std::size_t n) { return comment + repeat("<span>", n) + repeat("</x-y></i>", n); }},
      {"stray end tags in deep svg", 20000,
       [&](std::size_t n) { return comment + "<svg>" + repeat("<g>", n) + repeat("</x>", n); }},
      {"tables under deep blocks", 20000,
       [&](std::size_t n) { return comment + repeat("<div>", n) + repeat("<table></table>", n); }},
      {"unclosed formatting", 100000,
       [&](std::size_t n) { return comment + repeat("<b><i><u class=a>x", n); }},
      {"unclosed tables", 100000,
       [&](std::size_t n) { return comment + repeat("<table><tr><td>x", n); }},
      {"foster-parented text", 100000,
       [&](std::size_t n) { return comment + "<table>" + repeat("text <b>bold</b><tr><td>c</td></tr>", n); }},
      {"deep nesting (div)", 500000, [&](std::size_t n) { return comment + repeat("<div>", n); }},
      {"nested lists after a comment", 20000,
       [&](std::size_t n) { return comment + repeat("<ul><li>", n) + "x" + repeat("</li></ul>", n); }},
      {"keyboard spans after code spans", 20000,
       [&](std::size_t n) { return comment + "<p>" + repeat("<code>a`</code><kbd>k</kbd>", n); }},
      {"code blocks nested in a cell", 20000,
       [&](std::size_t n) { return comment + "<table><tr><td>" + repeat("<pre>a", n); }},
      {"nested code blocks, indented", 20000, [&](std::size_t n) { return comment + repeat("<pre>a", n); },
       indented_code()},
      {"nested code blocks, structure", 20000, [&](std::size_t n) { return comment + repeat("<pre>a", n); },
       with_structure()},
      {"many distinct attributes", 16000,
       [&](std::size_t n) {
         // For n = 2 this gives "<!-- c --><p a0=v a1=v>x</p>": one element whose attribute count
         // grows with n.
         std::string s = comment + "<p";
         for (std::size_t i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=v";
         return s + ">x</p>";
       }},
  };
  // Parse and conversion times at n and 2n, each followed by the ratio of the 2n time to the n
  // time.
  std::printf("%-30s %9s %10s %10s %7s %10s %10s %7s\n", "shape", "n", "parse n", "parse 2n", "ratio",
              "convert n", "conv. 2n", "ratio");
  for (const Shape& shape : shapes) {
    // Both inputs are built outside best_time, so building the strings is never timed.
    const std::string small = shape.make(shape.n);
    const std::string large = shape.make(2 * shape.n);
    // Output sizes are summed here so every call's result is used; a shape with no output at all
    // prints a warning.
    std::size_t sink = 0;
    auto parse = [&](const std::string& s) {
      // Times only the HTML5 parser, without the conversion, adding whatever size its result
      // reports.
      return best_time(args.rounds, [&] { sink += html5::parse_document(s).size(); });
    };
    auto convert = [&](const std::string& s) {
      return best_time(args.rounds, [&] {
        // A failed outcome adds nothing to the sink.
        auto out = convert_entry(s, shape.options);
        if (out) sink += out.value().content->size();
      });
    };
    // Parses both sizes, then converts both. A parse of 0.100 s at n and 0.210 s at 2n prints
    // 2.10.
    const double p1 = parse(small), p2 = parse(large);
    const double c1 = convert(small), c2 = convert(large);
    std::printf("%-30s %9zu %9.3fs %9.3fs %7.2f %9.3fs %9.3fs %7.2f\n", shape.name, shape.n, p1, p2, p2 / p1, c1,
                c2, c2 / c1);
    if (sink == 0) std::fprintf(stderr, "no output\n");
  }

  // Runs of markers in text, and code spans side by side whose text holds
  // a backtick (each may change the fence of the span they make).
  const std::vector<Shape> stream_shapes = {
      {"run of '*'", 64000, [](std::size_t n) { return "<p>" + std::string(n, '*') + "</p>"; }},
      {"run of '_'", 64000, [](std::size_t n) { return "<p>" + std::string(n, '_') + "</p>"; }},
      {"run of '**'", 32000, [](std::size_t n) { return "<p>" + repeat("**", n) + "</p>"; }},
      {"code spans of '`'", 64000, [](std::size_t n) { return "<p>" + repeat("<code>`</code>", n) + "</p>"; }},
      {"code spans of 'a`'", 64000, [](std::size_t n) { return "<p>" + repeat("<code>a`</code>", n) + "</p>"; }},
      {"code spans of ' `` '", 64000, [](std::size_t n) { return "<p>" + repeat("<code> `` </code>", n) + "</p>"; }},
  };
  // Three pairs of timings, each with its ratio: the whole text at once, chunks of 7 bytes, and
  // chunks of 4 KB.
  std::printf("\n%-30s %9s %10s %10s %7s %10s %10s %7s %10s %10s %7s\n", "streaming shape", "n", "at once n",
              "4n", "ratio", "7 B n", "4n", "ratio", "4 KB n", "4n", "ratio");
  for (const Shape& shape : stream_shapes) {
    const std::string small = shape.make(shape.n);
    // Four times the size here, not two as for the DOM shapes.
    const std::string large = shape.make(4 * shape.n);
    std::size_t sink = 0;
    auto at_once = [&](const std::string& s) {
      return best_time(args.rounds, [&] { sink += streaming::quillmoor_convert(s).size(); });
    };
    // Each run makes a fresh stream, so no state carries between rounds. substr clamps the last
    // chunk: a 20-byte text in 7-byte chunks goes in as 7, 7 and 6 bytes. The substring copies are
    // timed too.
    auto chunked = [&](const std::string& s, std::size_t size) {
      return best_time(args.rounds, [&] {
        streaming::QuillmoorStream stream;
        // With 7-byte chunks, most tags and runs of markers are split across process_chunk calls.
        for (std::size_t at = 0; at < s.size(); at += size) sink += stream.process_chunk(s.substr(at, size)).size();
        // finish() returns what the stream still held after the last chunk; its size is counted
        // too.
        sink += stream.finish().size();
      });
    };
    // Each pair of calls uses the same best_time rounds; the three ratios compare the same shape
    // fed three ways.
    const double w1 = at_once(small), w2 = at_once(large);
    const double s1 = chunked(small, 7), s2 = chunked(large, 7);
    const double k1 = chunked(small, 4096), k2 = chunked(large, 4096);
    std::printf("%-30s %9zu %9.3fs %9.3fs %7.2f %9.3fs %9.3fs %7.2f %9.3fs %9.3fs %7.2f\n", shape.name, shape.n, w1,
                w2, w2 / w1, s1, s2, s2 / s1, k1, k2, k2 / k1);
    if (sink == 0) std::fprintf(stderr, "no output\n");
  }
  return 0;
}
