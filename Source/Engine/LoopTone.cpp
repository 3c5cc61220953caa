// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/LoopTone.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float toneResonance = 0.5f;

// Above this rate the tone range (up to 8 kHz) stays below half the sample
// rate and the state-variable filter runs at the exact tone frequency.
constexpr double unlimitedToneRate = 16000.0;
constexpr float highestCutoffRatio = 0.45f;
} // namespace

LoopTone::LoopTone()
    : notchCoefficients (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f))
{
}

void LoopTone::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Each filter carries a single channel of the loop, so both are usable
    // whatever channel count the host announced.
    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        toneFilters[c].prepare (newSampleRate);
        toneFilters[c].setType (StateVariableFilter::Type::lowPass);
        toneFilters[c].setCutoffFrequency (toneFilterCutoff (toneHz));
        toneFilters[c].setResonance (toneResonance);
        notchFilters[c].coefficients = notchCoefficients;
        notchFilters[c].reset();
    }

    updateNotchCoefficients();

    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        toneFilters[c].reset();
        notchFilters[c].reset();
    }
}

void LoopTone::setFrequencyAndType (float frequencyHz, FilterType type)
{
    toneHz = frequencyHz;
    for (auto& filter : toneFilters)
        filter.setCutoffFrequency (toneFilterCutoff (toneHz));
    updateNotchCoefficients();

    filterType = type;
    if (filterType != FilterType::notch)
    {
        static constexpr StateVariableFilter::Type types[] {
            StateVariableFilter::Type::lowPass,
            StateVariableFilter::Type::highPass,
            StateVariableFilter::Type::bandPass
        };
        for (auto& filter : toneFilters)
            filter.setType (types[(size_t) filterType]);
    }
}

void LoopTone::updateNotchCoefficients() noexcept
{
    const auto fs = (float) std::max (sampleRate, 1000.0);
    const auto f = toneHz < 20.0f ? 20.0f : std::min (toneHz, (float) (0.45 * sampleRate));
    const auto n = 1.0f / std::tan (juce::MathConstants<float>::pi * f / fs);
    const auto nSquared = n * n;
    const auto c = 1.0f / (1.0f + n + nSquared);

    // Updated in place: both filters share this set, and the audio thread must not allocate.
    auto* coefficients = notchCoefficients->getRawCoefficients();
    coefficients[0] = c * (1.0f + nSquared);       // b0
    coefficients[1] = 2.0f * c * (1.0f - nSquared); // b1
    coefficients[2] = coefficients[0];              // b2
    coefficients[3] = coefficients[1];              // a1
    coefficients[4] = c * (1.0f - n + nSquared);    // a2
}

float LoopTone::toneFilterCutoff (float frequencyHz) const noexcept
{
    // At 16 kHz and below the tone range can reach half the sample rate, where
    // the filter's prewarped gain tan (pi f / fs) diverges and then turns
    // negative (an unstable filter). There it stops at the notch's limit,
    // 0.45 times the sample rate, so both filter kinds top out at the same place.
    if (sampleRate > unlimitedToneRate)
        return frequencyHz;
    return std::min (frequencyHz, (float) (highestCutoffRatio * sampleRate));
}
