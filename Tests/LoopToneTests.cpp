// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EngineRig.h"
#include "Engine/FastTanh.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr auto lowPass = FilterType::lowPass, highPass = FilterType::highPass, bandPass = FilterType::bandPass, notch = FilterType::notch;

float peakOf (const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, signal.size()); ++i)
        peak = std::max (peak, std::abs (signal[i]));
    return peak;
}
} // namespace

TEST (LoopTone, NotchFrequencyIsLimitedToTheSampleRate)
{
    struct Case
    {
        double rate;
        float toneHz, notchHz;
        double depth; // gain left at the notch frequency (single-precision coefficients)
    };
    const Case cases[] {
        { 16000.0, 8000.0f, 7200.0f, 1.0e-3 }, // 0.45 x the sample rate
        { 48000.0, 8000.0f, 8000.0f, 1.0e-3 },
        { 44100.0, 200.0f, 200.0f, 1.0e-3 },
        { 48000.0, 5.0f, 20.0f, 0.02 },        // never below 20 Hz
    };

    for (const auto& c : cases)
    {
        DubDelayEngine engine;
        engine.prepare (c.rate, 2);
        DubDelayBlockSettings settings;
        settings.toneHz = c.toneHz;
        settings.filterType = notch;
        engine.beginBlock (settings);

        // A second-order notch has b1 / b0 = -2 cos (w0).
        const auto& coefficients = *engine.loopTone.notchFilters[0].coefficients;
        const auto* raw = coefficients.getRawCoefficients();
        const auto w0 = std::acos (-raw[1] / (2.0 * raw[0]));
        EXPECT_NEAR (w0 * c.rate / juce::MathConstants<double>::twoPi, c.notchHz, c.notchHz * 0.006) << c.rate << " " << c.toneHz;
        EXPECT_LT (coefficients.getMagnitudeForFrequency (c.notchHz, c.rate), c.depth) << c.rate << " " << c.toneHz;
        EXPECT_NEAR (coefficients.getMagnitudeForFrequency (c.notchHz * 0.1, c.rate), 1.0, 0.02);

        // Both channel filters share the one set.
        EXPECT_EQ (engine.loopTone.notchFilters[0].coefficients.get(), engine.loopTone.notchFilters[1].coefficients.get());
    }
}

// At 16 kHz and below the tone range reaches half the sample rate; the
// state-variable filter then stops at 0.45 times the rate, like the notch.
TEST (LoopTone, StateVariableCutoffIsLimitedOnlyAtLowSampleRates)
{
    struct Case
    {
        double rate;
        float toneHz, cutoff;
    };
    const Case cases[] {
        { 16000.0, 8000.0f, 7200.0f },
        { 16000.0, 7000.0f, 7000.0f },
        { 11025.0, 8000.0f, 4961.25f },
        { 16001.0, 8000.0f, 8000.0f }, // above 16 kHz the tone frequency is used as it is
        { 44100.0, 8000.0f, 8000.0f },
    };
    for (const auto& c : cases)
    {
        DubDelayEngine engine;
        engine.prepare (c.rate, 2);
        EXPECT_FLOAT_EQ (engine.loopTone.toneFilterCutoff (c.toneHz), c.cutoff) << c.rate << " " << c.toneHz;
    }

    // The top of the tone range at 12 kHz: the loop keeps echoing a filtered
    // impulse instead of running into an unstable filter.
    for (auto type : { lowPass, highPass, bandPass })
    {
        EngineRig rig (12000.0, 1);
        rig.settings.toneOn = true;
        rig.settings.toneHz = 8000.0f;
        rig.settings.filterType = type;
        rig.settings.drive = 0.0f;
        rig.settings.feedback = 0.5f;
        rig.settings.delayMs = 100.0f; // 1200 samples

        const auto wet = rig.run (rig.impulse (12000), 256);
        EXPECT_NEAR (wet[0][1200], 1.0f, 1.0e-6f) << choiceValue (type);
        const auto secondRepeat = peakOf (wet[0], 2400, 3600);
        EXPECT_GT (secondRepeat, 0.01f) << choiceValue (type);
        EXPECT_LE (secondRepeat, 0.5f) << choiceValue (type);
        EXPECT_LE (peakOf (wet[0], 3600), secondRepeat) << choiceValue (type);
    }
}

