#pragma once

#include "Engine/DelayGlide.h"
#include "Engine/LagrangeDelayLine.h"
#include "Engine/TapVoice.h"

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
    int delayTimeMode = 0; // 0 Repitch, 1 Fade, 2 Jump
    float glideMs = 30.0f;
    float feedback = 0.5f;
    float toneHz = 2000.0f;
    int filterType = 0; // 0 low pass, 1 high pass, 2 band pass, 3 notch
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

// The whole delay-loop state: two delay lines (one per channel), the loop's
// tone filter and drive, the delay-time change styles, wow and flutter,
// reverse grains, freeze, the extra taps and the meters.
// It knows nothing of the plug-in frame; the processor hands it values.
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

    // Wow and flutter: peak swing of the read position in milliseconds.
    static constexpr double wowDepthMs = 3.5;
    static constexpr double flutterDepthMs = 0.6;

    std::array<DelayLine, maxChannels> delayLines;
    std::array<juce::dsp::StateVariableTPTFilter<float>, maxChannels> toneFilters;
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> notchFilters;
    DelayGlide smoothedDelaySamples;
    juce::SmoothedValue<float> smoothedFeedback;
    int delayTimeMode = 0;
    float fadeFromSamples = 0.0f;
    float fadeToSamples = 0.0f;
    juce::SmoothedValue<float> smoothedFade { 1.0f };
    float glideMs = 30.0f;
    double sampleRate = 44100.0;
    float drive = 0.0f;
    bool pingPong = false;
    int maxDelaySamples = 90405;
    int filterType = 0;
    float toneHz = 2000.0f;
    juce::SmoothedValue<float> smoothedToneMix { 1.0f };
    juce::SmoothedValue<float> smoothedWowDepth;
    std::array<double, 2> lfoPhase { 0.0, 0.0 };
    std::array<double, 2> lfoIncrement { 4.084070449666731 / 44100.0, 47.12388980384689 / 44100.0 };
    std::array<TapVoice, numTaps> tapVoices;
    std::array<float, numTaps> tapMeterEnvelopes {};
    std::array<std::atomic<float>, numTaps> tapMeterLevels {};
    float wetMeterEnvelope = 0.0f;
    std::atomic<float> wetMeterLevel { 0.0f };
    bool reverseOn = false;
    int grainLength = 13230;
    int grainFade = 220;
    std::array<std::array<std::vector<float>, 2>, maxChannels> reverseBuffers;
    std::array<int, maxChannels> reverseWriteIndex {};
    std::array<int, maxChannels> reverseBufferSelect {};
    bool freezeOn = false;

    void prepare (double newSampleRate, int numOutputChannels);
    void updateNotchCoefficients();

    // Block start: delay-time style and target, feedback, tone and drive,
    // the character switches and the tap snapshot.
    void beginBlock (const DubDelayBlockSettings& settings);

    // Runs the loop over one block of numChannels (1 or 2) channels and writes
    // the wet signal. Returns the block's wet peak (largest absolute wet
    // sample); the taps' block peaks are kept for updateTapMeters.
    float process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept;

    // Block end: meter ballistics from the block's peaks.
    void updateWetMeter (float wetPeak, int numSamples) noexcept;
    void updateTapMeters (int numSamples) noexcept;

    // The main delay in samples for a delay in milliseconds, clamped to the line.
    float delaySamplesFor (float delayMs) const noexcept;

    // The cutoff the state-variable filters run at for a tone frequency.
    float toneFilterCutoff (float frequencyHz) const noexcept;

    // A sample on its way into a line: not-a-number and infinities become 0;
    // |x| <= lineKneeLevel passes unchanged; above, the magnitude is
    // knee + (ceiling - knee) * tanh ((|x| - knee) / (ceiling - knee)), which
    // leaves the knee with slope 1 and approaches lineCeiling without passing it.
    static float lineInputSample (float x) noexcept;

    static int grainLengthFor (double rate) noexcept;
    static int grainFadeFor (double rate) noexcept;

private:
    struct MeterBallistics
    {
        float attack, release;
    };

    void setDelayTarget (float targetSamples);
    float clampToLine (float delaySamples) const noexcept;
    static float readableMainDelay (float delaySamples) noexcept;
    float toneFilterSample (int channel, float x) noexcept;
    float driveSample (float y) const noexcept;
    float reverseSample (int channel, float y) noexcept;
    float nextModulationSamples (bool wowActive) noexcept;
    MeterBallistics meterBallistics (int numSamples) const noexcept;
    void processFrozen (float* const* wet, int numChannels, int numSamples, float& wetPeak) noexcept;
    template <int channels>
    float runLoop (const float* const* input, float* const* wet, int numSamples) noexcept;

    juce::dsp::IIR::Coefficients<float>::Ptr notchCoefficients { new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f) };
    float driveGain = 1.0f;          // 1 + 4 drive^2
    float tanhOfDriveGain = 1.0f;    // the normaliser, once per block

    // The enabled taps of this block in number order, so that a disabled tap
    // costs nothing in the per-sample loop, with their reads split once.
    std::array<int, numTaps> activeTaps {};
    std::array<DelayLine::ReadPoint, numTaps> tapReadPoints {};
    std::array<float, numTaps> tapRequestedDelays {}; // before the minimum, for freeze
    std::array<bool, numTaps> tapFollowsMainRead {};
    int numActiveTaps = 0;
    int lastTapReadPoint = -1;
    std::array<float, numTaps> tapBlockPeaks {};
};
