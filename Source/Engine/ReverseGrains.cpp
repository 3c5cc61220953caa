// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/ReverseGrains.h"

#include <algorithm>
#include <cmath>

namespace
{
// Grain and edge-fade lengths in seconds, as single-precision constants: at
// 44.1 kHz the fade is 220 samples, where the exact 0.005 would round to 221.
constexpr float grainSeconds = 0.3f;
constexpr float grainFadeSeconds = 0.005f;
} // namespace

void ReverseGrains::prepare (double sampleRate)
{
    grainLength = grainLengthFor (sampleRate);
    grainFade = grainFadeFor (sampleRate);
    for (auto& channelBuffers : buffers)
        for (auto& grain : channelBuffers)
            grain.assign ((size_t) grainLength, 0.0f);
    writeIndex = {};
    bufferSelect = {};
}

int ReverseGrains::grainLengthFor (double sampleRate) noexcept
{
    return std::max (1, (int) std::lround ((double) grainSeconds * sampleRate));
}

int ReverseGrains::grainFadeFor (double sampleRate) noexcept
{
    const auto fade = std::max (1, (int) std::lround ((double) grainFadeSeconds * sampleRate));
    return std::max (1, std::min (grainLengthFor (sampleRate) / 2, fade));
}

