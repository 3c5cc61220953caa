#include "Engine/DubDelayEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double delayRampSeconds = 0.03;
constexpr double loopControlRampSeconds = 0.02;
constexpr double fadeRampSeconds = 0.03;
constexpr float toneResonance = 0.5f;

// 2 pi times the wow (0.65 Hz) and flutter (7.5 Hz) rates.
constexpr double wowRadiansPerSecond = 4.084070449666731;
constexpr double flutterRadiansPerSecond = 47.12388980384689;

// Grain and edge-fade lengths in seconds, as single-precision constants: at
// 44.1 kHz the fade is 220 samples, where the exact 0.005 would round to 221.
constexpr float grainSeconds = 0.3f;
constexpr float grainFadeSeconds = 0.005f;

// Above this rate the tone range (up to 8 kHz) stays below half the sample
// rate and the state-variable filter runs at the exact tone frequency.
constexpr double unlimitedToneRate = 16000.0;
constexpr float highestCutoffRatio = 0.45f;
} // namespace

void DubDelayEngine::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    maxDelaySamples = (int) std::ceil (2.05 * newSampleRate);

    // Each line and filter carries a single channel of the loop, so both are
    // usable whatever channel count the host announced.
    juce::ignoreUnused (numOutputChannels);
    const juce::dsp::ProcessSpec filterSpec { newSampleRate, 512, (juce::uint32) maxChannels };

    for (size_t c = 0; c < (size_t) maxChannels; ++c)
    {
        delayLines[c].setMaximumDelayInSamples (maxDelaySamples);
        toneFilters[c].prepare (filterSpec);
        toneFilters[c].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        toneFilters[c].setCutoffFrequency (toneFilterCutoff (toneHz));
        toneFilters[c].setResonance (toneResonance);
        notchFilters[c].coefficients = notchCoefficients;
        notchFilters[c].reset();
    }

    updateNotchCoefficients();

    lfoIncrement = { wowRadiansPerSecond / newSampleRate, flutterRadiansPerSecond / newSampleRate };
    grainLength = grainLengthFor (newSampleRate);
    grainFade = grainFadeFor (newSampleRate);
    for (auto& channelBuffers : reverseBuffers)
        for (auto& grain : channelBuffers)
            grain.assign ((size_t) grainLength, 0.0f);

    smoothedDelaySamples.reset (newSampleRate, delayRampSeconds);
    smoothedFeedback.reset (newSampleRate, loopControlRampSeconds);
    smoothedToneMix.reset (newSampleRate, loopControlRampSeconds);
    smoothedWowDepth.reset (newSampleRate, loopControlRampSeconds);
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

    reverseWriteIndex = {};
    reverseBufferSelect = {};
    lfoPhase = { 0.0, 0.0 };
    tapMeterEnvelopes = {};
    tapBlockPeaks = {};
    for (auto& level : tapMeterLevels)
        level.store (0.0f, std::memory_order_relaxed);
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

float DubDelayEngine::toneFilterCutoff (float frequencyHz) const noexcept
{
    // At 16 kHz and below the tone range can reach half the sample rate, where
    // the filter's prewarped gain tan (pi f / fs) diverges and then turns
    // negative (an unstable filter). There it stops at the notch's limit,
    // 0.45 times the sample rate, so both filter kinds top out at the same place.
    if (sampleRate > unlimitedToneRate)
        return frequencyHz;
    return std::min (frequencyHz, (float) (highestCutoffRatio * sampleRate));
}

int DubDelayEngine::grainLengthFor (double rate) noexcept
{
    return std::max (1, (int) std::lround ((double) grainSeconds * rate));
}

int DubDelayEngine::grainFadeFor (double rate) noexcept
{
    const auto fade = std::max (1, (int) std::lround ((double) grainFadeSeconds * rate));
    return std::max (1, std::min (grainLengthFor (rate) / 2, fade));
}

