// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DcBlocker.h"
#include "Engine/SpringReverbEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// What the output stage needs for one block, in the parameters' own units.
struct OutputStageSettings
{
    bool reverbOn = false;
    bool springMode = false;
    float reverbSize = 0.5f;
    float reverbDamp = 0.5f;
    float springCountIndex = 1.0f;
    float springTension = 0.5f;
    float reverbMix = 0.25f;
    float springMix = 0.0f;
    float dryWet = 0.35f;
    float outputGainDb = 0.0f;
    float duckAmount = 0.0f; // 0 while the character section is off
};

// Everything after the delay loop: the reverb stage (Normal or Spring) on a
// copy of the wet signal, the DC blocker, the ducker and the final mix of
// dry and wet with the output gain. It knows nothing of the plug-in frame.
struct OutputStage
{
    juce::dsp::Reverb reverb;
    SpringReverbEngine springReverb;
    juce::AudioBuffer<float> reverbBuffer;
    juce::SmoothedValue<float> smoothedOutputGain { 1.0f };
    juce::SmoothedValue<float> smoothedDryWet { 0.35f };
    juce::SmoothedValue<float> smoothedReverbMix { 0.25f };
    juce::SmoothedValue<float> smoothedSpringMix { 0.0f };
    DcBlocker wetDcBlocker; // on the wet signal after the reverb, before ducking and the mix
    float duckEnvelope = 0.0f;
    float duckAttackCoeff = 0.0f;
    float duckReleaseCoeff = 0.0f;

    // Full ducking leaves the wet signal at this gain (about -26 dB), never silent.
    static constexpr float duckFloor = 0.05f;

    void prepare (double sampleRate, int numChannels, int maximumBlockSize);

    // Block start: reverb parameters and the targets of the mix smoothers.
    void beginBlock (const OutputStageSettings& settings);

    // Mixes the block's wet signal into the buffer, which holds the dry input
    // and receives the output. Channels beyond the wet signal's count get no wet.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& wetBuffer) noexcept;

    // Sizes the reverb copy, keeping its memory when it is large enough.
    void prepareScratch (int numChannels, int numSamples);

private:
    void runReverbStage (int numChannels, int numSamples) noexcept;

    // The ducker and the final mix; fixedChannels is the channel count, or 0 for any.
    template <int fixedChannels>
    void mix (float* const* out, const float* const* wet, const float* const* rev, int numChannels, int numSamples) noexcept;

    bool reverbOn = false;
    bool springMode = false;
    float duckAmount = 0.0f;
};
