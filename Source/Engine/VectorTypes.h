// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <cstdint>

// Short vectors with the compiler's vector extensions (GCC and Clang): the
// arithmetic acts lane by lane with the same IEEE results as on single values,
// and maps to SSE2 (or AVX2 in a wide build, see WideBuild.h) on x86-64 and to
// NEON on ARM.
namespace VectorTypes
{
using Float2 = float __attribute__ ((vector_size (8)));
using Float4 = float __attribute__ ((vector_size (16)));
using Int32x2 = std::int32_t __attribute__ ((vector_size (8)));
using Int32x4 = std::int32_t __attribute__ ((vector_size (16)));
using Double2 = double __attribute__ ((vector_size (16)));
using Double4 = double __attribute__ ((vector_size (32)));
using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));
using Int64x4 = std::int64_t __attribute__ ((vector_size (32)));

// The double and integer vectors with as many lanes as a float vector.
template <typename FloatN>
struct LanesOf;

template <>
struct LanesOf<Float2>
{
    using Double = Double2;
    using Int32 = Int32x2;
    using Int64 = Int64x2;
};

template <>
struct LanesOf<Float4>
{
    using Double = Double4;
    using Int32 = Int32x4;
    using Int64 = Int64x4;
};
} // namespace VectorTypes