void DubDelayEngine::beginBlock (const DubDelayBlockSettings& settings)
{
    delayTimeMode = juce::jlimit (0, 2, settings.delayTimeMode);
    glideMs = juce::jlimit (1.0f, 2000.0f, settings.glideMs);
    setDelayTarget (delaySamplesFor (settings.delayMs));

    smoothedFeedback.setTargetValue (settings.feedback);

    toneHz = settings.toneHz;
    for (auto& filter : toneFilters)
        filter.setCutoffFrequency (toneFilterCutoff (toneHz));
    updateNotchCoefficients();

    drive = settings.drive;
    driveGain = 1.0f + 4.0f * drive * drive;
    tanhOfDriveGain = std::tanh (driveGain);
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

    // The section switch: only the wow depth is smoothed; reverse and freeze
    // switch at the block boundary.
    smoothedWowDepth.setTargetValue (settings.characterOn ? juce::jlimit (0.0f, 1.0f, settings.wowFlutterAmount) : 0.0f);
    reverseOn = settings.characterOn && settings.reverseEnabled;
    freezeOn = settings.characterOn && settings.freeze;

    // The taps' delays hold for the block, so each read is split once here.
    // A delay that is not a number reads where the read before it did, as a
    // read with a negative delay does: at the previous tap, or at the main read.
    numActiveTaps = 0;
    const DelayLine::ReadPoint* previousTap = nullptr;
    for (int i = 0; i < numTaps; ++i)
    {
        auto& voice = tapVoices[(size_t) i];
        voice.snapshot (settings.taps[(size_t) i], sampleRate, maxDelaySamples);
        if (! voice.enabled)
            continue;

        const auto k = (size_t) numActiveTaps++;
        activeTaps[k] = i;
        tapFollowsMainRead[k] = false;
        if (voice.delaySamples >= 0.0f)
        {
            tapReadPoints[k] = delayLines[0].readPointFor (std::max (voice.delaySamples, minTapReadDelaySamples));
            tapRequestedDelays[k] = voice.delaySamples;
        }
        else if (previousTap != nullptr)
        {
            tapReadPoints[k] = *previousTap;
            tapRequestedDelays[k] = tapRequestedDelays[(size_t) (previousTap - tapReadPoints.data())];
        }
        else
        {
            tapFollowsMainRead[k] = true;
        }

        if (! tapFollowsMainRead[k])
            previousTap = &tapReadPoints[k];
    }
    lastTapReadPoint = previousTap == nullptr ? -1 : (int) (previousTap - tapReadPoints.data());
}

void DubDelayEngine::setDelayTarget (float targetSamples)
{
    // Repitch takes its ramp length from seconds (floor (glide * 0.001 * rate)), Fade from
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

        default: // Repitch: glide the read position from where it is now.
            if (std::abs (targetSamples - smoothedDelaySamples.getTargetValue()) > 0.5f)
                smoothedDelaySamples.setRampLength (sampleRate, glideMs * 0.001);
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

float DubDelayEngine::readableMainDelay (float delaySamples) noexcept
{
    return std::max (delaySamples, minMainReadDelaySamples);
}

float DubDelayEngine::toneFilterSample (int channel, float x) noexcept
{
    if (filterType == 3)
        return notchFilters[(size_t) channel].processSample (x);
    return toneFilters[(size_t) channel].processSample (channel, x);
}

float DubDelayEngine::driveSample (float y) const noexcept
{
    // Drive 0 passes y unchanged (y + (S - y) * 0): no saturator to compute.
    if (juce::exactlyEqual (drive, 0.0f))
        return y;
    const auto saturated = std::tanh (y * driveGain) / tanhOfDriveGain;
    return y + (saturated - y) * drive;
}

float DubDelayEngine::lineInputSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    const auto magnitude = std::abs (x);
    if (magnitude <= lineKneeLevel)
        return x;
    constexpr auto range = lineCeiling - lineKneeLevel;
    return std::copysign (lineKneeLevel + range * std::tanh ((magnitude - lineKneeLevel) / range), x);
}

float DubDelayEngine::reverseSample (int channel, float y) noexcept
{
    // One grain is recorded while the previous one plays backwards, with
    // linear fades at both ends so that the grain edges do not click.
    auto& index = reverseWriteIndex[(size_t) channel];
    auto& select = reverseBufferSelect[(size_t) channel];
    const auto i = index;
    const auto length = grainLength;
    const auto fade = grainFade;

    reverseBuffers[(size_t) channel][(size_t) select][(size_t) i] = y;

    float window = 1.0f;
    if (i < fade)
        window = (float) i / (float) fade;
    else if (i >= length - fade)
        window = (float) (length - 1 - i) / (float) fade;

    const auto out = reverseBuffers[(size_t) channel][(size_t) (1 - select)][(size_t) (length - 1 - i)] * window;

    if (++index == length)
    {
        index = 0;
        select = 1 - select;
    }
    return out;
}

float DubDelayEngine::nextModulationSamples (bool wowActive) noexcept
{
    // The oscillators run on every unfrozen sample, also at depth 0.
    for (size_t i = 0; i < lfoPhase.size(); ++i)
    {
        lfoPhase[i] += lfoIncrement[i];
        if (lfoPhase[i] > juce::MathConstants<double>::twoPi)
            lfoPhase[i] -= juce::MathConstants<double>::twoPi;
    }

    // At a settled depth of 0 the modulation is 0 whatever the sines say.
    if (! wowActive)
        return 0.0f;

    const auto depth = smoothedWowDepth.getNextValue();
    const auto ms = (std::sin (lfoPhase[0]) * wowDepthMs + std::sin (lfoPhase[1]) * flutterDepthMs) * depth;
    return (float) (ms * 0.001 * sampleRate);
}

