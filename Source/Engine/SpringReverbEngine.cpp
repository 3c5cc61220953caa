#include "Engine/SpringReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float combRecirculation = 0.93f;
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

    const auto active = activeSprings;
    for (int c = 0; c < channelsToRun; ++c)
    {
        auto* samples = channels[c];
        for (int s = 0; s < numSamples; ++s)
        {
            const auto x = samples[s];
            float sum = 0.0f;

            for (int k = 0; k < active; ++k)
            {
                auto& spring = springs[(size_t) k];
                auto u = x;

                for (auto& stage : spring.allpasses)
                {
                    const auto w = stage.line.popSample (c, -1.0f, true);
                    const auto v = w - stage.gain * u;
                    stage.line.pushSample (c, u + stage.gain * v);
                    u = v;
                }

                const auto q = spring.comb.popSample (c, -1.0f, true);
                spring.comb.pushSample (c, q * combRecirculation + u);
                sum += q;
            }

            samples[s] = sum / (float) active;
        }
    }
}
