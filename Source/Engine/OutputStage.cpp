// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double outputRampSeconds = 0.02;
constexpr double duckAttackSeconds = 0.005;
constexpr double duckReleaseSeconds = 0.2;
} // namespace

void OutputStage::prepare (double sampleRate, int numChannels, int maximumBlockSize)
{
    reverb.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), (juce::uint32) juce::jmax (1, numChannels) });
    reverb.reset();
    springReverb.prepare (sampleRate, numChannels);

    prepareScratch (numChannels, maximumBlockSize);

    for (auto* smoother : { &smoothedOutputGain, &smoothedDryWet, &smoothedReverbMix, &smoothedSpringMix })
        smoother->reset (sampleRate, outputRampSeconds);

    wetDcBlocker.prepare (sampleRate);

    duckEnvelope = 0.0f;
    duckAttackCoeff = (float) std::exp (-1.0 / (duckAttackSeconds * sampleRate));
    duckReleaseCoeff = (float) std::exp (-1.0 / (duckReleaseSeconds * sampleRate));
}

void OutputStage::prepareScratch (int numChannels, int numSamples)
{
    // Keeps the memory when it is large enough, so the audio thread only
    // allocates when a host exceeds the block size it announced.
    reverbBuffer.setSize (numChannels, numSamples, false, false, true);
}

void OutputStage::beginBlock (const OutputStageSettings& settings)
{
    reverbOn = settings.reverbOn;
    springMode = settings.springMode;
    duckAmount = settings.duckAmount;

    // Wet only: the reverb's output replaces its input.
    juce::dsp::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = settings.reverbSize;
    reverbParameters.damping = settings.reverbDamp;
    reverbParameters.wetLevel = 1.0f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverb.setParameters (reverbParameters);

    springReverb.setControls (settings.springCountIndex, settings.springTension);

    smoothedDryWet.setTargetValue (settings.dryWet);
    smoothedReverbMix.setTargetValue (settings.reverbMix);
    smoothedSpringMix.setTargetValue (settings.springMix);
    const auto gainDb = settings.outputGainDb;
    smoothedOutputGain.setTargetValue (gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f);
}

void OutputStage::runReverbStage (int numChannels, int numSamples) noexcept
{
    auto* const* channels = reverbBuffer.getArrayOfWritePointers();

    if (springMode)
    {
        springReverb.process (channels, numChannels, numSamples);
        return;
    }

    // The plain reverb runs on a mono or a stereo pair only.
    if (numChannels == 1 || numChannels == 2)
    {
        juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& wetBuffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // The reverb runs on a copy of the wet signal; with it off, the mix below
    // reads the wet signal itself ((wet - wet) * mix + wet is wet exactly).
    const auto* const* wet = wetBuffer.getArrayOfReadPointers();
    const auto* const* rev = wet;
    if (reverbOn)
    {
        prepareScratch (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            reverbBuffer.copyFrom (c, 0, wetBuffer, c, 0, numSamples);
        runReverbStage (numChannels, numSamples);
        rev = reverbBuffer.getArrayOfReadPointers();
    }

    // Mono and stereo, the usual layouts, get loops with the channel count fixed.
    auto* const* out = buffer.getArrayOfWritePointers();
    if (numChannels == 1)
        mix<1> (out, wet, rev, numChannels, numSamples);
    else if (numChannels == 2)
        mix<2> (out, wet, rev, numChannels, numSamples);
    else
        mix<0> (out, wet, rev, numChannels, numSamples);
}

template <int fixedChannels>
void OutputStage::mix (float* const* out, const float* const* wet, const float* const* rev, int numChannels, int numSamples) noexcept
{
    const auto channels = fixedChannels > 0 ? fixedChannels : numChannels;

    // The loop writes floats through pointers; state it advances lives in
    // locals for the block (kept in registers) and is stored back after it.
    auto& reverbMixSmoother = springMode ? smoothedSpringMix : smoothedReverbMix;
    auto reverbMixRamp = reverbMixSmoother;
    auto dryWetRamp = smoothedDryWet;
    auto gainRamp = smoothedOutputGain;
    auto dcBlocker = wetDcBlocker;
    auto envelope = duckEnvelope;
    const auto attack = duckAttackCoeff, release = duckReleaseCoeff, amount = duckAmount;
    const auto wetChannels = std::min (channels, DcBlocker::maxChannels);

    for (int s = 0; s < numSamples; ++s)
    {
        const auto mixAmount = reverbMixRamp.getNextValue();
        const auto dryWet = dryWetRamp.getNextValue();
        const auto gain = gainRamp.getNextValue();

        // The ducker follows the loudest dry sample of this position. A
        // non-finite input sample is not measured: it would poison the
        // envelope, and with it the wet signal, for good.
        float dryPeak = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const auto level = std::abs (out[c][s]);
            if (level > dryPeak && level <= std::numeric_limits<float>::max())
                dryPeak = level;
        }
        const auto duckCoeff = dryPeak > envelope ? attack : release;
        envelope = dryPeak + (envelope - dryPeak) * duckCoeff;
        const auto duckGain = std::max (1.0f - envelope * amount, duckFloor);

        // Channels beyond the engine's two carry no wet signal to block.
        for (int c = 0; c < channels; ++c)
        {
            const auto dry = out[c][s];
            const auto wetSample = wet[c][s];
            auto withReverb = (rev[c][s] - wetSample) * mixAmount + wetSample;
            if (c < wetChannels)
                withReverb = dcBlocker.processSample (c, withReverb);
            out[c][s] = ((withReverb * duckGain - dry) * dryWet + dry) * gain;
        }
    }

    reverbMixSmoother = reverbMixRamp;
    smoothedDryWet = dryWetRamp;
    smoothedOutputGain = gainRamp;
    wetDcBlocker = dcBlocker;
    duckEnvelope = envelope;
}
