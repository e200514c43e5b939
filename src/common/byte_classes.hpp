// Where the bytes that matter to a text pass stand, found many at a time.
//
// A pass that looks for a few bytes ("<", ">", the quotes, ...) over and
// over asks a ByteFinder instead of calling memchr per hit: the finder
// classifies a window of the text into one bit mask per byte (stage 1, a
// vector kernel: AVX2 where the processor has it, else the x86-64 baseline)
// and answers each search from the masks (stage 2, a few bit operations).
// Both kernels give the same masks; the choice is made once per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tidewell::scan {

// The kernels of stage 1. Baseline is SSE2 on x86-64 (plain C elsewhere).
enum class VectorPath : std::uint8_t { Baseline, Avx2 };

// Whether this processor runs the AVX2 kernel.
bool avx2_supported();

// The kernel new finders use: AVX2 when supported, unless a test or a
// benchmark chose otherwise with use_vector_path (a path the processor does
// not support falls back to Baseline).
VectorPath vector_path();
void use_vector_path(VectorPath path);

// Sets, for each of `count` (1 to 4) bytes, bit i of word w of its mask row
// (row k starts at masks + k * stride) when p[64 * w + i] is that byte, for
// the `length` bytes at `p`; bits past `length` up to `words` words are 0.
using ClassifyKernel = void (*)(const char* p, std::size_t length, const unsigned char* bytes,
                                std::uint64_t* masks, std::size_t stride, std::size_t words);

// The kernel for `count` bytes on `path`.
ClassifyKernel classify_kernel(VectorPath path, std::size_t count);

// Forward searches for up to four bytes of one text. Searches may go back,
// but one that leaves the classified window reclassifies it, so a pass asks
// in (mostly) increasing order.
template <std::size_t K>
class ByteFinder {
  static_assert(K >= 1 && K <= 4, "one to four bytes");

 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr unsigned kAll = (1u << K) - 1;

  ByteFinder(std::string_view text, const std::array<char, K>& bytes, VectorPath path = vector_path())
      : text_(text), kernel_(classify_kernel(path, K)) {
    for (std::size_t k = 0; k < K; ++k) bytes_[k] = static_cast<unsigned char>(bytes[k]);
  }

  std::string_view text() const { return text_; }

  // The first position at or after `from` and before `limit` that holds
  // one of the bytes chosen by `which` (bit k: bytes[k]); npos when none.
  std::size_t find(std::size_t from, unsigned which = kAll, std::size_t limit = npos) {
    return search(from, limit, [&](std::size_t w) { return mask(w, which); });
  }

  // The first position p at or after `from` and before `limit` where a
  // byte chosen by `first` is followed by one chosen by `second` ("</",
  // "<!", "/>"); npos when none.
  std::size_t find_pair(std::size_t from, unsigned first, unsigned second, std::size_t limit = npos) {
    return search(from, limit, [&](std::size_t w) {
      std::uint64_t next = 0;
      if (w + 1 < kWords) {
        next = mask(w + 1, second) & 1;
      } else if (base_ + kWindow < text_.size()) {
        next = selects(static_cast<unsigned char>(text_[base_ + kWindow]), second) ? 1 : 0;
      }
      return mask(w, first) & ((mask(w, second) >> 1) | (next << 63));
    });
  }

 private:
  static constexpr std::size_t kWords = 32;
  static constexpr std::size_t kWindow = kWords * 64;

  // The first position in [from, limit) whose bit is set in `word_mask(w)`
  // (the mask of word w of the window).
  template <class WordMask>
  std::size_t search(std::size_t from, std::size_t limit, WordMask&& word_mask) {
    const std::size_t end = limit < text_.size() ? limit : text_.size();
    if (from >= end) return npos;
    if (!filled_ || from < base_ || from >= base_ + kWindow) fill(from & ~std::size_t{63});
    std::size_t w = (from - base_) >> 6;
    std::uint64_t m = word_mask(w) & (~std::uint64_t{0} << ((from - base_) & 63));
    while (m == 0) {
      if (++w == kWords) {
        if (base_ + kWindow >= end) return npos;
        fill(base_ + kWindow);
        w = 0;
      } else if (base_ + (w << 6) >= end) {
        return npos;
      }
      m = word_mask(w);
    }
    const std::size_t at = base_ + (w << 6) + static_cast<std::size_t>(__builtin_ctzll(m));
    return at < end ? at : npos;
  }

  bool selects(unsigned char c, unsigned which) const {
    for (std::size_t k = 0; k < K; ++k) {
      if ((which & (1u << k)) && bytes_[k] == c) return true;
    }
    return false;
  }

  std::uint64_t mask(std::size_t w, unsigned which) const {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < K; ++k) {
      if (which & (1u << k)) m |= masks_[k * kWords + w];
    }
    return m;
  }

  void fill(std::size_t base) {
    base_ = base;
    filled_ = true;
    const std::size_t rest = text_.size() - base;
    kernel_(text_.data() + base, rest < kWindow ? rest : kWindow, bytes_.data(), masks_.data(), kWords, kWords);
  }

  std::string_view text_;
  ClassifyKernel kernel_;
  std::array<unsigned char, K> bytes_{};
  std::size_t base_ = 0;
  bool filled_ = false;
  std::array<std::uint64_t, K * kWords> masks_;
};

}  // namespace tidewell::scan
