// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/EngineChoices.h"
#include "Engine/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The loop's filter: a state-variable low-, high- or band-pass per channel,
// or a notch per channel that shares one coefficient set.
struct LoopTone
{
    static constexpr int maxChannels = 2;

    using ToneFilters = std::array<StateVariableFilter, maxChannels>;

    ToneFilters toneFilters;
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> notchFilters;
    float toneHz = 2000.0f;
    FilterType filterType = FilterType::lowPass;
    double sampleRate = 44100.0;

    LoopTone();

    // Prepares both filter pairs as low-pass at toneHz, clears their state and
    // computes the notch set.
    void prepare (double newSampleRate);

    // Block start: frequency and type. The notch set is computed once; the
    // state-variable filters keep their type while the notch runs.
    void setFrequencyAndType (float frequencyHz, FilterType type);

    // Only the filter of the current type runs and changes state. The
    // state-variable filters are the caller's for the block (a copy of
    // toneFilters it stores back afterwards), so that a per-sample loop can
    // keep their state in registers.
    float processSample (int channel, float x, ToneFilters& filters) noexcept
    {
        if (filterType == FilterType::notch)
            return notchFilters[(size_t) channel].processSample (x);
        return filters[(size_t) channel].processSample (x);
    }

    // The cutoff the state-variable filters run at for a tone frequency.
    float toneFilterCutoff (float frequencyHz) const noexcept;

private:
    void updateNotchCoefficients() noexcept;

    juce::dsp::IIR::Coefficients<float>::Ptr notchCoefficients;
};
