// The text passes of the DOM road one by one, over a directory of pages: the
// entry's byte checks and input preparation, each preprocessing pass on the
// prepared page and again on the repaired text, the custom-element scan, the
// self-closing rewrite before the repair, and the prescan of the auto road,
// each next to the time of the whole default road.
//
//   pass_bench [--rounds N] [DIR ...]
//
// N defaults to 5; every stage counts with its best time per page over the
// rounds. Each pass gets the text it gets on the road (the previous pass's
// result). The column "changed" counts the texts a pass rewrote. Run under
// `valgrind --tool=callgrind` with --rounds 1 for instruction counts that a
// busy machine does not blur.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "converter/document/convert_document.hpp"
#include "converter/entry/convert_entry.hpp"
#include "converter/entry/input_guard.hpp"
#include "converter/entry/prescan.hpp"
#include "converter/preprocess/preprocessing.hpp"
#include "converter/repair/repair.hpp"

using namespace tidewell;
using Clock = std::chrono::steady_clock;

namespace {

using Pass = std::optional<std::string> (*)(std::string_view);

struct Stage {
  const char* name;
  std::vector<double> best;  // per text
  std::size_t changed = 0;
  std::size_t bytes = 0;
};

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs `body` over `input` and keeps the best time for text `i`.
template <class Body>
auto timed(Stage& stage, std::size_t i, Body&& body) {
  const auto t0 = Clock::now();
  auto result = body();
  const double t = since(t0);
  stage.best[i] = std::min(stage.best[i], t);
  return result;
}

constexpr Pass kPasses[] = {strip_script_and_style, remove_hidden_elements, normalize_comment_endings,
                            join_split_end_tags, close_open_list_items, normalize_markup_for_parser};
constexpr const char* kPassNames[] = {"strip_script_and_style", "remove_hidden_elements",
                                      "normalize_comment_endings", "join_split_end_tags",
                                      "close_open_list_items", "normalize_markup_for_parser"};
constexpr std::size_t kPassCount = std::size(kPasses);

// The passes in order over `text`, each timed into stages[first + k].
std::string run_passes(std::string text, std::vector<Stage>& stages, std::size_t first, std::size_t i,
                       bool count) {
  for (std::size_t k = 0; k < kPassCount; ++k) {
    Stage& stage = stages[first + k];
    if (count) stage.bytes += text.size();
    std::optional<std::string> out = timed(stage, i, [&] { return kPasses[k](text); });
    if (out) {
      if (count) ++stage.changed;
      text = std::move(*out);
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, 5);
  const bench::Pages corpus = bench::require_pages(args.dirs);
  const std::vector<std::string>& pages = corpus.texts;
  const std::size_t n = pages.size();

  std::vector<Stage> stages;
  auto add = [&](const char* name) {
    stages.push_back(Stage{name, std::vector<double>(n, 1e300)});
    return stages.size() - 1;
  };
  const std::size_t road = add("whole default road (convert_entry)");
  const std::size_t entry = add("entry checks and prepare_input");
  const std::size_t first_round = stages.size();
  for (const char* name : kPassNames) add(name);
  const std::size_t hyphen = add("has_hyphenated_tag_name");
  const std::size_t self_closing = add("rewrite_self_closing_tags (repair)");
  const std::size_t second_round = stages.size();
  for (const char* name : kPassNames) add(name);
  const std::size_t prescan = add("prescan_input (auto road, tier-1 options)");

  // The repaired texts do not change between rounds: made once.
  std::vector<std::optional<std::string>> repaired(n);
  std::size_t sink = 0;
  for (int r = 0; r < args.rounds; ++r) {
    const bool count = r == 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& page = pages[i];
      Outcome<ConversionResult> out = timed(stages[road], i, [&] { return convert_entry(page, ConversionOptions{}); });
      if (out) sink += out.value().content->size();
      if (count) stages[road].bytes += page.size();

      if (count) stages[entry].bytes += page.size();
      PreparedInput prepared = timed(stages[entry], i, [&] {
        volatile bool shortcut = std::memchr(page.data(), '<', page.size()) == nullptr &&
                                 std::memchr(page.data(), '&', page.size()) == nullptr &&
                                 std::memchr(page.data(), '\r', page.size()) == nullptr &&
                                 std::memchr(page.data(), '\0', page.size()) == nullptr;
        (void)shortcut;
        return prepare_input(page);
      });
      if (prepared.refusal) continue;
      if (count && prepared.owned) ++stages[entry].changed;
      const std::string text = std::string(prepared.text(page));

      if (count) stages[prescan].bytes += text.size();
      Prescan scanned = timed(stages[prescan], i, [&] { return prescan_input(text); });
      if (count && scanned.rewritten) ++stages[prescan].changed;

      std::string current = run_passes(text, stages, first_round, i, count);
      if (count) stages[hyphen].bytes += current.size();
      const bool hyphenated = timed(stages[hyphen], i, [&] { return has_hyphenated_tag_name(current); });
      if (!hyphenated) continue;
      if (count) ++stages[hyphen].changed;
      if (count) stages[self_closing].bytes += current.size();
      std::optional<std::string> rewritten =
          timed(stages[self_closing], i, [&] { return rewrite_self_closing_tags(current); });
      if (count && rewritten) ++stages[self_closing].changed;
      if (!repaired[i]) repaired[i] = repair_html(current);
      run_passes(*repaired[i], stages, second_round, i, count);
    }
  }
  if (sink == 0) std::fprintf(stderr, "no output\n");

  auto total = [](const Stage& s) {
    double t = 0;
    for (double b : s.best) t += b < 1e299 ? b : 0;
    return t;
  };
  const double road_time = total(stages[road]);
  std::printf("%zu pages, %.1f MB, best per page of %d rounds\n", n, corpus.bytes / 1e6, args.rounds);
  std::printf("  %-44s %9s %7s %9s %8s\n", "stage", "seconds", "% road", "MB/s", "changed");
  for (std::size_t k = 0; k < stages.size(); ++k) {
    if (k == first_round) std::printf("  preprocessing of the prepared page:\n");
    if (k == second_round) std::printf("  preprocessing of the repaired text:\n");
    const Stage& s = stages[k];
    const double t = total(s);
    std::printf("  %-44s %9.4f %6.2f%% %9.1f %8zu\n", s.name, t, 100.0 * t / road_time,
                t > 0 ? s.bytes / 1e6 / t : 0.0, s.changed);
  }
  return 0;
}
