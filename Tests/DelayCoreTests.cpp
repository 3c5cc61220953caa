// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/DelayTime.h"
#include "Engine/DubDelayEngine.h"
#include "EngineRig.h"
#include "LoopReference.h"
#include "ProcessorHarness.h"
#include "Engine/DcBlocker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace
{
constexpr auto repitch = DelayTimeMode::repitch, fade = DelayTimeMode::fade, jump = DelayTimeMode::jump;

// Runs the engine alone on a slow ramp. Third-order Lagrange reproduces a
// straight line exactly, so each output sample tells the delay it was read at:
// delay(n) = n - output(n) / slope. A crossfade between two reads shows as the
// blend of their delays. Only reads that reach back no further than the start
// of the ramp can be decoded, and the ramp must stay below the lines' knee
// (2) to enter them unchanged.
struct RampRig
{
    double rate; // 1000 Hz: one sample per millisecond
    float slope;

    DubDelayEngine engine;
    DubDelayBlockSettings settings;
    int position = 0;

    explicit RampRig (double sampleRate = 1000.0, float rampSlope = 1.0f / 2048.0f)
        : rate (sampleRate), slope (rampSlope)
    {
        settings.feedback = 0.0f;
        settings.toneOn = false;
        engine.prepare (rate, 1);
    }

    // Processes one block; returns the delay heard at each of its samples.
    std::vector<float> block (int numSamples)
    {
        std::vector<float> in ((size_t) numSamples), out ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            in[(size_t) i] = (float) (position + i) * slope;
        const float* inputs[] { in.data() };
        float* outputs[] { out.data() };
        engine.beginBlock (settings);
        engine.process (inputs, outputs, 1, numSamples);

        std::vector<float> delays ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            delays[(size_t) i] = (float) (position + i) - out[(size_t) i] / slope;
        position += numSamples;
        return delays;
    }

    // Runs blocks of blockSize samples for a number of samples; returns all delays.
    std::vector<float> run (int numSamples, int blockSize = 10)
    {
        std::vector<float> all;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            auto part = block (std::min (blockSize, numSamples - done));
            all.insert (all.end(), part.begin(), part.end());
        }
        return all;
    }
};
} // namespace