// With Tone out of the loop the feedback sample is exactly feedback x main read,
// whatever the filter and the drive.
TEST (LoopTone, ToneOffFeedsBackThePlainMainRead)
{
    for (auto type : { lowPass, highPass, bandPass, notch })
        for (float drive : { 0.0f, 0.6f, 1.0f })
        {
            EngineRig rig (48000.0, 1);
            rig.settings.toneOn = false;
            rig.settings.toneHz = 500.0f;
            rig.settings.filterType = type;
            rig.settings.drive = drive;
            rig.settings.feedback = 0.7f;
            rig.settings.delayMs = 2.5f; // 120 samples

            rig.run (rig.silence (2048)); // Tone fades out and feedback fades in over 20 ms
            auto input = rig.silence (600);
            const auto burst = rig.noise (120, 7);
            std::copy (burst[0].begin(), burst[0].end(), input[0].begin());
            const auto wet = rig.run (input);

            for (size_t n = 120; n < 480; ++n)
                ASSERT_EQ (wet[0][n + 120], 0.7f * wet[0][n]) << "type " << choiceValue (type) << ", drive " << drive << ", sample " << n;
        }
}

TEST (LoopTone, OnlyTheFilterOfTheCurrentTypeAdvances)
{
    EngineRig rig (48000.0, 1);
    rig.settings.toneOn = true;
    rig.settings.feedback = 0.8f;
    rig.settings.delayMs = 3.0f;
    rig.settings.filterType = lowPass;
    rig.run (rig.noise (1000, 3));

    const auto lowPassBefore = rig.engine.loopTone.toneFilters[0];

    // While the notch runs the low pass stands still, and resumes from the state it had.
    rig.settings.filterType = notch;
    rig.run (rig.noise (1000, 4));
    auto lowPassAfter = rig.engine.loopTone.toneFilters[0];
    auto lowPassReference = lowPassBefore;
    EXPECT_EQ (lowPassAfter.processSample (0.3f), lowPassReference.processSample (0.3f));

    // Running it again moves it on.
    rig.settings.filterType = lowPass;
    rig.run (rig.noise (1000, 5));
    lowPassAfter = rig.engine.loopTone.toneFilters[0];
    lowPassReference = lowPassBefore;
    EXPECT_NE (lowPassAfter.processSample (0.3f), lowPassReference.processSample (0.3f));
}

TEST (LoopTone, DriveHoldsSelfOscillationAtTheSaturationLevel)
{
    // Feedback 1.3 with Tone on: drive 1 settles the repeats just above full
    // scale (1.3 / tanh (5) at most); drive 0 lets them run into the line's soft ceiling.
    struct Case
    {
        float drive;
        float lowest, highest;
    };
    const Case cases[] {
        { 1.0f, 0.9f, 1.3f * 1.0001f },
        { 0.0f, DubDelayEngine::lineKneeLevel, DubDelayEngine::lineCeiling },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 2);
        rig.settings.toneOn = true;
        rig.settings.toneHz = 8000.0f;
        rig.settings.drive = c.drive;
        rig.settings.feedback = 1.3f;
        rig.settings.delayMs = 10.0f;
        auto input = rig.impulse (48000 * 10, 0, 0.5f);
        const auto wet = rig.run (input, 512);

        for (const auto& channel : wet)
        {
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }));
            EXPECT_LE (peakOf (channel), c.highest) << "drive " << c.drive;
            EXPECT_GE (peakOf (channel, channel.size() - 48000), c.lowest) << "drive " << c.drive; // still ringing in the last second
        }
    }
}

