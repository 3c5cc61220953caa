// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/SpringReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float combRecirculation = 0.93f;

// The block is run in stretches of at most this many samples, kept on the stack.
constexpr int maxStretchSamples = 128;
constexpr std::array<float, SpringReverbEngine::numSprings> springTimeScales { 1.0f, 1.21f, 1.47f };
} // namespace

int SpringReverbEngine::allpassCapacity (double rate) noexcept
{
    return (int) std::ceil (30.0 * rate * 0.001) + 4;
}

int SpringReverbEngine::combCapacity (double rate) noexcept
{
    return (int) std::ceil (90.0 * rate * 0.001) + 4;
}

void SpringReverbEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    preparedChannels = std::clamp (numChannels, 1, maxChannels);
    allpassLimit = allpassCapacity (newSampleRate);
    combLimit = combCapacity (newSampleRate);

    for (size_t k = 0; k < springs.size(); ++k)
    {
        auto& spring = springs[k];
        spring.timeScale = springTimeScales[k];

        for (auto& stage : spring.allpasses)
        {
            stage.line.setMaximumDelayInSamples (allpassLimit);
            stage.line.prepare (preparedChannels);
        }

        spring.comb.setMaximumDelayInSamples (combLimit);
        spring.comb.prepare (preparedChannels);
    }

    reset();
}

void SpringReverbEngine::reset() noexcept
{
    for (auto& spring : springs)
    {
        for (auto& stage : spring.allpasses)
            stage.line.reset();
        spring.comb.reset();
    }
}

void SpringReverbEngine::setControls (float springCountIndex, float newTension) noexcept
{
    // Truncate, then clamp to the three choices; NaN counts as the first.
    const auto index = springCountIndex >= 0.0f ? (int) std::min (springCountIndex, 2.0f) : 0;
    activeSprings = index + 1;
    tension = std::isnan (newTension) ? 0.0f : std::clamp (newTension, 0.0f, 1.0f);
}

float SpringReverbEngine::stageDelaySamples (float timeMs, float timeScaleTimesTension, int capacity) const noexcept
{
    const auto samples = (float) (timeMs * timeScaleTimesTension * 0.001 * sampleRate);
    return std::clamp (samples, 0.0f, (float) capacity);
}

void SpringReverbEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto channelsToRun = std::min ({ numChannels, maxChannels, preparedChannels });
    if (channelsToRun <= 0 || numSamples <= 0)
        return;

    // Tension changes only at block start, so every stage delay is fixed for
    // the block: apply each once here and let the per-sample reads reuse it
    // (a read with a negative delay reads at the line's current delay).
    const auto lengthFactor = 1.4f - 0.7f * tension;
    for (int k = 0; k < activeSprings; ++k)
    {
        auto& spring = springs[(size_t) k];
        const auto scale = spring.timeScale * lengthFactor;
        for (size_t j = 0; j < spring.allpasses.size(); ++j)
            spring.allpasses[j].line.setDelay (stageDelaySamples (spring.allpassTimesMs[j], scale, allpassLimit));
        spring.comb.setDelay (stageDelaySamples (spring.combTimeMs, scale, combLimit));
    }

    // Every stage is a line read before it is written, so a stretch no
    // longer than the shortest stage delay can go stage by stage: each
    // stage's reads reach only what it held before the stretch.
    const auto active = activeSprings;
    int longestStretch = maxStretchSamples;
    for (int k = 0; k < active; ++k)
    {
        const auto& spring = springs[(size_t) k];
        for (const auto& stage : spring.allpasses)
            longestStretch = std::min (longestStretch, stage.line.longestRun());
        longestStretch = std::min (longestStretch, spring.comb.longestRun());
    }

    for (int c = 0; c < channelsToRun; ++c)
    {
        auto* samples = channels[c];
        for (int start = 0; start < numSamples; start += longestStretch)
        {
            const auto n = std::min (longestStretch, numSamples - start);
            float sum[maxStretchSamples];
            std::fill_n (sum, n, 0.0f);

            for (int k = 0; k < active; ++k)
            {
                auto& spring = springs[(size_t) k];
                float u[maxStretchSamples], delayed[maxStretchSamples], written[maxStretchSamples];
                std::copy_n (samples + start, n, u);

                for (auto& stage : spring.allpasses)
                {
                    const auto gain = stage.gain;
                    stage.line.popRun (c, delayed, n);
                    for (int i = 0; i < n; ++i)
                    {
                        const auto v = delayed[i] - gain * u[i];
                        written[i] = u[i] + gain * v;
                        u[i] = v;
                    }
                    stage.line.pushRun (c, written, n);
                }

                spring.comb.popRun (c, delayed, n);
                for (int i = 0; i < n; ++i)
                {
                    written[i] = delayed[i] * combRecirculation + u[i];
                    sum[i] += delayed[i];
                }
                spring.comb.pushRun (c, written, n);
            }

            for (int i = 0; i < n; ++i)
                samples[start + i] = sum[i] / (float) active;
        }
    }
}