void DubDelayEngine::processFrozen (float* const* wet, int numChannels, int numSamples, float& wetPeak) noexcept
{
    // Each line replays itself at its current delay: the delay of the last
    // read made on it, which is the highest-numbered enabled tap when any is
    // on. Nothing else of the loop runs and no input enters.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = delayLines[(size_t) c];
        auto* out = wet[c];
        for (int s = 0; s < numSamples; ++s)
        {
            const auto v = line.popSample (-1.0f, true);
            line.pushSample (v);
            out[s] = v;
            wetPeak = std::max (wetPeak, std::abs (v));
        }
    }
}

float DubDelayEngine::process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
{
    const auto channels = juce::jlimit (1, maxChannels, numChannels);
    float wetPeak = 0.0f;
    tapBlockPeaks = {};

    if (numSamples <= 0)
        return wetPeak;

    if (freezeOn)
        processFrozen (wet, channels, numSamples, wetPeak);
    else if (channels == 2)
        wetPeak = runLoop<2> (input, wet, numSamples);
    else
        wetPeak = runLoop<1> (input, wet, numSamples);

    return wetPeak;
}

template <int channels>
float DubDelayEngine::runLoop (const float* const* input, float* const* wet, int numSamples) noexcept
{
    float wetPeak = 0.0f;

    // Per-block constants of the per-sample loop.
    const auto wowActive = smoothedWowDepth.isSmoothing() || ! juce::exactlyEqual (smoothedWowDepth.getTargetValue(), 0.0f);
    const auto fadeMode = delayTimeMode == 1;
    const auto crossed = (channels == 2 && pingPong) ? 1 : 0;

    // Without wow the main read positions only move while a glide runs; when
    // they hold for the block, each is split into its read point once.
    const auto fixedReads = ! wowActive && (fadeMode || ! smoothedDelaySamples.isSmoothing());
    DelayLine::ReadPoint fromPoint, mainPoint;
    // The main delay as requested (before the read minimum) of the last sample.
    float requestedMainDelay = clampToLine (fadeMode ? fadeToSamples : smoothedDelaySamples.getCurrentValue());
    if (fixedReads)
    {
        requestedMainDelay = clampToLine (fadeMode ? fadeToSamples : smoothedDelaySamples.getTargetValue());
        fromPoint = delayLines[0].readPointFor (readableMainDelay (clampToLine (fadeFromSamples)));
        mainPoint = delayLines[0].readPointFor (readableMainDelay (requestedMainDelay));
    }

    // Pan gains per channel of each active tap (a mono buffer ignores pan) and
    // where each tap reads on each line.
    float tapGains[maxChannels][numTaps];
    float tapLevels[numTaps];
    const DelayLine::ReadPoint* tapPoints[maxChannels][numTaps];
    // A tap that reads where the main read did, raised to the taps' minimum.
    DelayLine::ReadPoint followPoints[maxChannels];
    const auto minTapPoint = delayLines[0].readPointFor (minTapReadDelaySamples);
    bool anyTapFollows = false;
    const auto tapCount = numActiveTaps;
    for (int k = 0; k < tapCount; ++k)
    {
        const auto& voice = tapVoices[(size_t) activeTaps[(size_t) k]];
        tapLevels[k] = voice.level;
        tapGains[0][k] = channels == 1 ? 1.0f : voice.gainLeft;
        tapGains[1][k] = voice.gainRight;
        for (int c = 0; c < maxChannels; ++c)
            tapPoints[c][k] = tapFollowsMainRead[(size_t) k] ? &followPoints[c] : &tapReadPoints[(size_t) k];
        anyTapFollows = anyTapFollows || tapFollowsMainRead[(size_t) k];
    }
    float tapPeaks[numTaps] {};

    for (int s = 0; s < numSamples; ++s)
    {
        const auto modulation = nextModulationSamples (wowActive);
        const auto fb = smoothedFeedback.getNextValue();
        const auto toneMix = smoothedToneMix.getNextValue();

        float delayed[(size_t) channels];
        if (fadeMode)
        {
            // Both positions are read at the same read position; the second read advances it.
            const auto fade = smoothedFade.getNextValue();
            if (fixedReads)
            {
                for (int c = 0; c < channels; ++c)
                {
                    auto& line = delayLines[(size_t) c];
                    const auto a = line.popSample (fromPoint, false);
                    const auto b = line.popSample (mainPoint, true);
                    delayed[c] = a + (b - a) * fade;
                }
            }
            else
            {
                const auto from = readableMainDelay (clampToLine (fadeFromSamples + modulation));
                requestedMainDelay = clampToLine (fadeToSamples + modulation);
                const auto to = readableMainDelay (requestedMainDelay);
                for (int c = 0; c < channels; ++c)
                {
                    auto& line = delayLines[(size_t) c];
                    const auto a = line.popSample (from, false);
                    const auto b = line.popSample (to, true);
                    delayed[c] = a + (b - a) * fade;
                }
            }
        }
        else if (fixedReads)
        {
            for (int c = 0; c < channels; ++c)
                delayed[c] = delayLines[(size_t) c].popSample (mainPoint, true);
        }
        else
        {
            requestedMainDelay = clampToLine (smoothedDelaySamples.getNextValue() + modulation);
            const auto delaySamples = readableMainDelay (requestedMainDelay);
            for (int c = 0; c < channels; ++c)
                delayed[c] = delayLines[(size_t) c].popSample (delaySamples, true);
        }

        if (anyTapFollows)
            for (int c = 0; c < channels; ++c)
            {
                const auto& current = delayLines[(size_t) c].getCurrentReadPoint();
                followPoints[c] = current.delay < minTapReadDelaySamples ? minTapPoint : current;
            }

        float feedbackOut[(size_t) channels];
        float wetSample[(size_t) channels];
        for (int c = 0; c < channels; ++c)
        {
            // The taps read the line after the main read has advanced it, so
            // they do not move its read position.
            const auto& line = delayLines[(size_t) c];
            float tapSum = 0.0f;
            for (int k = 0; k < tapCount; ++k)
            {
                const auto v = line.read (*tapPoints[c][k]);
                tapSum += v * tapLevels[k] * tapGains[c][k];
                tapPeaks[k] = std::max (tapPeaks[k], std::abs (v) * tapLevels[k]);
            }

            const auto x = delayed[c];
            const auto filtered = toneFilterSample (c, x);
            auto y = x + (filtered - x) * toneMix;
            if (reverseOn)
                y = reverseSample (c, y);
            const auto driven = driveSample (y);
            const auto toned = y + (driven - y) * toneMix;
            feedbackOut[c] = toned * fb;

            // With reverse on, the reversed grain alone is heard: the taps are
            // read and metered but silent.
            wetSample[c] = reverseOn ? y : x + tapSum;
        }

        for (int c = 0; c < channels; ++c)
        {
            const auto feedbackSource = c == 0 ? crossed : 1 - crossed;
            delayLines[(size_t) c].pushSample (lineInputSample (feedbackOut[feedbackSource] + input[c][s]));
            wet[c][s] = wetSample[c];
            wetPeak = std::max (wetPeak, std::abs (wetSample[c]));
        }
    }

    for (int k = 0; k < tapCount; ++k)
        tapBlockPeaks[(size_t) activeTaps[(size_t) k]] = tapPeaks[k];

    // Every sample's reads end with the taps, which leaves each line's current
    // delay at the highest-numbered enabled tap, else at the main read (freeze
    // loops at it), as requested rather than raised to the read minimum.
    const auto rememberedDelay = lastTapReadPoint >= 0 ? tapRequestedDelays[(size_t) lastTapReadPoint] : requestedMainDelay;
    for (int c = 0; c < channels; ++c)
        delayLines[(size_t) c].setDelay (rememberedDelay);

    return wetPeak;
}