TEST (DelayTime, SyncedDivisionsAt120Bpm)
{
    struct Case { int index; float ms; };
    const Case cases[] { { 0, 83.3333f }, { 1, 125.0f }, { 2, 187.5f }, { 3, 166.6667f }, { 4, 250.0f },
                         { 5, 375.0f }, { 6, 500.0f }, { 7, 1000.0f }, { 8, 2000.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (DelayTime::delayMs (true, 120.0, (float) c.index, 350.0f), c.ms, 1.0e-3f) << c.index;
}

TEST (DelayTime, ClampsTempoAndDivisionAndFollowsFreeTime)
{
    EXPECT_FLOAT_EQ (DelayTime::delayMs (false, 120.0, 4.0f, 350.0f), 350.0f);
    EXPECT_FLOAT_EQ (DelayTime::delayMs (true, 0.25, 6.0f, 350.0f), 60000.0f);   // tempo below 1 counts as 1
    EXPECT_FLOAT_EQ (DelayTime::delayMs (true, 120.0, 12.0f, 350.0f), 2000.0f);  // index clamped to 1/1
    EXPECT_FLOAT_EQ (DelayTime::delayMs (true, 120.0, -3.0f, 350.0f), 83.333336f);
    EXPECT_FLOAT_EQ (DelayTime::delayMs (true, 120.0, 5.9f, 350.0f), 375.0f);    // truncated, not rounded
}

TEST (DelayCore, PreparedLinesHoldJustOverTwoSeconds)
{
    DubDelayEngine engine;
    engine.prepare (44100.0, 2);
    EXPECT_EQ (engine.maxDelaySamples, 90405);
    engine.prepare (48000.0, 2);
    EXPECT_EQ (engine.maxDelaySamples, 98400);
}

TEST (DelayCore, RepitchGlidesFromZeroAfterPrepareThenFromThePreviousTarget)
{
    RampRig rig;
    rig.settings.delayTimeMode = repitch;
    rig.settings.delayMs = 500.0f;
    rig.settings.glideMs = 100.0f;

    // A straight glide from 0 to 500 samples over 100 samples, then steady.
    rig.block (10);
    EXPECT_NEAR (rig.engine.smoothedDelaySamples.getCurrentValue(), 50.0f, 1.0e-3f);
    auto delays = rig.run (1000);
    EXPECT_NEAR (delays[999], 500.0f, 0.05f);

    rig.settings.delayMs = 250.0f;
    rig.settings.glideMs = 1000.0f;
    delays = rig.run (500);
    EXPECT_NEAR (delays[0], 499.75f, 0.05f);
    EXPECT_NEAR (delays[499], 375.0f, 0.05f); // halfway through the one-second glide

    // A second change halfway: the read glides on from where it is, without a jump.
    rig.settings.delayMs = 100.0f;
    delays = rig.run (1000);
    EXPECT_NEAR (delays[0], 375.0f - 0.275f, 0.05f);
    EXPECT_NEAR (delays[499], 237.5f, 0.05f);
    EXPECT_NEAR (delays[999], 100.0f, 0.05f);
}

// The glide is a straight line that ends on its target: long glides at high
// rates, where a float step added once per sample drifts by many samples.
TEST (DelayCore, LongRepitchGlidesAreStraightAndEndOnTheirTarget)
{
    struct Case
    {
        double rate;
        float fromMs, toMs, glideMs;
    };
    for (const auto& c : { Case { 48000.0, 350.0f, 700.0f, 500.0f }, Case { 192000.0, 100.0f, 2000.0f, 2000.0f } })
    {
        DelayGlide glide;
        glide.reset (c.rate, 0.03);
        const auto from = (float) (c.fromMs * 0.001 * c.rate);
        const auto to = (float) (c.toMs * 0.001 * c.rate);
        glide.setCurrentAndTargetValue (from);
        glide.setRampLength (c.rate, c.glideMs * 0.001);
        glide.setTargetValue (to);

        const auto length = (int) std::floor (c.glideMs * 0.001 * c.rate);
        double worst = 0.0;
        for (int n = 1; n <= length; ++n)
        {
            const auto expected = (float) ((double) from + ((double) to - (double) from) * n / length);
            const auto value = glide.getNextValue();
            worst = std::max (worst, std::abs ((double) value - (double) expected));
        }
        EXPECT_EQ (worst, 0.0) << c.rate;
        EXPECT_FALSE (glide.isSmoothing());
        EXPECT_EQ (glide.getNextValue(), to);
    }

    // Through the engine: the read lands on the target with no step at the end.
    RampRig rig (48000.0, 1.0f / 32768.0f);
    rig.settings.delayTimeMode = repitch;
    rig.settings.delayMs = 350.0f;
    rig.run (40000, 512);
    rig.settings.delayMs = 700.0f;
    rig.settings.glideMs = 500.0f;
    const auto delays = rig.run (24512, 512);
    for (int n : { 0, 6000, 12000, 23998, 23999, 24000, 24511 })
    {
        const auto expected = n < 24000 ? 16800.0 + 16800.0 * (n + 1) / 24000.0 : 33600.0;
        EXPECT_NEAR (delays[(size_t) n], expected, 0.05) << "sample " << n;
    }
}

// A host automating the delay sends a new value every block; each change
// glides on from the position heard, so a sweep does not click.
TEST (DelayCore, AutomatedRepitchSweepDoesNotClick)
{
    EngineRig rig (48000.0, 1);
    rig.settings.delayTimeMode = repitch;
    rig.settings.glideMs = 30.0f;
    rig.settings.delayMs = 300.0f;

    constexpr int block = 480; // 10 ms
    int position = 0;
    const auto sine = [&position] (int length)
    {
        EngineRig::Signal signal (1, std::vector<float> ((size_t) length));
        for (auto& v : signal[0])
            v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * position++ / 48000.0);
        return signal;
    };
    for (int b = 0; b < 100; ++b)
        rig.block (sine (block));

    // The sine's largest step is 0.029; a 2 ms change per 10 ms reads 20 % faster.
    float previous = rig.block (sine (block))[0].back();
    float largestStep = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        rig.settings.delayMs += 2.0f;
        const auto wet = rig.block (sine (block));
        for (auto v : wet[0])
        {
            largestStep = std::max (largestStep, std::abs (v - previous));
            previous = v;
        }
    }
    EXPECT_LT (largestStep, 0.04f);
}

TEST (DelayCore, RepitchIgnoresHalfSampleChangesForTheRampLength)
{
    RampRig rig;
    rig.settings.delayTimeMode = repitch;
    rig.settings.delayMs = 300.0f;
    rig.settings.glideMs = 200.0f;
    rig.run (400);

    // 0.4 samples: no new ramp length, the 200-sample ramp joins the new target.
    rig.settings.delayMs = 300.4f;
    rig.settings.glideMs = 10.0f;
    auto delays = rig.run (200);
    EXPECT_NEAR (delays[99], 300.2f, 0.01f);
    EXPECT_NEAR (delays[199], 300.4f, 0.01f);
}

