/*
 * Checks the vectorized byte searches against plain byte loops over random text. A seeded xorshift
 * generator builds texts from a small set of bytes, and each text is copied into an `Exact` buffer
 * before it is searched. `paths()` decides which kernels each check covers. The tests cover pair
 * search from many start offsets, a bitmask of which bytes are present, and how the chosen vector
 * path falls back on machines without AVX2.
 */
#include "common/byte_classes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/scan.hpp"

namespace tidewell::scan {
namespace {

// Xorshift generator with shifts 13, 7 and 17, so every run sees the same texts. A zero state
// would stay zero forever, so each seed must be nonzero.
struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Returns 0 for n == 0 so that the modulo never divides by zero. For example, below(4) == 0
  // holds for about one draw in four.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Text over a few bytes, so that every byte looked for is met often, or
// (one text in four) long runs without any of them.
std::string random_text(Rng& rng, std::size_t length) {
  static const char kBytes[] = {'<', '>', '!', 'd', 'D', '-', '\0', '\r', '&', ' ', '\xFF', '/', '\x84', '\xC4'};
  std::string text(length, 'x');
  const bool sparse = rng.below(4) == 0;
  for (char& c : text) {
    // `kBytes` is a braced char array, not a string literal, so `sizeof` counts exactly its 14
    // listed bytes, including the explicit '\0'.
    if (!sparse || rng.below(300) == 0) c = kBytes[rng.below(sizeof kBytes)];
  }
  return text;
}

// Baseline is always checked; Avx2 is added only when the CPU reports support for it.
std::vector<VectorPath> paths() {
  std::vector<VectorPath> all{VectorPath::Baseline};
  if (avx2_supported()) all.push_back(VectorPath::Avx2);
  return all;
}

// A copy in a buffer of its own size: the sanitizer sees any read past it.
struct Exact {
  explicit Exact(const std::string& text) : bytes(new char[text.size()]), size(text.size()) {
    std::copy(text.begin(), text.end(), bytes.get());
  }
  std::string_view view() const { return {bytes.get(), size}; }
  std::unique_ptr<char[]> bytes;
  std::size_t size;
};

// Both kernels and the inline front of scan::find_pair against a byte loop,
// from every start, with and without case folding.
TEST(WideScans, PairSearchMatchesAByteLoop) {
  Rng rng{0x9E3779B97F4A7C15ull};
  struct Pair {
    char first, second, fold;
  };
  const Pair pairs[] = {{'<', '!', 0}, {'-', '>', 0}, {'d', 'd', 0x20}, {'\xFF', '\0', 0}, {'/', '>', 0}};
  for (int round = 0; round < 600; ++round) {
    const std::string text = random_text(rng, rng.below(round < 300 ? 140 : 3000));
    const Exact exact(text);
    for (const Pair& p : pairs) {
      // Short texts are tried from every start; texts of 200 bytes or more step 1 to 40 bytes at a
      // time. Starts run up to size + 1, so offsets past the end must also give npos.
      for (std::size_t from = 0; from <= text.size() + 1; from += 1 + rng.below(text.size() < 200 ? 1 : 40)) {
        std::size_t expected = npos;
        // A match needs two bytes, hence i + 1 < size. With fold 0x20, 'D' (0x44) | 0x20 becomes
        // 'd' (0x64), so "dD" and "Dd" both match the pair 'd','d'.
        for (std::size_t i = from; i + 1 < text.size(); ++i) {
          if (static_cast<char>(text[i] | p.fold) == p.first && static_cast<char>(text[i + 1] | p.fold) == p.second) {
            expected = i;
            break;
          }
        }
        for (VectorPath path : paths()) {
          ASSERT_EQ(find_pair_wide(path, exact.view(), from, p.first, p.second, p.fold), expected)
              << "path " << static_cast<int>(path) << " length " << text.size() << " from " << from;
        }
        // Folded pairs go through `find_letter_pair`; unfolded ones go through `find_pair`.
        const std::size_t inline_front = p.fold == 0 ? find_pair(exact.view(), p.first, p.second, from)
                                                     : find_letter_pair(exact.view(), p.first, p.second, from);
        ASSERT_EQ(inline_front, expected) << "length " << text.size() << " from " << from;
      }
    }
  }
}

TEST(WideScans, PresenceMatchesAByteLoop) {
  Rng rng{0x2545F4914F6CDD1Dull};
  const std::array<char, 4> bytes = {'<', '&', '\r', '\0'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_text(rng, rng.below(round < 1500 ? 100 : 5000));
    // Now and then a single byte looked for, far in.
    if (rng.below(3) == 0) {
      // Clears every sought byte and then plants a single one, so the only match may sit deep in a
      // long run.
      std::replace_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '&' || c == '\r' || c == '\0'; }, 'x');
      if (!text.empty()) text[rng.below(text.size())] = bytes[rng.below(4)];
    }
    const Exact exact(text);
    // Bit k is set when bytes[k] occurs. A text holding '&' and '\0' but no '<' or '\r' expects
    // 0b1010, which is 10.
    unsigned expected = 0;
    for (unsigned k = 0; k < 4; ++k) {
      if (text.find(bytes[k]) != std::string::npos) expected |= 1u << k;
    }
    for (VectorPath path : paths()) {
      ASSERT_EQ(bytes_present(path, exact.view(), bytes), expected)
          << "path " << static_cast<int>(path) << " length " << text.size();
    }
  }
}

// Asking for Avx2 on a CPU without it must leave Baseline in effect. EXPECT does not abort the
// test, so the earlier path is always restored at the end.
TEST(WideScans, ChosenPathFallsBackWithoutAvx2) {
  const VectorPath before = vector_path();
  use_vector_path(VectorPath::Avx2);
  EXPECT_EQ(vector_path(), avx2_supported() ? VectorPath::Avx2 : VectorPath::Baseline);
  use_vector_path(VectorPath::Baseline);
  EXPECT_EQ(vector_path(), VectorPath::Baseline);
  use_vector_path(before);
}

}  // namespace
}  // namespace tidewell::scan
