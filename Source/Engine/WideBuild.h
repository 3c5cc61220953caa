// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The loop is built twice into one binary: for the compiler's baseline (SSE2
// on x86-64) and, on x86-64, for AVX2, which the engine picks when the
// processor has it. Both builds perform the same IEEE operations in the same
// order: AVX2 only widens the vector operations (and the compiler fuses no
// multiply-add, as FMA is not enabled), so they give identical samples. The
// tests compare the two.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define KORVANE_WIDE_BUILD 1
 #define KORVANE_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
 #define KORVANE_WIDE_BUILD 0
 #define KORVANE_WIDE_TARGET
#endif

// A body shared by both builds must be inlined into each, or the wide build
// would call the baseline's copy.
#define KORVANE_INLINE_INTO_BOTH_BUILDS inline __attribute__ ((always_inline))

namespace WideBuild
{
// Whether this processor and its operating system run AVX2 code. Not for the
// audio thread: the first call reads the processor's features.
inline bool isAvailable() noexcept
{
#if KORVANE_WIDE_BUILD
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}
} // namespace WideBuild
