// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <cmath>

// A topology-preserving-transform state-variable filter for one channel of the
// loop tone that computes exactly what the framework's
// juce::dsp::StateVariableTPTFilter<float> does for a channel: the same
// coefficient arithmetic and the same per-sample steps.
//
// It exists for speed: the framework keeps its state in vectors and compiles
// processSample into its module, so every sample of the loop is a call. Here
// the state is plain and the step inlines. Tests hold it to the framework's
// results sample for sample.
class StateVariableFilter
{
public:
    enum class Type
    {
        lowPass,
        bandPass,
        highPass
    };

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void reset() noexcept
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    void setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffHz = newCutoffHz;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }

    float processSample (float x) noexcept
    {
        const auto yHP = h * (x - s1 * (g + R2) - s2);

        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;

        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;

        switch (type)
        {
            case Type::bandPass: return yBP;
            case Type::highPass: return yHP;
            case Type::lowPass: break;
        }
        return yLP;
    }

private:
    void update() noexcept
    {
        // The same mixture of double and float steps as the framework's update().
        g = static_cast<float> (std::tan (3.141592653589793 * cutoffHz / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    double sampleRate = 44100.0;
    Type type = Type::lowPass;
    float cutoffHz = 1000.0f;
    float resonance = 0.70710677f;
};
