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

float ReverseGrains::processSample (int channel, float y) noexcept
{
    auto& index = writeIndex[(size_t) channel];
    auto& select = bufferSelect[(size_t) channel];
    const auto i = index;
    const auto length = grainLength;
    const auto fade = grainFade;

    buffers[(size_t) channel][(size_t) select][(size_t) i] = y;

    float window = 1.0f;
    if (i < fade)
        window = (float) i / (float) fade;
    else if (i >= length - fade)
        window = (float) (length - 1 - i) / (float) fade;

    const auto out = buffers[(size_t) channel][(size_t) (1 - select)][(size_t) (length - 1 - i)] * window;

    if (++index == length)
    {
        index = 0;
        select = 1 - select;
    }
    return out;
}
