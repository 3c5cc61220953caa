#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// A topology-preserving-transform state-variable filter for the loop tone that
// computes exactly what the framework's juce::dsp::StateVariableTPTFilter<float>
// does: the same coefficient arithmetic and the same per-sample steps.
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

    static constexpr int maxChannels = 2;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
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

    float processSample (int channel, float x) noexcept
    {
        auto& ls1 = s1[(std::size_t) channel];
        auto& ls2 = s2[(std::size_t) channel];

        const auto yHP = h * (x - ls1 * (g + R2) - ls2);

        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;

        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;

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
    std::array<float, maxChannels> s1 {}, s2 {};
    double sampleRate = 44100.0;
    Type type = Type::lowPass;
    float cutoffHz = 1000.0f;
    float resonance = 0.70710677f;
};
