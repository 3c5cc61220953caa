#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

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
};

// The whole delay-loop state: two delay lines (one per channel), the loop's
// tone filter and drive, the delay-time change styles and the wet meter.
// It knows nothing of the plug-in frame; the processor hands it values.
struct DubDelayEngine
{
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    static constexpr int maxChannels = 2;

    // Nothing that enters a line may exceed this magnitude (+36 dBFS). With
    // feedback above 100 % and nothing saturating the loop the repeats grow
    // until they reach it instead of overflowing; below it the loop is exact.
    static constexpr float lineSampleLimit = 64.0f;

    std::array<DelayLine, maxChannels> delayLines;
    std::array<juce::dsp::StateVariableTPTFilter<float>, maxChannels> toneFilters;
    std::array<juce::dsp::IIR::Filter<float>, maxChannels> notchFilters;
    juce::SmoothedValue<float> smoothedDelaySamples;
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
    float wetMeterEnvelope = 0.0f;
    std::atomic<float> wetMeterLevel { 0.0f };

    void prepare (double newSampleRate, int numOutputChannels);
    void updateNotchCoefficients();

    // Block start: delay-time style and target, feedback, tone and drive.
    void beginBlock (const DubDelayBlockSettings& settings);

    // Runs the loop over one block of numChannels (1 or 2) channels and writes
    // the wet signal. Returns the block's wet peak (largest absolute wet sample).
    float process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept;

    // Block end: wet meter ballistics from the block's peak.
    void updateWetMeter (float wetPeak, int numSamples) noexcept;

    // The main delay in samples for a delay in milliseconds, clamped to the line.
    float delaySamplesFor (float delayMs) const noexcept;

private:
    void setDelayTarget (float targetSamples);
    float clampToLine (float delaySamples) const noexcept;
    float toneFilterSample (int channel, float x) noexcept;
    float driveSample (float y) const noexcept;
    static float sanitiseLineInput (float x) noexcept;

    juce::dsp::IIR::Coefficients<float>::Ptr notchCoefficients { new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f) };
    float driveGain = 1.0f;          // 1 + 4 drive^2
    float driveNormaliser = 1.0f;    // 1 / tanh (driveGain)
};
