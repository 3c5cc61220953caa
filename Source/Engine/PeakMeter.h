// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

// A level meter fed with one peak per block: fast attack (5 ms), slow
// release (250 ms), and a published level 0..1 that the editor reads
// without a lock. The wet meter and each tap meter are one of these.
struct PeakMeter
{
    // The per-block attack and release factors, the same for every meter of a block.
    struct Ballistics
    {
        float attack = 0.0f, release = 0.0f;

        static Ballistics forBlock (double sampleRate, int numSamples) noexcept
        {
            return { std::pow ((float) std::exp (-1.0 / (attackSeconds * sampleRate)), (float) numSamples),
                     std::pow ((float) std::exp (-1.0 / (releaseSeconds * sampleRate)), (float) numSamples) };
        }
    };

    static constexpr double attackSeconds = 0.005;
    static constexpr double releaseSeconds = 0.25;

    float envelope = 0.0f;
    std::atomic<float> level { 0.0f };

    void update (float blockPeak, const Ballistics& ballistics) noexcept
    {
        const auto coefficient = envelope < blockPeak ? ballistics.attack : ballistics.release;
        envelope = coefficient * envelope + (1.0f - coefficient) * blockPeak;
        level.store (juce::jlimit (0.0f, 1.0f, envelope), std::memory_order_relaxed);
    }

    void reset() noexcept
    {
        envelope = 0.0f;
        level.store (0.0f, std::memory_order_relaxed);
    }

    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }
};
