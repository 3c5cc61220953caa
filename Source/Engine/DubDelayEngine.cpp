#include "Engine/DubDelayEngine.h"

#include <cmath>

namespace
{
constexpr double delayRampSeconds = 0.03;
constexpr double loopControlRampSeconds = 0.02;
constexpr double fadeRampSeconds = 0.03;
constexpr float toneResonance = 0.5f;

} // namespace

void DubDelayEngine::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    maxDelaySamples = (int) std::ceil (2.05 * newSampleRate);

    // Each line and filter carries a single channel of the loop, so both are
    // usable whatever channel count the host announced.
    juce::ignoreUnused (numOutputChannels);
    const juce::dsp::ProcessSpec lineSpec { newSampleRate, 512, 1 };
    const juce::dsp::ProcessSpec filterSpec { newSampleRate, 512, (juce::uint32) maxChannels };

    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        delayLines[c].setMaximumDelayInSamples (maxDelaySamples);
        delayLines[c].prepare (lineSpec);
        toneFilters[c].prepare (filterSpec);
        toneFilters[c].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        toneFilters[c].setCutoffFrequency (toneHz);
        toneFilters[c].setResonance (toneResonance);
        notchFilters[c].coefficients = notchCoefficients;
        notchFilters[c].reset();
    }

    updateNotchCoefficients();

    smoothedDelaySamples.reset (newSampleRate, delayRampSeconds);
    smoothedFeedback.reset (newSampleRate, loopControlRampSeconds);
    smoothedToneMix.reset (newSampleRate, loopControlRampSeconds);
    smoothedToneMix.setCurrentAndTargetValue (1.0f);
    fadeFromSamples = fadeToSamples = smoothedDelaySamples.getTargetValue();
    smoothedFade.reset (newSampleRate, fadeRampSeconds);
    smoothedFade.setCurrentAndTargetValue (1.0f);

    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        delayLines[c].reset();
        toneFilters[c].reset();
        notchFilters[c].reset();
    }
}

void DubDelayEngine::updateNotchCoefficients()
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

float DubDelayEngine::delaySamplesFor (float delayMs) const noexcept
{
    const auto samples = (float) ((double) delayMs * 0.001 * sampleRate);
    return juce::jlimit (0.0f, (float) (maxDelaySamples - 1), samples);
}

void DubDelayEngine::beginBlock (const DubDelayBlockSettings& settings)
{
    delayTimeMode = juce::jlimit (0, 2, settings.delayTimeMode);
    glideMs = juce::jlimit (1.0f, 2000.0f, settings.glideMs);
    setDelayTarget (delaySamplesFor (settings.delayMs));

    smoothedFeedback.setTargetValue (settings.feedback);

    toneHz = settings.toneHz;
    for (auto& filter : toneFilters)
        filter.setCutoffFrequency (toneHz);
    updateNotchCoefficients();

    drive = settings.drive;
    driveGain = 1.0f + 4.0f * drive * drive;
    driveNormaliser = 1.0f / std::tanh (driveGain);
    pingPong = settings.pingPong;

    filterType = juce::jlimit (0, 3, settings.filterType);
    if (filterType < 3)
    {
        static constexpr juce::dsp::StateVariableTPTFilterType types[] {
            juce::dsp::StateVariableTPTFilterType::lowpass,
            juce::dsp::StateVariableTPTFilterType::highpass,
            juce::dsp::StateVariableTPTFilterType::bandpass
        };
        for (auto& filter : toneFilters)
            filter.setType (types[filterType]);
    }
    else
    {
        updateNotchCoefficients();
    }

    smoothedToneMix.setTargetValue (settings.toneOn ? 1.0f : 0.0f);
}

void DubDelayEngine::setDelayTarget (float targetSamples)
{
    // Repitch takes its ramp from the smoother's seconds-based reset, Fade from
    // floor (rate * glide * 0.001); the two roundings can differ by a sample.
    switch (delayTimeMode)
    {
        case 2: // Jump: the new delay is read from the first sample on.
            smoothedDelaySamples.setCurrentAndTargetValue (targetSamples);
            fadeFromSamples = fadeToSamples = targetSamples;
            smoothedFade.setCurrentAndTargetValue (1.0f);
            break;

        case 1: // Fade: crossfade from the blend heard now to the new delay.
            smoothedDelaySamples.setCurrentAndTargetValue (targetSamples);
            if (std::abs (targetSamples - fadeToSamples) > 0.5f)
            {
                fadeFromSamples += (fadeToSamples - fadeFromSamples) * smoothedFade.getCurrentValue();
                fadeToSamples = targetSamples;
                smoothedFade.reset ((int) std::floor (sampleRate * glideMs * 0.001));
                smoothedFade.setCurrentAndTargetValue (0.0f);
                smoothedFade.setTargetValue (1.0f);
            }
            break;

        default: // Repitch: glide the read position from the previous target.
            if (std::abs (targetSamples - smoothedDelaySamples.getTargetValue()) > 0.5f)
                smoothedDelaySamples.reset (sampleRate, glideMs * 0.001);
            smoothedDelaySamples.setTargetValue (targetSamples);
            fadeFromSamples = fadeToSamples = targetSamples;
            smoothedFade.setCurrentAndTargetValue (1.0f);
            break;
    }
}