// What enters a line: exact up to +6 dBFS, then a smooth bend that never passes +12 dBFS.
TEST (LoopTone, LineInputIsExactToTheKneeAndBentBelowTheCeiling)
{
    for (const auto x : { 0.0f, 0.25f, -0.999f, 1.5f, 1.9999999f, 2.0f, -2.0f })
        EXPECT_EQ (DubDelayEngine::lineInputSample (x), x) << x;

    float previous = DubDelayEngine::lineKneeLevel;
    for (float x = 2.001f; x < 1.0e6f; x *= 1.01f)
    {
        const auto y = DubDelayEngine::lineInputSample (x);
        ASSERT_GE (y, previous) << x;                         // rising
        ASSERT_LE (y, DubDelayEngine::lineCeiling) << x;     // never past +12 dBFS
        ASSERT_LE (y, x) << x;                               // only ever bends down
        ASSERT_EQ (DubDelayEngine::lineInputSample (-x), -y) << x; // symmetric
        previous = y;
    }
    EXPECT_GT (previous, DubDelayEngine::lineCeiling * 0.9999f);
    EXPECT_EQ (DubDelayEngine::lineInputSample (std::numeric_limits<float>::max()), DubDelayEngine::lineCeiling);

    // No corner at the knee: the slope just above it is 1.
    const auto slope = (DubDelayEngine::lineInputSample (2.01f) - 2.0f) / 0.01f;
    EXPECT_NEAR (slope, 1.0f, 0.01f);

    for (const auto x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (DubDelayEngine::lineInputSample (x), 0.0f);
}

TEST (LoopTone, ToneSwitchIsA20MillisecondCrossfade)
{
    EngineRig rig (48000.0, 1);
    rig.settings.toneOn = false;
    rig.block (rig.silence (16));
    EXPECT_NEAR (rig.engine.smoothedToneMix.getCurrentValue(), 1.0f - 16.0f / 960.0f, 1.0e-5f);
    rig.run (rig.silence (960));
    EXPECT_EQ (rig.engine.smoothedToneMix.getCurrentValue(), 0.0f);
}

// No stage turns finite input into NaN or infinity, at any extreme of the loop.
TEST (EngineSafety, ExtremeSettingsStayFinite)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        bool sustains = true; // the loop gain stays above 1
    };
    const std::vector<Case> cases {
        { "drive 1", { { "drive", 1.0f } } },
        { "drive 0", { { "drive", 0.0f } } },
        { "drive 0, high pass", { { "drive", 0.0f }, { "filterType", 1.0f } } },
        { "drive 0, band pass", { { "drive", 0.0f }, { "filterType", 2.0f } }, false },
        { "drive 0, notch", { { "drive", 0.0f }, { "filterType", 3.0f }, { "toneHz", 200.0f } } },
        { "Tone off", { { "toneOn", 0.0f }, { "drive", 1.0f } } },
        { "reverse and wow", { { "drive", 0.0f }, { "characterOn", 1.0f }, { "reverseEnabled", 1.0f }, { "wowFlutterAmount", 1.0f } } },
        { "ping-pong, Fade", { { "drive", 0.0f }, { "pingPong", 1.0f }, { "delayTimeMode", 1.0f } } },
        { "three springs", { { "drive", 0.0f }, { "reverbMode", 1.0f }, { "springCount", 2.0f }, { "springTension", 0.0f }, { "springMix", 1.0f } } },
        { "big reverb", { { "drive", 0.0f }, { "reverbSize", 1.0f }, { "reverbDamp", 0.0f }, { "reverbMix", 1.0f } } },
        { "duck, full gain", { { "drive", 0.0f }, { "characterOn", 1.0f }, { "duckAmount", 1.0f }, { "outputGainDb", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness host;
        host.set ("syncEnabled", 0.0f);
        host.set ("delayTimeMs", 37.0f);
        host.set ("feedback", 1.3f);
        host.set ("toneOn", 1.0f);
        host.set ("dryWet", 0.8f);
        for (const auto& [id, value] : c.settings)
            host.set (id, value);
        host.prepare();

        juce::Random random (5);
        auto burst = host.silence (host.samplesFor (50));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        host.process (burst);

        auto tail = host.silence (host.samplesFor (4000));
        host.process (tail);
        EXPECT_TRUE (allFinite (tail)) << c.name;
        if (c.sustains)
            EXPECT_GT (tail.getMagnitude (tail.getNumSamples() - 4800, 4800), 0.01f) << c.name;
        EXPECT_TRUE (std::isfinite (host.processor.getEngine().wetMeter.getLevel())) << c.name;
    }
}

// The loop's own state-variable filter stands in for the framework's: over
// every type, cutoffs from 20 Hz to past half the rate, resonances and both
// channels, with cutoff changes between runs, the outputs are the same floats.
TEST (LoopTone, StateVariableFilterMatchesTheFrameworkFilterSampleForSample)
{
    using FrameworkType = juce::dsp::StateVariableTPTFilterType;
    const std::pair<StateVariableFilter::Type, FrameworkType> types[] {
        { StateVariableFilter::Type::lowPass, FrameworkType::lowpass },
        { StateVariableFilter::Type::bandPass, FrameworkType::bandpass },
        { StateVariableFilter::Type::highPass, FrameworkType::highpass },
    };

    for (const auto rate : { 16000.0, 44100.0, 96000.0 })
        for (const auto resonance : { 0.5f, 0.70710677f, 3.0f })
            for (const auto& [type, frameworkType] : types)
            {
                juce::dsp::StateVariableTPTFilter<float> reference;
                reference.prepare ({ rate, 512, 2 });
                reference.setType (frameworkType);
                reference.setResonance (resonance);
                std::array<StateVariableFilter, 2> filters; // one a channel
                for (auto& filter : filters)
                {
                    filter.prepare (rate);
                    filter.setType (type);
                    filter.setResonance (resonance);
                }

                juce::Random random (7);
                for (const auto cutoffHz : { 20.0f, 333.3f, 2000.0f, 7200.0f, 7999.0f })
                {
                    reference.setCutoffFrequency (cutoffHz);
                    for (auto& filter : filters)
                        filter.setCutoffFrequency (cutoffHz);
                    for (int n = 0; n < 2000; ++n)
                        for (int channel = 0; channel < 2; ++channel)
                        {
                            const auto x = (random.nextFloat() * 2.0f - 1.0f) * (channel == 0 ? 1.0f : 3.0f);
                            ASSERT_EQ (filters[(size_t) channel].processSample (x), reference.processSample (channel, x))
                                << rate << " Hz, resonance " << resonance << ", cutoff " << cutoffHz << ", sample " << n;
                        }
                }
            }
}

// The drive's tanh may differ from the standard one by at most 2 ulp, over
// every float it can be fed: a dense sweep of bit patterns from 0 to infinity
// (the function is odd, and the sign is checked on its own), the edges where
// its formula changes, and the values that are not numbers.
TEST (LoopTone, DriveTanhIsWithinTwoUlpOfTheStandardOne)
{
    const auto bitsOf = [] (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };
    const auto ulpDistance = [&] (float a, float b) { return std::abs ((std::int64_t) bitsOf (a) - (std::int64_t) bitsOf (b)); };

    constexpr std::uint32_t infinityBits = 0x7f800000u;
    constexpr std::uint32_t stride = 61; // about 35 million floats
    std::vector<float> inputs;
    for (std::uint32_t bits = 0; bits < infinityBits; bits += stride)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        inputs.push_back (x);
    }
    for (const auto edge : { 1.0e-30f, 0.1732868f, 0.3465736f, 0.5f, 1.0f, 9.0f, 9.0999999f, 9.1f, 9.1000004f, 20.0f,
                             std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
        for (auto x = edge, n = 0.0f; n < 64.0f; ++n, x = std::nextafter (x, 0.0f))
            inputs.push_back (x);

    std::vector<float> outputs (inputs.size());
    fastTanh (inputs.data(), outputs.data(), (int) inputs.size());

    std::int64_t worst = 0;
    float worstAt = 0.0f;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto distance = ulpDistance (outputs[i], std::tanh (inputs[i]));
        if (distance > worst)
        {
            worst = distance;
            worstAt = inputs[i];
        }
    }
    EXPECT_LE (worst, 2) << "at " << worstAt;

    // Odd, including zero's sign; NaN stays NaN, an odd count takes the single path.
    std::vector<float> negated (inputs.size()), ofNegated (inputs.size());
    std::transform (inputs.begin(), inputs.end(), negated.begin(), [] (float x) { return -x; });
    fastTanh (negated.data(), ofNegated.data(), (int) negated.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        ASSERT_EQ (bitsOf (ofNegated[i]), bitsOf (-outputs[i])) << inputs[i];

    float specials[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), -0.0f };
    fastTanh (specials, specials, 3);
    EXPECT_TRUE (std::isnan (specials[0]));
    EXPECT_EQ (specials[1], -1.0f);
    EXPECT_TRUE (std::signbit (specials[2]));
}