TEST (DelayCore, FadeCrossfadesAtFixedPitchAndRestartsFromTheBlendHeard)
{
    RampRig rig;
    rig.settings.delayTimeMode = fade;
    rig.settings.delayMs = 400.0f;
    rig.settings.glideMs = 100.0f;
    rig.block (10);
    EXPECT_NEAR (rig.engine.smoothedFade.getCurrentValue(), 0.1f, 1.0e-6f); // from 0 towards 400 samples
    auto delays = rig.run (600);
    EXPECT_NEAR (delays[599], 400.0f, 0.05f);

    rig.settings.delayMs = 200.0f;
    rig.settings.glideMs = 200.0f;
    delays = rig.run (100);
    EXPECT_NEAR (delays[99], 300.0f, 0.05f); // halfway through a 200-sample crossfade

    // A change mid-crossfade starts from the blend heard, without a jump.
    rig.settings.delayMs = 100.0f;
    delays = rig.run (200);
    EXPECT_NEAR (delays[0], 300.0f - 1.0f, 0.05f);
    EXPECT_NEAR (delays[99], 200.0f, 0.05f);
    EXPECT_NEAR (delays[199], 100.0f, 0.05f);

    // Less than half a sample is ignored.
    rig.settings.delayMs = 100.4f;
    delays = rig.run (50);
    EXPECT_NEAR (delays[49], 100.0f, 0.01f);
}

TEST (DelayCore, JumpMovesTheReadAtOnce)
{
    RampRig rig;
    rig.settings.delayTimeMode = jump;
    rig.settings.delayMs = 400.0f;
    auto delays = rig.run (500);
    EXPECT_NEAR (delays[420], 400.0f, 0.01f); // no glide from zero after prepare

    rig.settings.delayMs = 123.0f;
    delays = rig.block (64);
    EXPECT_NEAR (delays[0], 123.0f, 0.01f);
    EXPECT_NEAR (delays[63], 123.0f, 0.01f);
}

TEST (DelayCore, GlideBelowOneMillisecondActsAsOne)
{
    RampRig rig;
    rig.settings.delayTimeMode = fade;
    rig.settings.delayMs = 100.0f;
    rig.settings.glideMs = 0.5f;
    rig.run (400);
    rig.settings.delayMs = 300.0f;
    const auto delays = rig.block (10);
    // One-sample crossfade at 1 kHz: the new delay is fully heard from the first sample.
    EXPECT_NEAR (delays[0], 300.0f, 0.01f);
    EXPECT_FLOAT_EQ (rig.engine.glideMs, 1.0f);
}

TEST (DelayCore, ClampsDelaysLongerThanTheLine)
{
    RampRig rig;
    rig.settings.delayTimeMode = jump;
    rig.settings.delayMs = 8000.0f;
    const auto delays = rig.run (2200);
    EXPECT_NEAR (delays[2199], (float) (rig.engine.maxDelaySamples - 1), 0.01f);
}

// Echo placement through the whole processor, in each change style.
class EchoPlacement : public testing::TestWithParam<DelayTimeMode>
{
};

TEST_P (EchoPlacement, ImpulseEchoesAtTheDelay)
{
    ProcessorHarness host;
    host.configurePlainEcho (250.0f, GetParam());
    host.prepare();

    auto settle = host.silence (host.samplesFor (100)); // glides from 0 settle in 30 ms
    host.process (settle);

    const auto delaySamples = host.samplesFor (250);
    auto signal = host.impulse (delaySamples * 2, 100);
    host.process (signal);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (peakIndex (signal, c), 100 + delaySamples) << "channel " << c;
        EXPECT_NEAR (signal.getSample (c, 100 + delaySamples), 1.0f, 1.0e-5f);
        EXPECT_NEAR (signal.getSample (c, 100), 0.0f, 1.0e-6f); // wet only: no dry click
    }
}

INSTANTIATE_TEST_SUITE_P (AllStyles, EchoPlacement, testing::Values (repitch, fade, jump),
                          styleName);

TEST (DelayCore, JumpIsHeardFromTheFirstSampleOfTheBlock)
{
    ProcessorHarness host (2, 48000.0, 480);
    host.configurePlainEcho (500.0f, jump);
    host.prepare();

    auto settle = host.silence (host.samplesFor (100)); // until the dry/wet ramp has reached wet only
    host.process (settle);
    auto first = host.impulse (host.samplesFor (250)); // 12000 samples, 25 blocks
    host.process (first);
    EXPECT_NEAR (first.getMagnitude (0, first.getNumSamples()), 0.0f, 1.0e-6f);

    // The impulse is 250 ms old now: switching to 250 ms plays it at once.
    host.set ("delayTimeMs", 250.0f);
    auto second = host.silence (480);
    host.process (second);
    EXPECT_NEAR (second.getSample (0, 0), 1.0f, 1.0e-5f);
    EXPECT_NEAR (second.getSample (1, 0), 1.0f, 1.0e-5f);
}

