// The long byte scans of the text passes and the entry checks, in two
// kernels chosen once per process: AVX2 (32 bytes a step) where the
// processor has it, else the x86-64 baseline (SSE2; plain C elsewhere).
// Both give the same answers; short searches stay inline in scan.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tidewell::scan {

enum class VectorPath : std::uint8_t { Baseline, Avx2 };

// Whether this processor runs the AVX2 kernels.
bool avx2_supported();

// The kernels in use: AVX2 when supported, unless a test or a benchmark
// chose otherwise with use_vector_path (AVX2 on a processor without it
// falls back to Baseline).
VectorPath vector_path();
void use_vector_path(VectorPath path);

// The first position p >= from with (t[p] | fold) == first and
// (t[p + 1] | fold) == second, or npos.
std::size_t find_pair_wide(std::string_view t, std::size_t from, char first, char second, char fold);

// Which of the four bytes occur in `t`: bit k set when bytes[k] does.
// Stops reading once all four were seen.
unsigned bytes_present(std::string_view t, const std::array<char, 4>& bytes);

// The same on a chosen path, for the tests that hold the kernels to each other.
std::size_t find_pair_wide(VectorPath path, std::string_view t, std::size_t from, char first, char second,
                           char fold);
unsigned bytes_present(VectorPath path, std::string_view t, const std::array<char, 4>& bytes);

}  // namespace tidewell::scan
