/*
 * Two byte searches over a text, each with an SSE2 and an AVX2 kernel on x86-64; plain byte loops
 * finish each kernel's tail and are the whole search on other targets. find_pair_wide returns the
 * first position where two adjacent bytes, after an OR with a fold mask, equal a given pair.
 * bytes_present returns a bit set of which of four bytes occur. A process-wide atomic holds the
 * chosen path, which starts at AVX2 when the processor reports it. Every entry point checks
 * support again, so a request for AVX2 on a processor without it runs the baseline.
 */
#include "common/byte_classes.hpp"

#include <atomic>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define TIDEWELL_X86_64 1
#endif

namespace tidewell::scan {
namespace {

// The all-ones value that std::string::npos also has, returned when no pair is found.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The byte loops that finish every kernel (and are the whole of it off x86-64).
std::size_t find_pair_tail(std::string_view t, std::size_t i, char first, char second, char fold) {
  // A pair needs two bytes, so the last start checked is size - 2. With fold 0x20, 'A' (0x41)
  // becomes 'a' (0x61), so callers pass first and second already folded; fold 0 compares exactly.
  for (; i + 1 < t.size(); ++i) {
    if (static_cast<char>(t[i] | fold) == first && static_cast<char>(t[i + 1] | fold) == second) return i;
  }
  return npos;
}

// Starts from the bits the vector loop already set and stops as soon as all four bits (15) are
// set.
unsigned bytes_present_tail(std::string_view t, std::size_t i, const std::array<char, 4>& bytes, unsigned seen) {
  for (; i < t.size() && seen != 15; ++i) {
    for (unsigned k = 0; k < 4; ++k) {
      if (t[i] == bytes[k]) seen |= 1u << k;
    }
  }
  return seen;
}

// Blocks between the checks whether every byte was seen.
constexpr std::size_t kPresenceStride = 1024;

#if defined(TIDEWELL_X86_64)

std::size_t find_pair_baseline(std::string_view t, std::size_t from, char first, char second, char fold) {
  const char* const data = t.data();
  const __m128i f = _mm_set1_epi8(fold);
  const __m128i a = _mm_set1_epi8(first);
  const __m128i b = _mm_set1_epi8(second);
  std::size_t i = from;
  // The second load reads data + i + 1 through data + i + 16, so a block needs 17 bytes in range.
  // For size 40 and from 0, blocks run at 0 and 16; 32 + 17 > 40, so the tail checks starts 32 to
  // 38.
  for (; i + 17 <= t.size(); i += 16) {
    const __m128i here = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), f);
    const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)), f);
    // Bit j of the mask is set when the pair starts at i + j, and the lowest set bit is the first
    // match in the block.
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(next, b))));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return find_pair_tail(t, i, first, second, fold);
}

__attribute__((target("avx2"))) std::size_t find_pair_avx2(std::string_view t, std::size_t from, char first,
                                                           char second, char fold) {
  const char* const data = t.data();
  const __m256i f = _mm256_set1_epi8(fold);
  const __m256i a = _mm256_set1_epi8(first);
  const __m256i b = _mm256_set1_epi8(second);
  std::size_t i = from;
  // Same bound as the SSE2 kernel, widened to 32: the shifted load needs 33 bytes in range.
  for (; i + 33 <= t.size(); i += 32) {
    const __m256i here = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), f);
    const __m256i next = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1)), f);
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, a), _mm256_cmpeq_epi8(next, b))));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return find_pair_tail(t, i, first, second, fold);
}

unsigned bytes_present_baseline(std::string_view t, const std::array<char, 4>& bytes) {
  const char* const data = t.data();
  __m128i needle[4], seen[4];
  for (unsigned k = 0; k < 4; ++k) {
    needle[k] = _mm_set1_epi8(bytes[k]);
    seen[k] = _mm_setzero_si128();
  }
  unsigned found = 0;
  std::size_t i = 0;
  // The seen vectors keep gathering across strides and are never cleared, so a found bit, once
  // set, stays set. All-found is only checked once per stride, so up to 1024 more bytes may be
  // read after the last byte appears.
  while (i + 16 <= t.size() && found != 15) {
    const std::size_t stop = i + kPresenceStride < t.size() ? i + kPresenceStride : t.size();
    // Only whole 16-byte blocks are read here. For size 1030, the first stride ends at 1024; then
    // 1024 + 16 > 1030 ends the outer loop, and the tail reads bytes 1024 to 1029 unless all four
    // were already found.
    for (; i + 16 <= stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      for (unsigned k = 0; k < 4; ++k) seen[k] = _mm_or_si128(seen[k], _mm_cmpeq_epi8(v, needle[k]));
    }
    for (unsigned k = 0; k < 4; ++k) {
      if (_mm_movemask_epi8(seen[k]) != 0) found |= 1u << k;
    }
  }
  return bytes_present_tail(t, i, bytes, found);
}