TEST (DelayCore, TempoComesFromThePlayHeadElse120)
{
    ProcessorHarness host;
    host.set ("syncEnabled", 1.0f);
    host.set ("noteDivision", 6.0f); // 1/4
    host.prepare();

    auto buffer = host.silence (64);
    host.process (buffer);
    EXPECT_FLOAT_EQ (host.processor.currentDelayMs.load(), 500.0f);

    host.playHead.bpm = 30.0;
    host.set ("noteDivision", 8.0f); // 1/1
    host.process (buffer);
    EXPECT_FLOAT_EQ (host.processor.currentDelayMs.load(), 8000.0f);

    host.playHead.bpm.reset(); // no tempo: the last one stays
    host.process (buffer);
    EXPECT_FLOAT_EQ (host.processor.currentDelayMs.load(), 8000.0f);
}

TEST (DelayCore, SyncAt30BpmWholeNoteEchoesAfterTheLineLength)
{
    ProcessorHarness host;
    host.configurePlainEcho (350.0f, jump);
    host.set ("syncEnabled", 1.0f);
    host.set ("noteDivision", 8.0f);
    host.playHead.bpm = 30.0;
    host.prepare();

    auto signal = host.impulse (host.samplesFor (2200));
    host.process (signal);
    EXPECT_EQ (peakIndex (signal, 0, 10), 98400 - 1);
    EXPECT_FLOAT_EQ (host.processor.currentDelayMs.load(), 8000.0f);
}

TEST (DelayCore, FeedbackRepeatsAndPingPongAlternates)
{
    ProcessorHarness host;
    host.configurePlainEcho (100.0f, jump);
    host.set ("feedback", 0.5f);
    host.set ("pingPong", 1.0f);
    host.prepare();

    const auto d = host.samplesFor (100);
    auto signal = host.silence (d * 4 + 10);
    signal.setSample (0, 0, 1.0f); // left only
    host.process (signal);

    // First repeat left, then right, then left, each halved (the DC blocker
    // leaves a tail of a few millionths behind each).
    EXPECT_NEAR (signal.getSample (0, d), 1.0f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (1, d), 0.0f, 1.0e-6f);
    EXPECT_NEAR (signal.getSample (1, 2 * d), 0.5f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (0, 2 * d), 0.0f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (0, 3 * d), 0.25f, 1.0e-5f);
}

TEST (DelayCore, MonoRunsOneLineAndIgnoresPingPong)
{
    ProcessorHarness host (1);
    host.configurePlainEcho (100.0f, jump);
    host.set ("feedback", 0.5f);
    host.set ("pingPong", 1.0f);
    host.prepare();

    const auto d = host.samplesFor (100);
    auto signal = host.impulse (d * 3 + 10);
    host.process (signal);
    EXPECT_NEAR (signal.getSample (0, d), 1.0f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (0, 2 * d), 0.5f, 1.0e-5f);
}

TEST (FinalMix, OutputGainAtTheBottomOfItsRange)
{
    ProcessorHarness host;
    host.configurePlainEcho (100.0f, jump);
    host.set ("dryWet", 0.0f);
    host.set ("outputGainDb", -24.0f);
    host.prepare();

    auto signal = host.silence (host.samplesFor (50));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (signal.getWritePointer (c), 1.0f, signal.getNumSamples());
    host.process (signal);
    EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), 0.0631f, 1.0e-4f);
}

TEST (FinalMix, DryWetCrossfadesLinearly)
{
    ProcessorHarness host;
    host.configurePlainEcho (10.0f, jump);
    host.set ("dryWet", 0.25f);
    host.prepare();

    auto signal = host.impulse (host.samplesFor (50), host.samplesFor (30));
    host.process (signal);
    const auto at = host.samplesFor (30);
    EXPECT_NEAR (signal.getSample (0, at), 0.75f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (0, at + host.samplesFor (10)), 0.25f, 1.0e-5f);
}

TEST (FinalMix, ReverbControlsDoNothingWhileTheReverbIsOff)
{
    auto render = [] (float reverbMix, float springMix, float springMode) {
        ProcessorHarness host;
        host.configurePlainEcho (50.0f, repitch);
        host.set ("dryWet", 0.5f);
        host.set ("feedback", 0.6f);
        host.set ("reverbMix", reverbMix);
        host.set ("springMix", springMix);
        host.set ("reverbMode", springMode);
        host.prepare();
        auto signal = host.impulse (host.samplesFor (300), 7);
        host.process (signal);
        return signal;
    };

    const auto reference = render (0.0f, 0.0f, 0.0f);
    for (const auto& other : { render (1.0f, 0.0f, 0.0f), render (0.3f, 1.0f, 1.0f) })
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (other.getSample (0, i), reference.getSample (0, i)) << i;
}