DubDelayEngine::MeterBallistics DubDelayEngine::meterBallistics (int numSamples) const noexcept
{
    return { std::pow ((float) std::exp (-1.0 / (0.005 * sampleRate)), (float) numSamples),
             std::pow ((float) std::exp (-1.0 / (0.25 * sampleRate)), (float) numSamples) };
}

void DubDelayEngine::updateWetMeter (float wetPeak, int numSamples) noexcept
{
    const auto ballistics = meterBallistics (numSamples);
    const auto coefficient = wetMeterEnvelope < wetPeak ? ballistics.attack : ballistics.release;
    wetMeterEnvelope = coefficient * wetMeterEnvelope + (1.0f - coefficient) * wetPeak;
    wetMeterLevel.store (juce::jlimit (0.0f, 1.0f, wetMeterEnvelope), std::memory_order_relaxed);
}

void DubDelayEngine::updateTapMeters (int numSamples) noexcept
{
    // The wet meter's ballistics; a disabled or frozen tap has a peak of 0.
    const auto ballistics = meterBallistics (numSamples);
    for (size_t i = 0; i < (size_t) numTaps; ++i)
    {
        auto& envelope = tapMeterEnvelopes[i];
        const auto peak = tapBlockPeaks[i];
        const auto coefficient = envelope < peak ? ballistics.attack : ballistics.release;
        envelope = coefficient * envelope + (1.0f - coefficient) * peak;
        tapMeterLevels[i].store (juce::jlimit (0.0f, 1.0f, envelope), std::memory_order_relaxed);
    }
}
