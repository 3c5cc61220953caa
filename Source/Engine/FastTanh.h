// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/VectorTypes.h"

#include <array>
#include <cstdint>
#include <cstring>

// The hyperbolic tangent for the loop's drive, over a run of samples: within
// 2 ulp of std::tanh for every float (the tests hold it to that), computed in
// double precision several samples at a time and rounded once to float. The
// standard one is a call into libm per sample and channel, which dominated
// the loop's cost.
//
// tanh |x| = m / (m + 2) with m = e^(2|x|) - 1. The exponent is reduced to
// 2^k e^r with |r| <= ln 2 / 2, and e^r - 1 comes from its series, so that
// m = (e^r - 1) 2^k + (2^k - 1) keeps full precision near 0 without a branch.
// Past |x| = 9.1 the float result is 1 (or -1); NaN stays NaN.
//
namespace FastTanhDetail
{
using VectorTypes::Float2;
using VectorTypes::Float4;

// Each lane on its own: the result of a sample does not depend on its neighbours.
template <typename FloatN>
inline FloatN tanhOfLanes (FloatN x) noexcept
{
    using Double = typename VectorTypes::LanesOf<FloatN>::Double;
    using Int32 = typename VectorTypes::LanesOf<FloatN>::Int32;
    using Int64 = typename VectorTypes::LanesOf<FloatN>::Int64;

    constexpr double largestBeforeOne = 9.1;
    constexpr double log2OfE = 1.4426950408889634;
    // ln 2 split so that k * ln2High is exact for the k met here (0 to 27).
    constexpr double ln2High = 0x1.62e42fee00000p-1;
    constexpr double ln2Low = 0x1.a39ef35793c76p-33;
    // Adding it rounds to an integer, which then sits in the low mantissa bits.
    constexpr double roundingShift = 0x1.8p52;

    const auto wide = __builtin_convertvector (x, Double);
    const auto magnitude = (Double) ((Int64) wide & 0x7fffffffffffffffLL);
    const auto clamped = magnitude < largestBeforeOne ? magnitude : largestBeforeOne; // also NaN: fixed below
    const auto u = 2.0 * clamped;

    const auto shifted = u * log2OfE + roundingShift;
    const auto k = shifted - roundingShift;
    const auto r = (u - k * ln2High) - k * ln2Low;

    // e^r - 1 to about 1e-11 relative over |r| <= 0.347 (Taylor to r^9),
    // evaluated in a shallow tree rather than nested: where the loop runs a
    // sample at a time this value is on the path from one sample to the next.
    const auto r2 = r * r;
    const auto r4 = r2 * r2;
    const auto terms01 = 1.0 + r * (1.0 / 2);
    const auto terms23 = 1.0 / 6 + r * (1.0 / 24);
    const auto terms45 = 1.0 / 120 + r * (1.0 / 720);
    const auto terms67 = 1.0 / 5040 + r * (1.0 / 40320);
    const auto terms03 = terms01 + r2 * terms23;
    const auto terms47 = terms45 + r2 * terms67;
    const auto terms07 = terms03 + r4 * terms47;
    const auto expm1OfR = r * (terms07 + (r4 * r4) * (1.0 / 362880));

    // 2^k from its exponent bits; k is in the low bits of shifted.
    const auto twoToK = (Double) (((Int64) shifted + 1023) << 52);

    const auto m = expm1OfR * twoToK + (twoToK - 1.0);
    const auto magnitudeOfTanh = __builtin_convertvector (m / (m + 2.0), FloatN);

    const auto signBits = (Int32) x & (std::int32_t) 0x80000000u;
    const auto result = (FloatN) ((Int32) magnitudeOfTanh | signBits);
    return x == x ? result : x;
}
} // namespace FastTanhDetail

// Two at a time, as the loop's two channels come: tanh of each.
inline std::array<float, 2> fastTanh (std::array<float, 2> x) noexcept
{
    const auto y = FastTanhDetail::tanhOfLanes (FastTanhDetail::Float2 { x[0], x[1] });
    return { y[0], y[1] };
}

// Over a run, four at a time (one AVX2 operation in a wide build, two SSE2
// ones otherwise).
inline void fastTanh (const float* input, float* output, int numSamples) noexcept
{
    using FastTanhDetail::Float2;
    using FastTanhDetail::Float4;
    int i = 0;
    for (; i + 3 < numSamples; i += 4)
    {
        Float4 x;
        std::memcpy (&x, input + i, sizeof (x));
        const auto y = FastTanhDetail::tanhOfLanes (x);
        std::memcpy (output + i, &y, sizeof (y));
    }
    for (; i < numSamples; ++i)
        output[i] = FastTanhDetail::tanhOfLanes (Float2 { input[i], 0.0f })[0];
}