__attribute__((target("avx2"))) unsigned bytes_present_avx2(std::string_view t, const std::array<char, 4>& bytes) {
  const char* const data = t.data();
  __m256i needle[4], seen[4];
  for (unsigned k = 0; k < 4; ++k) {
    needle[k] = _mm256_set1_epi8(bytes[k]);
    seen[k] = _mm256_setzero_si256();
  }
  unsigned found = 0;
  std::size_t i = 0;
  while (i + 32 <= t.size() && found != 15) {
    const std::size_t stop = i + kPresenceStride < t.size() ? i + kPresenceStride : t.size();
    for (; i + 32 <= stop; i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      for (unsigned k = 0; k < 4; ++k) seen[k] = _mm256_or_si256(seen[k], _mm256_cmpeq_epi8(v, needle[k]));
    }
    for (unsigned k = 0; k < 4; ++k) {
      if (_mm256_movemask_epi8(seen[k]) != 0) found |= 1u << k;
    }
  }
  return bytes_present_tail(t, i, bytes, found);
}

// __builtin_cpu_init fills in the processor data that __builtin_cpu_supports reads.
bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

#else

// Off x86-64 both path names run the same byte loop, so the chosen path changes nothing.
std::size_t find_pair_baseline(std::string_view t, std::size_t from, char first, char second, char fold) {
  return find_pair_tail(t, from, first, second, fold);
}
std::size_t find_pair_avx2(std::string_view t, std::size_t from, char first, char second, char fold) {
  return find_pair_tail(t, from, first, second, fold);
}
unsigned bytes_present_baseline(std::string_view t, const std::array<char, 4>& bytes) {
  return bytes_present_tail(t, 0, bytes, 0);
}
unsigned bytes_present_avx2(std::string_view t, const std::array<char, 4>& bytes) {
  return bytes_present_tail(t, 0, bytes, 0);
}
bool detect_avx2() { return false; }

#endif

// The function-local static is set on first use, and C++ makes that setup thread-safe; its first
// value depends on avx2_supported.
std::atomic<VectorPath>& chosen_path() {
  static std::atomic<VectorPath> path{avx2_supported() ? VectorPath::Avx2 : VectorPath::Baseline};
  return path;
}

// Checks support again, so an Avx2 value that was stored or passed in never runs AVX2 code on a
// processor without it.
bool use_avx2(VectorPath path) { return path == VectorPath::Avx2 && avx2_supported(); }

}  // namespace

// The detection runs once; later calls return the cached answer.
bool avx2_supported() {
  static const bool supported = detect_avx2();
  return supported;
}

// Relaxed order is enough here: only the value itself is read, and no other data is published with
// it.
VectorPath vector_path() { return chosen_path().load(std::memory_order_relaxed); }

void use_vector_path(VectorPath path) {
  chosen_path().store(use_avx2(path) ? VectorPath::Avx2 : VectorPath::Baseline, std::memory_order_relaxed);
}

std::size_t find_pair_wide(VectorPath path, std::string_view t, std::size_t from, char first, char second,
                           char fold) {
  // Returns npos at once when from is at or past the end, which covers an empty text.
  if (from >= t.size()) return npos;
  return use_avx2(path) ? find_pair_avx2(t, from, first, second, fold)
                        : find_pair_baseline(t, from, first, second, fold);
}

std::size_t find_pair_wide(std::string_view t, std::size_t from, char first, char second, char fold) {
  return find_pair_wide(vector_path(), t, from, first, second, fold);
}

// No start offset: the whole text is read, and an empty text gives 0.
unsigned bytes_present(VectorPath path, std::string_view t, const std::array<char, 4>& bytes) {
  return use_avx2(path) ? bytes_present_avx2(t, bytes) : bytes_present_baseline(t, bytes);
}

unsigned bytes_present(std::string_view t, const std::array<char, 4>& bytes) {
  return bytes_present(vector_path(), t, bytes);
}

}  // namespace tidewell::scan
