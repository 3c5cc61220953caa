// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/FastSin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// The tape wobble of the main read: a slow sine (wow, 0.65 Hz, 3.5 ms) and a
// fast one (flutter, 7.5 Hz, 0.6 ms), scaled by a smoothed depth 0..1.
struct WowFlutter
{
    // Peak swing of the read position in milliseconds.
    static constexpr double wowDepthMs = 3.5;
    static constexpr double flutterDepthMs = 0.6;

    juce::SmoothedValue<float> smoothedDepth;
    std::array<double, 2> phases { 0.0, 0.0 };     // radians: [0] wow, [1] flutter
    std::array<double, 2> increments { 4.084070449666731 / 44100.0, 47.12388980384689 / 44100.0 };
    double sampleRate = 44100.0;

    // Sets the rate and the phase increments, zeroes the phases; the depth
    // keeps its target, which becomes its current value.
    void prepare (double newSampleRate) noexcept;

    void setDepthTarget (float depth) noexcept { smoothedDepth.setTargetValue (depth); }

    // Whether the modulation can be anything but 0 in this block.
    bool isActive() const noexcept;

    // Advances both phases: they run whenever the loop is not frozen, also at
    // depth 0.
    void advancePhases() noexcept
    {
        for (size_t i = 0; i < phases.size(); ++i)
        {
            phases[i] += increments[i];
            if (phases[i] > juce::MathConstants<double>::twoPi)
                phases[i] -= juce::MathConstants<double>::twoPi;
        }
    }

    // Advances the phases and returns the modulation of this sample in samples.
    float nextModulationSamples() noexcept
    {
        advancePhases();
        const auto depth = smoothedDepth.getNextValue();
        const auto sines = fastSin (phases);
        const auto ms = (sines[0] * wowDepthMs + sines[1] * flutterDepthMs) * depth;
        return (float) (ms * 0.001 * sampleRate);
    }
};
