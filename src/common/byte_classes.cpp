#include "common/byte_classes.hpp"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TIDEWELL_X86 1
#endif

namespace tidewell::scan {
namespace {

// The last, partial block: copied into a zeroed block, with the bits past
// the text cleared afterwards (a zero byte may be a needle).
template <class Block>
void classify_tail(const char* p, std::size_t length, std::size_t count, std::uint64_t* masks, std::size_t stride, std::size_t w, Block&& block) {
  alignas(64) char copy[64] = {};
  std::memcpy(copy, p, length);
  std::uint64_t out[4];
  block(copy, out);
  const std::uint64_t keep = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
  for (std::size_t k = 0; k < count; ++k) masks[k * stride + w] = out[k] & keep;
}

// Runs `block` (64 bytes -> `count` masks) over [p, p + length) and clears
// the words after it.
template <std::size_t K, class Block>
inline void classify_with(const char* p, std::size_t length, std::uint64_t* masks, std::size_t stride, std::size_t words, Block&& block) {
  const std::size_t full = length / 64;
  std::size_t w = 0;
  for (; w < full; ++w) {
    std::uint64_t out[K];
    block(p + 64 * w, out);
    for (std::size_t k = 0; k < K; ++k) masks[k * stride + w] = out[k];
  }
  if (const std::size_t rest = length - 64 * full; rest != 0) {
    classify_tail(p + 64 * w, rest, K, masks, stride, w, [&](const char* q, std::uint64_t* out) {
      std::uint64_t tmp[K];
      block(q, tmp);
      for (std::size_t k = 0; k < K; ++k) out[k] = tmp[k];
    });
    ++w;
  }
  for (; w < words; ++w) {
    for (std::size_t k = 0; k < K; ++k) masks[k * stride + w] = 0;
  }
}

#if defined(TIDEWELL_X86) && defined(__SSE2__)

template <std::size_t K>
void classify_baseline(const char* p, std::size_t length, const unsigned char* bytes, std::uint64_t* masks,
                       std::size_t stride, std::size_t words) {
  __m128i needle[K];
  for (std::size_t k = 0; k < K; ++k) needle[k] = _mm_set1_epi8(static_cast<char>(bytes[k]));
  classify_with<K>(p, length, masks, stride, words, [&](const char* q, std::uint64_t* out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48));
    for (std::size_t k = 0; k < K; ++k) {
      const auto m = [&](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle[k]))));
      };
      out[k] = m(a) | (m(b) << 16) | (m(c) << 32) | (m(d) << 48);
    }
  });
}

template <std::size_t K>
__attribute__((target("avx2"))) void classify_avx2(const char* p, std::size_t length, const unsigned char* bytes,
                                                   std::uint64_t* masks, std::size_t stride, std::size_t words) {
  __m256i needle[K];
  for (std::size_t k = 0; k < K; ++k) needle[k] = _mm256_set1_epi8(static_cast<char>(bytes[k]));
  const std::size_t full = length / 64;
  std::size_t w = 0;
  // The loop is written out here rather than through classify_with, whose
  // lambdas would not take this function's target.
  for (; w < full; ++w) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w + 32));
    for (std::size_t k = 0; k < K; ++k) {
      const auto l = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, needle[k])));
      const auto h = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, needle[k])));
      masks[k * stride + w] = static_cast<std::uint64_t>(l) | (static_cast<std::uint64_t>(h) << 32);
    }
  }
  if (const std::size_t rest = length - 64 * full; rest != 0) {
    alignas(64) char copy[64] = {};
    std::memcpy(copy, p + 64 * w, rest);
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy + 32));
    const std::uint64_t keep = (std::uint64_t{1} << rest) - 1;
    for (std::size_t k = 0; k < K; ++k) {
      const auto l = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, needle[k])));
      const auto h = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, needle[k])));
      masks[k * stride + w] = (static_cast<std::uint64_t>(l) | (static_cast<std::uint64_t>(h) << 32)) & keep;
    }
    ++w;
  }
  for (; w < words; ++w) {
    for (std::size_t k = 0; k < K; ++k) masks[k * stride + w] = 0;
  }
}

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

#else

template <std::size_t K>
void classify_baseline(const char* p, std::size_t length, const unsigned char* bytes, std::uint64_t* masks,
                       std::size_t stride, std::size_t words) {
  classify_with<K>(p, length, masks, stride, words, [&](const char* q, std::uint64_t* out) {
    for (std::size_t k = 0; k < K; ++k) {
      std::uint64_t m = 0;
      for (std::size_t i = 0; i < 64; ++i) {
        if (static_cast<unsigned char>(q[i]) == bytes[k]) m |= std::uint64_t{1} << i;
      }
      out[k] = m;
    }
  });
}

template <std::size_t K>
void classify_avx2(const char* p, std::size_t length, const unsigned char* bytes, std::uint64_t* masks,
                   std::size_t stride, std::size_t words) {
  classify_baseline<K>(p, length, bytes, masks, stride, words);
}

bool detect_avx2() { return false; }

#endif

constexpr ClassifyKernel kBaseline[] = {classify_baseline<1>, classify_baseline<2>, classify_baseline<3>,
                                        classify_baseline<4>};
constexpr ClassifyKernel kAvx2[] = {classify_avx2<1>, classify_avx2<2>, classify_avx2<3>, classify_avx2<4>};

std::atomic<VectorPath>& chosen_path() {
  static std::atomic<VectorPath> path{avx2_supported() ? VectorPath::Avx2 : VectorPath::Baseline};
  return path;
}

}  // namespace

bool avx2_supported() {
  static const bool supported = detect_avx2();
  return supported;
}

VectorPath vector_path() { return chosen_path().load(std::memory_order_relaxed); }

void use_vector_path(VectorPath path) {
  if (path == VectorPath::Avx2 && !avx2_supported()) path = VectorPath::Baseline;
  chosen_path().store(path, std::memory_order_relaxed);
}

ClassifyKernel classify_kernel(VectorPath path, std::size_t count) {
  const std::size_t k = (count < 1 ? 1 : count > 4 ? 4 : count) - 1;
  return path == VectorPath::Avx2 && avx2_supported() ? kAvx2[k] : kBaseline[k];
}

}  // namespace tidewell::scan