float DubDelayEngine::clampToLine (float delaySamples) const noexcept
{
    return juce::jlimit (0.0f, (float) (maxDelaySamples - 1), delaySamples);
}

float DubDelayEngine::toneFilterSample (int channel, float x) noexcept
{
    if (filterType == 3)
        return notchFilters[(size_t) channel].processSample (x);
    return toneFilters[(size_t) channel].processSample (channel, x);
}

float DubDelayEngine::driveSample (float y) const noexcept
{
    const auto saturated = std::tanh (y * driveGain) * driveNormaliser;
    return y + (saturated - y) * drive;
}

float DubDelayEngine::sanitiseLineInput (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return juce::jlimit (-lineSampleLimit, lineSampleLimit, x);
}

float DubDelayEngine::process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
{
    const auto channels = juce::jlimit (1, maxChannels, numChannels);
    float wetPeak = 0.0f;

    for (int s = 0; s < numSamples; ++s)
    {
        // Wow and flutter: no modulation of the read position yet.
        const float modulation = 0.0f;

        const auto fb = smoothedFeedback.getNextValue();
        const auto toneMix = smoothedToneMix.getNextValue();

        float delayed[maxChannels] {};
        if (delayTimeMode == 1)
        {
            const auto fade = smoothedFade.getNextValue();
            for (int c = 0; c < channels; ++c)
            {
                auto& line = delayLines[(size_t) c];
                const auto a = line.popSample (0, clampToLine (fadeFromSamples + modulation), false);
                const auto b = line.popSample (0, clampToLine (fadeToSamples + modulation), true);
                delayed[c] = a + (b - a) * fade;
            }
        }
        else
        {
            const auto delaySamples = clampToLine (smoothedDelaySamples.getNextValue() + modulation);
            for (int c = 0; c < channels; ++c)
                delayed[c] = delayLines[(size_t) c].popSample (0, delaySamples, true);
        }

        float feedbackOut[maxChannels] {};
        float wetSample[maxChannels] {};
        for (int c = 0; c < channels; ++c)
        {
            const auto x = delayed[c];
            const auto filtered = toneFilterSample (c, x);
            const auto y = x + (filtered - x) * toneMix;
            // Reverse grains: not in the loop yet, y passes unchanged.
            const auto driven = driveSample (y);
            const auto toned = y + (driven - y) * toneMix;
            feedbackOut[c] = toned * fb;

            // Extra taps: none sound yet.
            const float tapSum = 0.0f;
            wetSample[c] = x + tapSum;
        }

        const auto crossed = (channels == 2 && pingPong) ? 1 : 0;
        for (int c = 0; c < channels; ++c)
        {
            const auto feedbackSource = c == 0 ? crossed : 1 - crossed;
            delayLines[(size_t) c].pushSample (0, sanitiseLineInput (feedbackOut[feedbackSource] + input[c][s]));
            wet[c][s] = wetSample[c];
            wetPeak = std::max (wetPeak, std::abs (wetSample[c]));
        }
    }

    return wetPeak;
}

void DubDelayEngine::updateWetMeter (float wetPeak, int numSamples) noexcept
{
    const auto attack = std::pow ((float) std::exp (-1.0 / (0.005 * sampleRate)), (float) numSamples);
    const auto release = std::pow ((float) std::exp (-1.0 / (0.25 * sampleRate)), (float) numSamples);
    const auto coefficient = wetMeterEnvelope < wetPeak ? attack : release;
    wetMeterEnvelope = coefficient * wetMeterEnvelope + (1.0f - coefficient) * wetPeak;
    wetMeterLevel.store (juce::jlimit (0.0f, 1.0f, wetMeterEnvelope), std::memory_order_relaxed);
}
