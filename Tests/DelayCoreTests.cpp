#include "Engine/DelayTime.h"
#include "Engine/DubDelayEngine.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int repitch = 0, fade = 1, jump = 2;

// Runs the engine alone on a slow ramp. Third-order Lagrange reproduces a
// straight line exactly, so each output sample tells the delay it was read at:
// delay(n) = n - output(n) / slope. A crossfade between two reads shows as the
// blend of their delays. Only reads that reach back no further than the start
// of the ramp can be decoded.
struct RampRig
{
    static constexpr double rate = 1000.0; // one sample per millisecond
    static constexpr float slope = 0.01f;

    DubDelayEngine engine;
    DubDelayBlockSettings settings;
    int position = 0;

    RampRig()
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

    // Runs blocks of 10 samples for a number of samples; returns all delays.
    std::vector<float> run (int numSamples)
    {
        std::vector<float> all;
        for (int done = 0; done < numSamples; done += 10)
        {
            auto part = block (10);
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

    // A second change halfway: the read jumps to the last target, then glides.
    rig.settings.delayMs = 100.0f;
    delays = rig.run (1000);
    EXPECT_NEAR (delays[0], 250.0f - 0.15f, 0.05f);
    EXPECT_NEAR (delays[499], 175.0f, 0.05f);
    EXPECT_NEAR (delays[999], 100.0f, 0.05f);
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
class EchoPlacement : public testing::TestWithParam<int>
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

    // First repeat left, then right, then left, each halved.
    EXPECT_NEAR (signal.getSample (0, d), 1.0f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (1, d), 0.0f, 1.0e-6f);
    EXPECT_NEAR (signal.getSample (1, 2 * d), 0.5f, 1.0e-5f);
    EXPECT_NEAR (signal.getSample (0, 2 * d), 0.0f, 1.0e-6f);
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
    const auto meter = host.processor.getEngine().wetMeterLevel.load();
    ASSERT_GT (meter, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    host.processor.processBlock (empty, midi);
    EXPECT_EQ (host.processor.getEngine().wetMeterLevel.load(), meter);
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
    EXPECT_GT (peak, 10.0f); // it did run away...
    EXPECT_LE (peak, DubDelayEngine::lineSampleLimit * 1.01f); // ...up to the line's limit
}

TEST (WetMeter, FollowsThePeakWithFastAttackAndSlowRelease)
{
    DubDelayEngine engine;
    engine.prepare (48000.0, 2);

    engine.updateWetMeter (0.8f, 512);
    const auto attack = std::pow ((float) std::exp (-1.0 / (0.005 * 48000.0)), 512.0f);
    EXPECT_NEAR (engine.wetMeterLevel.load(), (1.0f - attack) * 0.8f, 1.0e-6f);

    const auto afterAttack = engine.wetMeterEnvelope;
    engine.updateWetMeter (0.0f, 512);
    const auto release = std::pow ((float) std::exp (-1.0 / (0.25 * 48000.0)), 512.0f);
    EXPECT_NEAR (engine.wetMeterLevel.load(), release * afterAttack, 1.0e-6f);

    engine.updateWetMeter (5.0f, 48000);
    EXPECT_FLOAT_EQ (engine.wetMeterLevel.load(), 1.0f); // published level is clamped to 0..1
    EXPECT_GT (engine.wetMeterEnvelope, 1.0f);
}

TEST (DelayCore, GlideLengthsRoundAsEachStyleDefinesThem)
{
    // At 48 kHz a 145 ms glide is 6959 samples by the smoother's seconds-based
    // reset (Repitch) and 6960 by floor (rate * glide * 0.001) (Fade).
    struct Case { int mode; int rampSamples; };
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

        auto& ramp = c.mode == fade ? engine.smoothedFade : engine.smoothedDelaySamples;
        EXPECT_TRUE (ramp.isSmoothing()) << "mode " << c.mode;
        engine.process (inputs, outputs, 1, 1);
        EXPECT_FALSE (ramp.isSmoothing()) << "mode " << c.mode;
    }
}
