// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/FastTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

// The drive in the loop: a tanh saturator normalised so that full scale stays
// full scale, blended with the clean signal by the drive amount.
struct LoopDrive
{
    float amount = 0.0f;
    float gain = 1.0f;       // 1 + 4 amount^2
    float tanhOfGain = 1.0f; // the normaliser, once per block

    void setAmount (float newAmount) noexcept
    {
        amount = newAmount;
        gain = 1.0f + 4.0f * amount * amount;
        tanhOfGain = std::tanh (gain);
    }

    // Drive 0 passes y unchanged (y + (S - y) * 0): no saturator to compute.
    bool isBypassed() const noexcept { return juce::exactlyEqual (amount, 0.0f); }

    // driven = y + (tanh (y gain) / tanh (gain) - y) amount, for two samples
    // at once (the loop's two channels).
    std::array<float, 2> processPair (std::array<float, 2> y) const noexcept
    {
        if (isBypassed())
            return y;

        const auto saturated = fastTanh ({ y[0] * gain, y[1] * gain });
        return { blend (y[0], saturated[0]), blend (y[1], saturated[1]) };
    }

    // The same over a run.
    void processSamples (const float* y, float* driven, int numSamples) const noexcept
    {
        if (isBypassed())
        {
            std::copy (y, y + numSamples, driven);
            return;
        }

        // In locals: stores through driven could otherwise alias the members,
        // which keeps the compiler from doing these loops four samples at a time.
        const auto scale = gain;
        for (int i = 0; i < numSamples; ++i)
            driven[i] = y[i] * scale;
        fastTanh (driven, driven, numSamples);
        const auto blendWith = *this;
        for (int i = 0; i < numSamples; ++i)
            driven[i] = blendWith.blend (y[i], driven[i]);
    }

private:
    // The normalised saturation blended with the clean signal by the amount.
    float blend (float y, float tanhOfScaled) const noexcept { return y + (tanhOfScaled / tanhOfGain - y) * amount; }
};
