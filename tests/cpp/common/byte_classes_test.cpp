#include "common/byte_classes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tidewell::scan {
namespace {

struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Text over a few bytes, so that every needle is met often, with runs
// longer than a window where none is.
std::string random_text(Rng& rng, std::size_t length) {
  static const char kBytes[] = {'<', '>', '"', '\'', '-', '\0', '\r', 'a', ' ', '\xFF', '&', '/'};
  std::string text(length, 'x');
  const bool sparse = rng.below(4) == 0;
  for (char& c : text) {
    if (!sparse || rng.below(500) == 0) c = kBytes[rng.below(sizeof kBytes)];
  }
  return text;
}

std::vector<VectorPath> paths() {
  std::vector<VectorPath> all{VectorPath::Baseline};
  if (avx2_supported()) all.push_back(VectorPath::Avx2);
  return all;
}

// Both kernels against a byte loop, at every length and offset of a window,
// in a buffer of the text's own size (the sanitizer sees any read past it).
TEST(ClassifyKernel, MasksMatchAByteLoop) {
  Rng rng{0x9E3779B97F4A7C15ull};
  const unsigned char bytes[4] = {'<', '\0', '"', 0xFF};
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::string text = random_text(rng, length);
    const std::unique_ptr<char[]> own(new char[length]);
    std::copy(text.begin(), text.end(), own.get());
    constexpr std::size_t kWords = 6;
    for (std::size_t count = 1; count <= 4; ++count) {
      std::vector<std::uint64_t> expected(4 * kWords, 0);
      for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t i = 0; i < length; ++i) {
          if (static_cast<unsigned char>(text[i]) == bytes[k]) expected[k * kWords + i / 64] |= std::uint64_t{1} << (i % 64);
        }
      }
      for (VectorPath path : paths()) {
        std::vector<std::uint64_t> masks(4 * kWords, ~std::uint64_t{0});
        classify_kernel(path, count)(own.get(), length, bytes, masks.data(), kWords, kWords);
        for (std::size_t k = 0; k < count; ++k) {
          for (std::size_t w = 0; w < kWords; ++w) {
            EXPECT_EQ(masks[k * kWords + w], expected[k * kWords + w])
                << "length " << length << " count " << count << " row " << k << " word " << w << " path "
                << static_cast<int>(path);
          }
        }
      }
    }
  }
}

// Searches forward, backward, bounded, for byte subsets and for pairs of
// bytes give what a plain search gives, on both paths.
TEST(ByteFinder, SearchesMatchAPlainSearch) {
  Rng rng{0x2545F4914F6CDD1Dull};
  const std::array<char, 3> needles = {'<', '\0', '"'};
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = rng.below(round < 200 ? 300 : 9000);
    const std::string text = random_text(rng, length);
    const std::unique_ptr<char[]> own(new char[length]);
    std::copy(text.begin(), text.end(), own.get());
    const std::string_view view(own.get(), length);
    for (VectorPath path : paths()) {
      ByteFinder<3> finder(view, needles, path);
      std::size_t from = 0;
      for (int q = 0; q < 200; ++q) {
        const unsigned which = 1 + static_cast<unsigned>(rng.below(7));
        const std::size_t limit = rng.below(3) == 0 ? from + rng.below(3000) : ByteFinder<3>::npos;
        std::size_t expected = ByteFinder<3>::npos;
        for (std::size_t i = from; i < length && i < limit; ++i) {
          bool hit = false;
          for (std::size_t k = 0; k < 3; ++k) hit = hit || ((which >> k & 1) && text[i] == needles[k]);
          if (hit) {
            expected = i;
            break;
          }
        }
        ASSERT_EQ(finder.find(from, which, limit), expected)
            << "length " << length << " from " << from << " which " << which << " limit " << limit;
        const unsigned second = 1 + static_cast<unsigned>(rng.below(7));
        std::size_t pair = ByteFinder<3>::npos;
        auto chosen = [&](char c, unsigned set) {
          for (std::size_t k = 0; k < 3; ++k) {
            if ((set >> k & 1) && c == needles[k]) return true;
          }
          return false;
        };
        for (std::size_t i = from; i + 1 < length && i < limit; ++i) {
          if (chosen(text[i], which) && chosen(text[i + 1], second)) {
            pair = i;
            break;
          }
        }
        ASSERT_EQ(finder.find_pair(from, which, second, limit), pair)
            << "length " << length << " from " << from << " pair " << which << "," << second << " limit " << limit;
        // Mostly forward, by small and large steps, now and then back.
        const std::size_t step = rng.below(4) == 0 ? rng.below(5000) : rng.below(80);
        from = rng.below(10) == 0 ? rng.below(length + 2) : from + step;
      }
    }
  }
}

TEST(ByteFinder, ChosenPathFallsBackWithoutAvx2) {
  const VectorPath before = vector_path();
  use_vector_path(VectorPath::Avx2);
  EXPECT_EQ(vector_path(), avx2_supported() ? VectorPath::Avx2 : VectorPath::Baseline);
  use_vector_path(VectorPath::Baseline);
  EXPECT_EQ(vector_path(), VectorPath::Baseline);
  use_vector_path(before);
}

}  // namespace
}  // namespace tidewell::scan