TEST (Robustness, ZeroLengthBlockChangesNothing)
{
    ProcessorHarness host;
    host.configurePlainEcho (10.0f, jump);
    host.prepare();
    auto signal = host.impulse (host.samplesFor (20));
    host.process (signal);
    const auto meter = host.processor.getEngine().wetMeter.getLevel();
    ASSERT_GT (meter, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    host.processor.processBlock (empty, midi);
    EXPECT_EQ (host.processor.getEngine().wetMeter.getLevel(), meter);
}

TEST (Robustness, BlockLongerThanPreparedIsProcessedCompletely)
{
    ProcessorHarness host (2, 48000.0, 64);
    host.configurePlainEcho (20.0f, jump);
    host.prepare();

    const auto d = host.samplesFor (20);
    auto signal = host.impulse (4096, 5);
    juce::MidiBuffer midi;
    host.processor.processBlock (signal, midi); // one block, 64 times the announced size
    EXPECT_NEAR (signal.getSample (0, 5 + d), 1.0f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (1, 5 + d), 1.0f, 1.0e-5f);
}

TEST (Robustness, PrepareAgainEmptiesTheLines)
{
    ProcessorHarness host;
    host.configurePlainEcho (100.0f, jump);
    host.prepare();
    auto before = host.impulse (host.samplesFor (50));
    host.process (before);

    host.prepare();
    auto after = host.silence (host.samplesFor (200));
    host.process (after);
    EXPECT_EQ (after.getMagnitude (0, after.getNumSamples()), 0.0f);
}

TEST (Robustness, NonFiniteInputDoesNotPoisonTheLoop)
{
    ProcessorHarness host;
    host.configurePlainEcho (20.0f, jump);
    host.set ("feedback", 0.5f);
    host.set ("dryWet", 0.5f);
    host.prepare();

    auto poisoned = host.silence (host.samplesFor (30));
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 11, std::numeric_limits<float>::infinity());
    host.process (poisoned);

    auto later = host.impulse (host.samplesFor (200), 0, 1.0f);
    host.process (later);
    EXPECT_TRUE (allFinite (later));
    EXPECT_NEAR (later.getSample (0, host.samplesFor (20)), 0.5f, 1.0e-4f); // echoes still work
}

TEST (Robustness, RunawayFeedbackStaysFiniteAndBounded)
{
    ProcessorHarness host;
    host.configurePlainEcho (10.0f, jump);
    host.set ("feedback", 1.3f);
    host.set ("toneOn", 0.0f);
    host.prepare();

    auto kick = host.impulse (host.block);
    host.process (kick);
    float peak = 0.0f;
    for (int i = 0; i < 2000; ++i) // about 21 seconds
    {
        auto signal = host.silence (host.block);
        host.process (signal);
        ASSERT_TRUE (allFinite (signal)) << "block " << i;
        peak = std::max (peak, signal.getMagnitude (0, signal.getNumSamples()));
    }
    EXPECT_GT (peak, DubDelayEngine::lineKneeLevel); // it did run away...
    EXPECT_LE (peak, DubDelayEngine::lineCeiling);    // ...up to the line's ceiling
}

// Feedback 1.3 at the default drive (0.2), Tone on: little saturates the loop,
// and the line's soft ceiling holds the repeats below +12 dBFS.
TEST (Robustness, FeedbackAtItsTopWithDefaultDriveStaysBelowTheCeiling)
{
    EngineRig rig (48000.0, 2);
    rig.settings.feedback = 1.3f;
    rig.settings.toneOn = true;
    rig.settings.drive = 0.2f;
    rig.settings.delayMs = 250.0f; // a whole number of samples: the echo is the line's content
    const auto wet = rig.run (rig.noise (48000 * 8, 3), 512);

    float peak = 0.0f, lastSecondPeak = 0.0f;
    for (const auto& channel : wet)
        for (size_t i = 0; i < channel.size(); ++i)
        {
            peak = std::max (peak, std::abs (channel[i]));
            if (i >= channel.size() - 48000)
                lastSecondPeak = std::max (lastSecondPeak, std::abs (channel[i]));
        }
    EXPECT_LE (peak, DubDelayEngine::lineCeiling);
    EXPECT_GT (lastSecondPeak, 3.0f); // held near the ceiling, not silenced
}

TEST (WetMeter, FollowsThePeakWithFastAttackAndSlowRelease)
{
    DubDelayEngine engine;
    engine.prepare (48000.0, 2);

    engine.updateMeters (0.8f, 512);
    const auto attack = std::pow ((float) std::exp (-1.0 / (0.005 * 48000.0)), 512.0f);
    EXPECT_NEAR (engine.wetMeter.getLevel(), (1.0f - attack) * 0.8f, 1.0e-6f);

    const auto afterAttack = engine.wetMeter.envelope;
    engine.updateMeters (0.0f, 512);
    const auto release = std::pow ((float) std::exp (-1.0 / (0.25 * 48000.0)), 512.0f);
    EXPECT_NEAR (engine.wetMeter.getLevel(), release * afterAttack, 1.0e-6f);

    engine.updateMeters (5.0f, 48000);
    EXPECT_FLOAT_EQ (engine.wetMeter.getLevel(), 1.0f); // published level is clamped to 0..1
    EXPECT_GT (engine.wetMeter.envelope, 1.0f);
}

