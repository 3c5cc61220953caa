// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/EngineChoices.h"

#include <array>
#include <cstddef>

// Beats (quarter notes) per note division, indexed by NoteDivision:
// 1/16T, 1/16, 1/16D, 1/8T, 1/8, 1/8D, 1/4, 1/2, 1/1.
inline constexpr std::array<double, numNoteDivisions> noteDivisionBeatMultipliers {
    1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75, 1.0, 2.0, 4.0
};

namespace DelayTime
{
// Choice parameters arrive as floats; truncate, then clamp into the index range.
inline int choiceIndex (float rawValue, int numChoices) noexcept
{
    if (! (rawValue >= 0.0f)) // also catches NaN
        return 0;
    if (rawValue >= (float) numChoices)
        return numChoices - 1;
    return static_cast<int> (rawValue);
}

// The main delay in milliseconds: tempo-synced by a note division, or free.
inline float delayMs (bool syncOn, double hostBpm, float noteDivisionRaw, float freeDelayTimeMs) noexcept
{
    if (! syncOn)
        return freeDelayTimeMs;

    const auto bpm = hostBpm < 1.0 ? 1.0 : hostBpm;
    const auto beats = noteDivisionBeatMultipliers[(std::size_t) choiceIndex (noteDivisionRaw, (int) noteDivisionBeatMultipliers.size())];
    return static_cast<float> (60000.0 / bpm * beats);
}
} // namespace DelayTime
