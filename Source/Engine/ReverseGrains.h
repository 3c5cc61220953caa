// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <vector>

// Reverse: per channel, one grain of 0.3 s is recorded while the previous one
// plays backwards, with linear fades of 5 ms at both ends so that grain edges
// do not click.
struct ReverseGrains
{
    static constexpr int maxChannels = 2;

    int grainLength = 13230;
    int grainFade = 220;
    std::array<std::array<std::vector<float>, 2>, maxChannels> buffers;
    std::array<int, maxChannels> writeIndex {};   // position within the grain being recorded
    std::array<int, maxChannels> bufferSelect {}; // the buffer being recorded, 0 or 1

    // Sizes the grains for the rate and clears them and the positions.
    void prepare (double sampleRate);

    // Records y and returns the reversed, windowed sample of the previous grain.
    float processSample (int channel, float y) noexcept;

    static int grainLengthFor (double sampleRate) noexcept;
    static int grainFadeFor (double sampleRate) noexcept;
};

inline float ReverseGrains::processSample (int channel, float y) noexcept
{
    auto& index = writeIndex[(std::size_t) channel];
    auto& select = bufferSelect[(std::size_t) channel];
    const auto i = index;
    const auto length = grainLength;
    const auto fade = grainFade;

    buffers[(std::size_t) channel][(std::size_t) select][(std::size_t) i] = y;

    float window = 1.0f;
    if (i < fade)
        window = (float) i / (float) fade;
    else if (i >= length - fade)
        window = (float) (length - 1 - i) / (float) fade;

    const auto out = buffers[(std::size_t) channel][(std::size_t) (1 - select)][(std::size_t) (length - 1 - i)] * window;

    if (++index == length)
    {
        index = 0;
        select = 1 - select;
    }
    return out;
}
