// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/IntegerDelayLine.h"

#include <array>

// A small spring-tank model: up to three springs in parallel, each three
// allpass stages in series feeding a recirculating comb whose delayed signal is
// the spring's output. The springs differ only in length and are averaged, so
// more springs add density and beating without raising the level.
struct SpringReverbEngine
{
    // Behaves as the framework's juce::dsp::DelayLine<float, None>.
    using Line = IntegerDelayLine;

    static constexpr int numSprings = 3;
    static constexpr int numAllpasses = 3;
    static constexpr int maxChannels = 2;

    struct Allpass
    {
        Line line;
        float gain = 0.6f;
    };

    struct Spring
    {
        std::array<Allpass, numAllpasses> allpasses;
        Line comb;
        std::array<float, numAllpasses> allpassTimesMs { 3.7f, 6.3f, 10.0f };
        float combTimeMs = 23.0f;
        float timeScale = 1.0f;
    };

    std::array<Spring, numSprings> springs;
    int activeSprings = 2;
    float tension = 0.5f;
    double sampleRate = 44100.0;

    // Sizes and clears every line. Channels beyond what was prepared are never processed.
    void prepare (double newSampleRate, int numChannels);
    void reset() noexcept;

    // Block start: the springCount choice index and the tension, both clamped here.
    void setControls (float springCountIndex, float newTension) noexcept;

    // Processes up to two channels in place.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    static int allpassCapacity (double rate) noexcept;
    static int combCapacity (double rate) noexcept;

    // The delay of one stage in samples at the present tension, limited to its line.
    float stageDelaySamples (float timeMs, float timeScaleTimesTension, int capacity) const noexcept;

private:
    int preparedChannels = 0;
    int allpassLimit = 0;
    int combLimit = 0;
};