TEST (DelayCore, GlideLengthsRoundAsEachStyleDefinesThem)
{
    // At 48 kHz a 145 ms glide is 6959 samples by the smoother's seconds-based
    // reset (Repitch) and 6960 by floor (rate * glide * 0.001) (Fade).
    struct Case { DelayTimeMode mode; int rampSamples; };
    for (const auto& c : { Case { repitch, 6959 }, Case { fade, 6960 } })
    {
        DubDelayEngine engine;
        engine.prepare (48000.0, 1);
        DubDelayBlockSettings settings;
        settings.delayTimeMode = c.mode;
        settings.glideMs = 145.0f;
        settings.delayMs = 100.0f;

        std::vector<float> in ((size_t) c.rampSamples), out ((size_t) c.rampSamples);
        const float* inputs[] { in.data() };
        float* outputs[] { out.data() };
        engine.beginBlock (settings);
        engine.process (inputs, outputs, 1, c.rampSamples - 1);

        const auto ramping = [&engine, &c] { return c.mode == fade ? engine.smoothedFade.isSmoothing() : engine.smoothedDelaySamples.isSmoothing(); };
        EXPECT_TRUE (ramping()) << "mode " << choiceValue (c.mode);
        engine.process (inputs, outputs, 1, 1);
        EXPECT_FALSE (ramping()) << "mode " << choiceValue (c.mode);
    }
}

// A read never reaches the slot the write of the same sample is about to fill
// (it holds the line's oldest sample, 2.05 s back): shorter delays read at the
// minimum, 2 samples for the main read and 3 for the taps, which come after the
// main read has moved on. Either way the echo sounds 2 samples after its input.
TEST (DelayCore, ReadsNeverReachTheSlotAboutToBeWritten)
{
    struct Case
    {
        const char* name;
        float mainMs;   // the main read, Jump
        float tapMs;    // tap 1, negative when off
        int heardAfter; // samples after the impulse, for the one read that is near
    };
    constexpr float sample = 1000.0f / 48000.0f; // one sample in milliseconds
    const Case cases[] {
        { "tap at 0 ms", 1000.0f, 0.0f, 2 },
        { "tap at 1 sample", 1000.0f, sample, 2 },
        { "tap at 2.5 samples", 1000.0f, 2.5f * sample, 2 },
        { "tap at 3 samples, unchanged", 1000.0f, 3.0f * sample, 2 },
        { "tap at 5 samples, unchanged", 1000.0f, 5.0f * sample, 4 },
        { "main read at 0 ms", 0.0f, -1.0f, 2 },
        { "main read at 1.5 samples", 1.5f * sample, -1.0f, 2 },
        { "main read at 5 samples, unchanged", 5.0f * sample, -1.0f, 5 },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 1);
        rig.settings.delayMs = c.mainMs;
        if (c.tapMs >= 0.0f)
            rig.setTap (1, true, c.tapMs, 1.0f);
        const auto wet = rig.run (rig.impulse (101000, 2400), 512);

        std::vector<int> expected { 2400 + c.heardAfter };
        if (c.tapMs >= 0.0f)
            expected.push_back (2400 + 48000); // the main echo at 1 s
        EXPECT_EQ (soundingSamples (wet[0]), expected) << c.name;
        EXPECT_FLOAT_EQ (wet[0][(size_t) expected[0]], 1.0f) << c.name;
    }

    // Wow pushing a 1 ms delay below the minimum: every echo stays near the input.
    EngineRig rig (48000.0, 1);
    rig.settings.delayTimeMode = repitch;
    rig.settings.delayMs = 1.0f;
    rig.settings.characterOn = true;
    rig.settings.wowFlutterAmount = 1.0f;
    rig.run (rig.silence (2048), 512);
    auto input = rig.silence (200000);
    for (size_t at = 0; at < input[0].size(); at += 997)
        input[0][at] = 1.0f;
    const auto wet = rig.run (input, 512);
    for (auto at : soundingSamples (wet[0]))
        ASSERT_LE (at % 997, rig.samplesFor (5.2)) << "sample " << at; // 98401 % 997 would be 695
}

