#pragma once

#include <array>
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
