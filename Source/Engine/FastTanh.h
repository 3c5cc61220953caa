#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// A hyperbolic tangent for the loop's drive, several times cheaper than the
// standard library's float tanh and within 2 ulp of it for every float (a
// test holds it to that). It evaluates 1 - 2 / (e^2|x| + 1) in double
// precision, with e^y from a range reduction to y = k ln 2 + r, |r| <= ln 2 / 2,
// and a degree-12 Taylor polynomial for e^r (error below 1e-15), then rounds
// to float once.
namespace FastTanh
{
// Beyond this the float result is 1 (tanh (9.1) = 1 - 2.5e-8, under half an ulp of 1).
inline constexpr double saturationLevel = 9.1;
// Below this tanh (x) = x (1 - x^2 / 3 + ...) rounds to x itself.
inline constexpr double linearLevel = 0x1p-13;

inline double expOfReduced (double y) noexcept
{
    constexpr double ln2 = 0.6931471805599453;
    constexpr double ln2Hi = 0.6931471803691238; // ln 2 split so that k * ln2Hi is exact
    constexpr double ln2Lo = 1.9082149292705877e-10;
    const auto k = std::nearbyint (y * (1.0 / ln2));
    const auto r = (y - k * ln2Hi) - k * ln2Lo;

    // e^r by Horner, 1/12! .. 1.
    auto p = 2.08767569878681e-09;
    p = p * r + 2.505210838544172e-08;
    p = p * r + 2.755731922398589e-07;
    p = p * r + 2.755731922398589e-06;
    p = p * r + 2.48015873015873e-05;
    p = p * r + 0.0001984126984126984;
    p = p * r + 0.001388888888888889;
    p = p * r + 0.008333333333333333;
    p = p * r + 0.04166666666666666;
    p = p * r + 0.1666666666666667;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    // Times 2^k, built in the exponent field (k is 0..14 here).
    const auto bits = (std::uint64_t) ((std::int64_t) k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

inline float tanh (float x) noexcept
{
    const auto magnitude = std::abs ((double) x);
    if (! (magnitude < saturationLevel)) // also not a number: left to the standard function
        return std::isnan (x) ? x : std::copysign (1.0f, x);
    if (magnitude < linearLevel)
        return x;
    const auto e = expOfReduced (2.0 * magnitude);
    return std::copysign ((float) (1.0 - 2.0 / (e + 1.0)), x);
}
} // namespace FastTanh