TEST (DelayCore, TapsJustAboveTheirMinimumReadOnlySamplesAlreadyWritten)
{
    // At a fractional delay every one of a read's four samples counts, so a
    // read that reached a slot not yet written would show on the ramp. The
    // main read at 2 s reads silence meanwhile; the decoded delay is the tap's,
    // one sample less, as a tap reads after the main read has moved on.
    for (const auto tapSamples : { 3.25f, 3.5f, 4.75f, 9.5f, 130.5f })
        for (const auto blockSize : { 512, 7 })
        {
            RampRig rig;
            rig.settings.delayTimeMode = jump;
            rig.settings.delayMs = 2000.0f;
            rig.settings.taps[0] = { true, tapSamples, 1.0f, 0.0f };
            const auto delays = rig.run (1900, blockSize);
            for (size_t n = 140; n < delays.size(); ++n)
                ASSERT_NEAR (delays[n], tapSamples - 1.0f, 1.0e-3f) << "tap at " << tapSamples << " samples, blocks of " << blockSize << ", sample " << n;
        }
}

TEST (DcBlocker, PoleFollowsTheRateAndAStepDecaysFromOne)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        DcBlocker blocker;
        blocker.prepare (rate);
        const auto pole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 10.0 / rate);
        EXPECT_EQ (blocker.getPole(), pole) << rate;

        // A unit step gives y[n] = R^n: 1, then a decay with a 1 / (2 pi 10 Hz) time constant.
        float expected = 1.0f;
        for (int n = 0; n < 2000; ++n)
        {
            ASSERT_NEAR (blocker.processSample (1, 1.0f), expected, 1.0e-4f) << rate << " sample " << n;
            expected *= pole;
        }
        EXPECT_EQ (blocker.processSample (0, 0.0f), 0.0f); // channels keep separate state

        blocker.prepare (rate); // clears the state
        EXPECT_EQ (blocker.processSample (1, 0.0f), 0.0f);
    }
}

// Drive can latch the loop into DC; the wet signal is DC-blocked after the
// reverb, so what reaches the speakers decays to 0 instead of holding +2.
TEST (FinalMix, DcLatchedInTheLoopDoesNotReachTheOutput)
{
    for (const auto springMix : { 0.0f, 1.0f })
    {
        ProcessorHarness host;
        host.set ("feedback", 1.0f);
        host.set ("drive", 1.0f);
        host.set ("reverbMode", springMix > 0.0f ? 1.0f : 0.0f);
        host.set ("springMix", springMix);
        host.prepare();

        auto signal = host.silence (host.samplesFor (10000));
        fillChannels (signal, 0, host.samplesFor (5), 0.8f);
        host.process (signal);

        double sum = 0.0;
        const auto lastSecond = signal.getNumSamples() - host.samplesFor (1000);
        for (int i = lastSecond; i < signal.getNumSamples(); ++i)
            sum += signal.getSample (0, i);
        EXPECT_NEAR (sum / host.samplesFor (1000), 0.0, 1.0e-2) << "spring mix " << springMix; // +2.0 and +15.4 unblocked
    }
}

