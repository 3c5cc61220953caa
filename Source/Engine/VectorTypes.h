#pragma once

#include <cstdint>

// Short vectors with the compiler's vector extensions (GCC and Clang): the
// arithmetic acts lane by lane with the same IEEE results as on single values,
// and maps to SSE2 on x86-64 and to NEON on ARM.
namespace VectorTypes
{
using Float2 = float __attribute__ ((vector_size (8)));
using Float4 = float __attribute__ ((vector_size (16)));
using Int32x2 = std::int32_t __attribute__ ((vector_size (8)));
using Int32x4 = std::int32_t __attribute__ ((vector_size (16)));
using Double2 = double __attribute__ ((vector_size (16)));
using Int64x2 = std::int64_t __attribute__ ((vector_size (16)));
} // namespace VectorTypes
