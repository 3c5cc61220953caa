// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

// A first-order high-pass at 10 Hz per channel, y = x - x1 + R y1 with
// R = exp (-2 pi 10 / rate): keeps DC that the driven loop can latch into
// away from the speakers, and leaves the audible band alone.
class DcBlocker
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double cornerHz = 10.0;

    // Computes the pole for the sample rate and clears the state.
    void prepare (double sampleRate) noexcept
    {
        pole = (float) std::exp (-juce::MathConstants<double>::twoPi * cornerHz / sampleRate);
        reset();
    }

    void reset() noexcept
    {
        previousInput = {};
        previousOutput = {};
    }

    float processSample (int channel, float x) noexcept
    {
        auto& x1 = previousInput[(size_t) channel];
        auto& y1 = previousOutput[(size_t) channel];
        const auto y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    float getPole() const noexcept { return pole; }

private:
    float pole = 0.0f;
    std::array<float, maxChannels> previousInput {}, previousOutput {};
};