namespace
{
// Loop states that between them take the loop's paths: both change styles
// that move the reads, wow, reverse, ping-pong, taps before, at and behind
// the main read, delays of a few samples, hot feedback, the low-pass,
// band-pass and notch filters, mono, odd block sizes, and taps heard at
// levels and gains whose products round (so that the order of the tap
// arithmetic shows); the delay moves halfway through.
struct LoopState
{
    const char* name;
    int channels;
    int blockSize;
    void (*setUp) (EngineRig&);
    float laterDelayMs; // set halfway through, to move the reads
};

const LoopState loopStates[] {
    { "Fade, wow, reverse, every tap, ping-pong", 2, 512, [] (EngineRig& rig)
      {
          rig.settings.delayTimeMode = fade;
          rig.settings.characterOn = true;
          rig.settings.wowFlutterAmount = 1.0f;
          rig.settings.reverseEnabled = true;
          rig.settings.pingPong = true;
          rig.settings.feedback = 0.9f;
          rig.settings.drive = 0.6f;
          rig.settings.toneOn = true;
          for (int tap = 1; tap <= numTaps; ++tap)
              rig.setTap (tap, true, tap == 3 ? 0.0f : 37.0f * (float) tap, 0.8f, tap % 2 == 0 ? 0.7f : -0.4f);
      },
      3.0f },
    { "Repitch glides at short delays, hot feedback", 2, 512, [] (EngineRig& rig)
      {
          rig.settings.delayTimeMode = repitch;
          rig.settings.delayMs = 0.05f;
          rig.settings.feedback = 1.3f;
          rig.settings.drive = 0.1f;
          rig.settings.toneOn = true;
          rig.setTap (2, true, 11.0f, 0.5f, 0.3f);
      },
      240.0f },
    { "Notch in mono, odd blocks", 1, 37, [] (EngineRig& rig)
      {
          rig.settings.filterType = FilterType::notch;
          rig.settings.toneOn = true;
          rig.settings.feedback = 1.1f;
          rig.settings.drive = 0.0f;
          rig.settings.delayMs = 90.0f;
      },
      4.0f },
    { "Band pass, Jump, taps behind the main read", 2, 1000, [] (EngineRig& rig)
      {
          rig.settings.filterType = FilterType::bandPass;
          rig.settings.toneOn = true;
          rig.settings.feedback = 0.7f;
          rig.settings.drive = 1.0f;
          rig.settings.delayMs = 20.0f;
          rig.setTap (5, true, 400.0f, 1.0f, 1.0f);
          rig.setTap (8, true, 2.0f, 1.0f, -1.0f);
      },
      700.0f },
    { "Taps heard at levels and pans of their own, Fade at short delays", 2, 256, [] (EngineRig& rig)
      {
          rig.settings.delayTimeMode = fade;
          rig.settings.feedback = 0.8f;
          rig.settings.drive = 0.3f;
          rig.settings.toneOn = true;
          rig.settings.delayMs = 1.5f;
          rig.setTap (1, true, 7.3f, 0.7f, -0.6f);
          rig.setTap (4, true, 120.0f, 0.35f, 0.2f);
          rig.setTap (6, true, 0.0f, 0.9f, 0.75f);
      },
      35.0f },
};

struct LoopOutput
{
    EngineRig::Signal wet;
    std::vector<float> meters; // the wet meter, then the tap meters
};

// One second of noise through a state (the right channel a scaled, inverted
// copy), the delay moved halfway, through a loop that runs on rig's engine.
template <typename Loop>
LoopOutput runLoopState (const LoopState& state, EngineRig& rig, Loop& loop, const std::array<PeakMeter, numTaps>& tapMeters)
{
    auto input = rig.noise (48000, 5);
    if (state.channels == 2)
        for (auto& v : input[1])
            v *= -0.5f;
    state.setUp (rig);

    const auto halfway = (int) input[0].size() / 2;
    EngineRig::Signal first ((size_t) state.channels), second ((size_t) state.channels);
    for (int ch = 0; ch < state.channels; ++ch)
    {
        first[(size_t) ch].assign (input[(size_t) ch].begin(), input[(size_t) ch].begin() + halfway);
        second[(size_t) ch].assign (input[(size_t) ch].begin() + halfway, input[(size_t) ch].end());
    }
    LoopOutput output;
    output.wet = rig.runWith (loop, first, state.blockSize);
    rig.settings.delayMs = state.laterDelayMs;
    const auto rest = rig.runWith (loop, second, state.blockSize);
    for (int ch = 0; ch < state.channels; ++ch)
        output.wet[(size_t) ch].insert (output.wet[(size_t) ch].end(), rest[(size_t) ch].begin(), rest[(size_t) ch].end());

    output.meters.push_back (rig.engine.wetMeter.getLevel());
    for (const auto& meter : tapMeters)
        output.meters.push_back (meter.getLevel());
    return output;
}

void expectIdentical (const LoopOutput& a, const LoopOutput& b, const LoopState& state)
{
    float loudest = 0.0f;
    for (const auto& channel : a.wet)
        for (auto v : channel)
            loudest = std::max (loudest, std::abs (v));
    EXPECT_GT (loudest, 0.01f) << state.name; // the comparison is of real echoes

    for (int ch = 0; ch < state.channels; ++ch)
        for (size_t i = 0; i < a.wet[(size_t) ch].size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (a.wet[(size_t) ch][i]), std::bit_cast<std::uint32_t> (b.wet[(size_t) ch][i]))
                << state.name << ", channel " << ch << ", sample " << i;
    EXPECT_EQ (a.meters, b.meters) << state.name;
}
} // namespace

TEST (WideBuild, BothBuildsOfTheLoopGiveTheSameSamples)
{
    if (! WideBuild::isAvailable())
        GTEST_SKIP() << "this processor cannot run the AVX2 build";

    for (const auto& state : loopStates)
    {
        EngineRig wide (48000.0, state.channels), baseline (48000.0, state.channels);
        baseline.engine.useWideBuild = false;
        ASSERT_TRUE (wide.engine.useWideBuild) << state.name;

        const auto wideOutput = runLoopState (state, wide, wide.engine, wide.engine.tapMeters);
        const auto baselineOutput = runLoopState (state, baseline, baseline.engine, baseline.engine.tapMeters);
        expectIdentical (wideOutput, baselineOutput, state);
    }
}

TEST (LoopReference, TheLoopComputesWhatThePlainLoopDoesSampleBySample)
{
    for (const auto& state : loopStates)
    {
        EngineRig engineRig (48000.0, state.channels), referenceRig (48000.0, state.channels);
        LoopReference reference (referenceRig.engine);

        const auto engineOutput = runLoopState (state, engineRig, engineRig.engine, engineRig.engine.tapMeters);
        const auto referenceOutput = runLoopState (state, referenceRig, reference, reference.tapMeters);
        expectIdentical (engineOutput, referenceOutput, state);
    }
}
