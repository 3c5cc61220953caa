// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DelayGlide.h"
#include "Engine/EngineChoices.h"
#include "Engine/LagrangeDelayLine.h"
#include "Engine/LoopDrive.h"
#include "Engine/LoopTone.h"
#include "Engine/PeakMeter.h"
#include "Engine/ReverseGrains.h"
#include "Engine/TapVoice.h"
#include "Engine/WideBuild.h"
#include "Engine/WowFlutter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// What the delay loop needs to know for one block, in the parameters' own
// units. Choice values are already indices; the engine clamps the rest.
struct DubDelayBlockSettings
{
    float delayMs = 500.0f;
    DelayTimeMode delayTimeMode = DelayTimeMode::repitch;
    float glideMs = 30.0f;
    float feedback = 0.5f;
    float toneHz = 2000.0f;
    FilterType filterType = FilterType::lowPass;
    float drive = 0.2f;
    bool pingPong = false;
    bool toneOn = true;

    // The character section; its switch gates the three effects below.
    bool characterOn = false;
    float wowFlutterAmount = 0.2f;
    bool reverseEnabled = false;
    bool freeze = false;

    std::array<TapValues, numTaps> taps {}; // read from the tap store once per block
};

// The delay loop: two delay lines (one per channel), the delay-time change
// styles, the feedback write with drive, freeze and the extra taps, with the
// loop tone, wow and flutter, reverse grains and the meters as records of
// their own. It knows nothing of the plug-in frame; the processor hands it values.
struct DubDelayEngine
{
    // Behaves as the framework's juce::dsp::DelayLine<float, Lagrange3rd> on one channel.
    using DelayLine = LagrangeDelayLine;

    static constexpr int maxChannels = 2;

    // What enters a line is exact up to lineKneeLevel (+6 dBFS) and bent
    // smoothly above it so that it never exceeds lineCeiling (+12 dBFS): with
    // feedback above 100 % and little drive the repeats settle there instead
    // of running away (see lineInputSample).
    static constexpr float lineKneeLevel = 2.0f;
    static constexpr float lineCeiling = 4.0f;

    // The shortest delays whose four interpolation points are all samples
    // already written. Within a sample every read comes before the write, so
    // the slot the write is about to fill still holds the line's oldest sample
    // (2.05 s old). The main read reaches it below 2 samples; the taps read
    // after the main read has moved the read position on, one slot further,
    // and reach it below 3. Shorter delays read at these minimums instead, so
    // an echo at 0 ms sounds 2 samples after its input. The delay a line
    // remembers for freeze stays the one requested: at 0 the frozen loop
    // spans the whole line rather than buzzing over two samples.
    static constexpr float minMainReadDelaySamples = 2.0f;
    static constexpr float minTapReadDelaySamples = 3.0f;

    std::array<DelayLine, maxChannels> delayLines;
    LoopTone loopTone;
    DelayGlide smoothedDelaySamples;
    juce::SmoothedValue<float> smoothedFeedback;
    DelayTimeMode delayTimeMode = DelayTimeMode::repitch;
    float fadeFromSamples = 0.0f;
    float fadeToSamples = 0.0f;
    juce::SmoothedValue<float> smoothedFade { 1.0f };
    float glideMs = 30.0f;
    double sampleRate = 44100.0;
    LoopDrive loopDrive;
    bool pingPong = false;
    int maxDelaySamples = 90405;
    juce::SmoothedValue<float> smoothedToneMix { 1.0f };
    WowFlutter wowFlutter;
    std::array<TapVoice, numTaps> tapVoices;
    std::array<PeakMeter, numTaps> tapMeters; // zeroed by prepare
    PeakMeter wetMeter;                       // kept across prepare
    bool reverseOn = false;
    ReverseGrains reverseGrains;
    bool freezeOn = false;
    // Whether the loop runs its AVX2 build (set by prepare when the processor
    // has it; the baseline build gives the same samples).
    bool useWideBuild = false;

    void prepare (double newSampleRate, int numOutputChannels);

    // Block start: delay-time style and target, feedback, tone and drive,
    // the character switches and the tap snapshot.
    void beginBlock (const DubDelayBlockSettings& settings);

    // Runs the loop over one block of numChannels (1 or 2) channels and writes
    // the wet signal. Returns the block's wet peak (largest absolute wet
    // sample); the taps' block peaks are kept for updateMeters.
    float process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept;

    // Block end: the wet meter and the tap meters from the block's peaks.
    void updateMeters (float wetPeak, int numSamples) noexcept;

    // The main delay in samples for a delay in milliseconds, clamped to the line.
    float delaySamplesFor (float delayMs) const noexcept;

    // A sample on its way into a line: not-a-number and infinities become 0;
    // |x| <= lineKneeLevel passes unchanged; above, the magnitude is
    // knee + (ceiling - knee) * tanh ((|x| - knee) / (ceiling - knee)), which
    // leaves the knee with slope 1 and approaches lineCeiling without passing it.
    static float lineInputSample (float x) noexcept;

private:
    void setDelayTarget (float targetSamples);
    void processFrozen (float* const* wet, int numChannels, int numSamples, float& wetPeak) noexcept;
    template <int channels>
    float runLoop (const float* const* input, float* const* wet, int numSamples) noexcept;
    template <int channels>
    KORVANE_WIDE_TARGET float runLoopWide (const float* const* input, float* const* wet, int numSamples) noexcept;
    // The loop of both builds: copy the state it advances in, plan the block,
    // run it in chunks, store the state back. Its steps are LoopSteps.
    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS float loopBody (const float* const* input, float* const* wet, int numSamples) noexcept;
    struct LoopSteps;

    // The enabled taps of this block in number order, so that a disabled tap
    // costs nothing in the per-sample loop, with their reads split once.
    std::array<int, numTaps> activeTaps {};
    std::array<DelayLine::ReadPoint, numTaps> tapReadPoints {};
    std::array<float, numTaps> tapRequestedDelays {}; // before the minimum, for freeze
    std::array<bool, numTaps> tapFollowsMainRead {};
    int numActiveTaps = 0;
    int lastTapReadPoint = -1;
    std::array<float, numTaps> tapBlockPeaks {};

    // The loop runs a block in chunks of at most this many samples, with each
    // chunk's controls and intermediate signals in arrays.
    static constexpr int loopChunkSamples = 128;

    // A run's read points while the main read moves per sample. Kept here
    // rather than built on the stack for every block.
    struct RunReadPoints
    {
        std::array<DelayLine::ReadPoint, loopChunkSamples> main, from, follow;
    };
    RunReadPoints runReadPoints;
};
