// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/VectorTypes.h"

#include <array>
#include <cstdint>
#include <initializer_list>

// The sine for the wow and flutter oscillators, two phases at a time: within
// 2 ulp of std::sin for every double from 0 to 8 (the phases run from 0 to
// just past 2 pi; the tests hold it to that). The standard one is two calls
// into libm per sample while wow runs.
//
// The phase is reduced by the nearest multiple k of pi / 2, with pi / 2 in
// three parts of 33 bits so that each product with k is exact, and the
// rounding of each step carried along: the remainder is y0 + y1, exact to far
// below an ulp of y0 even next to a multiple of pi. Then sin or cos of the
// remainder (|y0| <= pi / 4) from their series, by k mod 4.
namespace FastSinDetail
{
using VectorTypes::Double2;
using VectorTypes::Int64x2;

inline Double2 sinOfPair (Double2 x) noexcept
{
    constexpr double twoOverPi = 0.63661977236758134308;
    constexpr double roundingShift = 0x1.8p52;
    // pi / 2 = part1 + part2 + part3 + tail3 (to about 2^-160), the parts 33
    // bits or less.
    constexpr double part1 = 0x1.921fb544p+0;
    constexpr double part2 = 0x1.0b4611a6p-34;
    constexpr double part3 = 0x1.3198a2ep-69;
    constexpr double tail3 = 0x1.b839a252049c1p-104;

    const auto shifted = x * twoOverPi + roundingShift;
    const auto k = shifted - roundingShift;
    const auto quadrant = (Int64x2) shifted & 3;

    // Each step subtracts the next part and keeps, exactly, what the
    // subtraction rounded off (two-sum); the tails then go in together.
    auto r = x - k * part1; // exact: k has at most 3 bits, part1 33
    auto carried = -(k * tail3);
    for (const auto part : { part2, part3 })
    {
        const auto w = k * part; // exact
        const auto sum = r - w;
        const auto wPart = sum - r;
        carried += (r - (sum - wPart)) + (-w - wPart);
        r = sum;
    }
    const auto y0 = r + carried;
    const auto y1 = (r - y0) + carried;

    const auto z = y0 * y0;

    // sin (y0 + y1) = y0 + (y1 + y0 z P (z)), P from the series to y^17.
    const auto sinSeries = -1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000)))))));
    const auto sine = y0 + (y1 + y0 * z * sinSeries);

    // cos (y0 + y1) = 1 - z / 2 + z^2 Q (z) - y0 y1, Q from the series to y^16;
    // 1 - z / 2 is summed with its rounding error kept.
    const auto cosSeries = 1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000))))));
    const auto halfZ = 0.5 * z;
    const auto head = 1.0 - halfZ;
    const auto cosine = head + (((1.0 - head) - halfZ) + (z * z * cosSeries - y0 * y1));

    // By quadrant: sin, cos, -sin, -cos.
    const auto useCosine = (quadrant & 1) != 0;
    const auto value = useCosine ? cosine : sine;
    const auto negate = (quadrant & 2) != 0;
    return negate ? -value : value;
}
} // namespace FastSinDetail

// Two at a time: sin of each.
inline std::array<double, 2> fastSin (std::array<double, 2> x) noexcept
{
    const auto y = FastSinDetail::sinOfPair (FastSinDetail::Double2 { x[0], x[1] });
    return { y[0], y[1] };
}
