// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EngineRig.h"
#include "PresetTestSupport.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>


TEST (TapVoice, SnapshotTurnsTimeIntoSamplesAndPanIntoEqualPowerGains)
{
    struct Case
    {
        float timeMs, pan;
        float delaySamples, gainLeft, gainRight;
    };
    const Case cases[] {
        { 100.0f, -1.0f, 4800.0f, 1.0f, 0.0f },
        { 100.0f, 0.0f, 4800.0f, 0.70710678f, 0.70710678f },
        { 100.0f, 1.0f, 4800.0f, 0.0f, 1.0f },
        { 100.0f, -0.5f, 4800.0f, 0.92387953f, 0.38268343f },
        { 100.0f, 3.0f, 4800.0f, 0.0f, 1.0f },       // beyond +1 acts as +1
        { 100.0f, -3.0f, 4800.0f, 1.0f, 0.0f },      // below -1 acts as -1
        { 3000.0f, 0.0f, 98399.0f, 0.70710678f, 0.70710678f }, // longer than the line
        { -20.0f, 0.0f, 0.0f, 0.70710678f, 0.70710678f },
        { 10.25f, 0.0f, 492.0f, 0.70710678f, 0.70710678f },
    };

    for (const auto& c : cases)
    {
        TapVoice voice;
        voice.snapshot ({ true, c.timeMs, 0.3f, c.pan }, 48000.0, 98400);
        EXPECT_TRUE (voice.enabled);
        EXPECT_FLOAT_EQ (voice.level, 0.3f);
        EXPECT_FLOAT_EQ (voice.delaySamples, c.delaySamples) << c.timeMs;
        EXPECT_NEAR (voice.gainLeft, c.gainLeft, 1.0e-6f) << c.pan;
        EXPECT_NEAR (voice.gainRight, c.gainRight, 1.0e-6f) << c.pan;
    }
}

TEST (TapVoice, DisabledTapCopiesItsLevelButKeepsItsDelayAndPan)
{
    TapVoice voice;
    voice.snapshot ({ true, 200.0f, 0.4f, -1.0f }, 48000.0, 98400);
    voice.snapshot ({ false, 900.0f, 0.9f, 1.0f }, 48000.0, 98400);
    EXPECT_FALSE (voice.enabled);
    EXPECT_FLOAT_EQ (voice.level, 0.9f);
    EXPECT_FLOAT_EQ (voice.delaySamples, 9600.0f);
    EXPECT_FLOAT_EQ (voice.gainLeft, 1.0f);
    EXPECT_FLOAT_EQ (voice.gainRight, 0.0f);
}

// Where an impulse played through one tap is heard. The tap reads after the
// main read has advanced the line, so a tap lands one sample before its
// nominal delay. A tap at 0 ms reads the slot the write of this sample has not
// reached yet: it plays what was written a whole line length earlier.
TEST (MultiTap, TapIsHeardWhereTheNonAdvancingReadLands)
{
    struct Case
    {
        float timeMs;
        int heardAt;
    };
    const Case cases[] {
        { 100.0f, 4800 - 1 },
        { 1000.0f, 48000 - 1 },
        { 3000.0f, 98399 - 1 },    // clamped to the line, about 2.05 s
        { 0.0f, 2 },               // raised to the taps' minimum read delay of 3 samples
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 1);
        rig.settings.delayMs = 2040.0f; // the main echo at 97920, away from the taps
        rig.setTap (4, true, c.timeMs, 0.5f, -1.0f);
        const auto wet = rig.run (rig.impulse (98500), 512);

        const std::vector<int> expected { c.heardAt < 97920 ? c.heardAt : 97920, c.heardAt < 97920 ? 97920 : c.heardAt };
        EXPECT_EQ (soundingSamples (wet[0]), expected) << c.timeMs;
        EXPECT_FLOAT_EQ (wet[0][(size_t) c.heardAt], 0.5f) << c.timeMs; // mono: pan ignored
    }
}

// The store keeps whatever it is given. A tap time that is not a number gives
// a read with no usable delay, which reads where the read before it did: at
// the previous enabled tap, or (one sample early) at the main read.
TEST (MultiTap, TapTimeThatIsNotANumberReadsWhereThePreviousReadDid)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, TapValues>> taps;
        std::vector<std::pair<int, float>> heard; // sample, value
    };
    const std::vector<Case> cases {
        { "after a tap", { { 2, { true, 100.0f, 0.5f, 0.0f } }, { 5, { true, nan, 0.25f, 0.0f } } }, { { 4799, 0.75f }, { 24000, 1.0f } } },
        { "first tap", { { 3, { true, nan, 0.25f, 0.0f } } }, { { 23999, 0.25f }, { 24000, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 1);
        rig.settings.delayMs = 500.0f;
        for (const auto& [number, tap] : c.taps)
            rig.settings.taps[(size_t) number - 1] = tap;
        const auto wet = rig.run (rig.impulse (30000), 512);

        std::vector<int> expectedSamples;
        for (const auto& [at, value] : c.heard)
        {
            expectedSamples.push_back (at);
            EXPECT_FLOAT_EQ (wet[0][(size_t) at], value) << c.name << " at " << at;
        }
        EXPECT_EQ (soundingSamples (wet[0]), expectedSamples) << c.name;
    }
}

TEST (MultiTap, LevelAndPanOnStereoAndMonoBuffers)
{
    struct Case
    {
        int channels;
        float pan;
        float left, right;
    };
    const Case cases[] {
        { 2, -1.0f, 0.8f, 0.0f },
        { 2, 0.0f, 0.8f * 0.70710678f, 0.8f * 0.70710678f },
        { 2, 1.0f, 0.0f, 0.8f },
        { 1, -1.0f, 0.8f, 0.0f }, // a mono buffer ignores pan
        { 1, 1.0f, 0.8f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness host (c.channels);
        host.configurePlainEcho (500.0f, DelayTimeMode::jump);
        host.setTap (6, true, 50.0f, 0.8f, c.pan);
        host.prepare();

        auto signal = host.impulse (host.samplesFor (100));
        host.process (signal);
        const auto at = host.samplesFor (50) - 1;
        EXPECT_NEAR (signal.getSample (0, at), c.left, 1.0e-6f) << c.channels << " channels, pan " << c.pan;
        if (c.channels == 2)
            EXPECT_NEAR (signal.getSample (1, at), c.right, 1.0e-6f) << "pan " << c.pan;
    }
}

TEST (MultiTap, WithoutFeedbackEachTapEchoesOnceBesideTheMainEcho)
{
    EngineRig rig (48000.0, 2);
    rig.settings.delayMs = 500.0f;
    rig.setTap (1, true, 150.0f, 0.7f, -0.3f);
    rig.setTap (2, true, 350.0f, 0.6f, 0.3f);
    rig.setTap (3, false, 250.0f, 0.9f, 0.0f);
    rig.setTap (7, true, 1500.0f, 0.18f, 0.0f);
    const auto wet = rig.run (rig.impulse (rig.samplesFor (2000)), 512);

    const std::vector<int> expected { 7200 - 1, 16800 - 1, 24000, 72000 - 1 };
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (soundingSamples (wet[(size_t) c]), expected) << "channel " << c;
    EXPECT_FLOAT_EQ (wet[0][24000], 1.0f); // the main echo keeps its full level
}

TEST (MultiTap, LineIsLeftAtTheDelayOfTheHighestEnabledTap)
{
    struct Case
    {
        std::vector<int> enabledTaps;
        float expectedDelay; // samples
    };
    const Case cases[] {
        { {}, 24000.0f },          // the main read
        { { 2, 5 }, 14400.0f },    // tap 5 at 300 ms
        { { 5, 2, 8 }, 23040.0f }, // tap 8 at 480 ms, whatever the order of enabling
        { { 1 }, 2880.0f },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 2);
        rig.settings.delayMs = 500.0f;
        for (int tap = 1; tap <= 8; ++tap)
            rig.setTap (tap, false, 60.0f * (float) tap, 0.5f);
        for (auto tap : c.enabledTaps)
            rig.settings.taps[(size_t) tap - 1].enabled = true;
        rig.run (rig.noise (1000));

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_FLOAT_EQ (rig.engine.delayLines[(size_t) ch].getDelay(), c.expectedDelay) << "channel " << ch;
    }
}

TEST (MultiTap, MetersUseTheWetMeterBallisticsAndFallWhenTheTapIsOff)
{
    EngineRig rig (48000.0, 2);
    rig.settings.delayMs = 500.0f;
    rig.setTap (3, true, 1.0f, 0.5f, 0.0f);
    const auto attack = std::pow ((float) std::exp (-1.0 / (0.005 * 48000.0)), 512.0f);
    const auto release = std::pow ((float) std::exp (-1.0 / (0.25 * 48000.0)), 512.0f);

    // A steady input of 0.8: the tap's block peak is |v| x level = 0.4 without the pan gain.
    rig.block (rig.constant (512, 0.8f));
    EXPECT_NEAR (rig.engine.tapMeters[2].getLevel(), (1.0f - attack) * 0.4f, 1.0e-6f);
    const auto afterAttack = rig.engine.tapMeters[2].envelope;
    for (int other : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_EQ (rig.engine.tapMeters[(size_t) other].getLevel(), 0.0f) << other;

    // Switched off, the tap's peak is 0 and its meter falls with the release.
    rig.settings.taps[2].enabled = false;
    rig.block (rig.constant (512, 0.8f));
    EXPECT_NEAR (rig.engine.tapMeters[2].getLevel(), release * afterAttack, 1.0e-6f);

    // A level above 1 is metered as it is and published clamped.
    rig.setTap (3, true, 1.0f, 4.0f, 0.0f);
    rig.block (rig.constant (48000, 0.8f));
    EXPECT_GT (rig.engine.tapMeters[2].envelope, 1.0f);
    EXPECT_FLOAT_EQ (rig.engine.tapMeters[2].getLevel(), 1.0f);

    // An empty block leaves the meters as they are.
    const auto before = rig.engine.tapMeters[2].getLevel();
    rig.block (rig.silence (0));
    EXPECT_EQ (rig.engine.tapMeters[2].getLevel(), before);
}

TEST (MultiTap, ProcessorSnapshotsTheStoreAtEachBlock)
{
    ProcessorHarness host (2, 48000.0, 480);
    host.configurePlainEcho (900.0f, DelayTimeMode::jump);
    host.setTap (2, true, 20.0f, 0.5f, -1.0f);
    host.prepare();

    auto first = host.impulse (960);
    host.process (first);
    EXPECT_NEAR (first.getSample (0, 959), 0.5f, 1.0e-6f); // tap 2 at 20 ms

    // The time changes between blocks: the next block reads at the new time at once.
    host.setTap (2, true, 25.0f, 0.25f, -1.0f);
    auto second = host.silence (480);
    host.process (second);
    EXPECT_NEAR (second.getSample (0, 1200 - 1 - 960), 0.25f, 1.0e-3f); // less the DC blocker's tail of the first echo
    EXPECT_GT (host.processor.getEngine().tapMeters[1].getLevel(), 0.0f);
}

TEST (MultiTap, TapLevelOrPanThatIsNotANumberCannotPoisonTheOutput)
{
    struct Case { float level, pan; const char* what; };
    const Case cases[] {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN level" },
        { std::numeric_limits<float>::infinity(), 0.0f, "infinite level" },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), "NaN pan" },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness host;
        host.configurePlainEcho (100.0f, DelayTimeMode::jump);
        host.set ("reverbOn", 1.0f); // reverb state would keep any NaN for good
        host.setTap (3, true, 50.0f, c.level, c.pan);
        host.prepare();

        auto signal = host.impulse (host.samplesFor (300));
        host.process (signal);
        EXPECT_TRUE (allFinite (signal)) << c.what;
        EXPECT_GT (signal.getMagnitude (0, host.samplesFor (95), host.samplesFor (10)), 0.1f) << c.what << ": the main echo still sounds";
    }
}

// Two instances in one process: what one plays, meters and loads never
// shows in the other.
TEST (TwoInstances, ShareNoMetersTapsOrPresets)
{
    ProcessorHarness busy, quiet;
    busy.prepare();
    quiet.prepare();
    busy.disableAllTaps();
    busy.setTap (1, true, 100.0f, 1.0f, 0.0f);
    busy.set ("dryWet", 1.0f);

    auto loud = busy.impulse (busy.samplesFor (300.0), 0, 0.9f);
    auto nothing = quiet.silence (loud.getNumSamples());
    busy.process (loud);
    quiet.process (nothing);

    const auto& busyEngine = busy.processor.getEngine();
    const auto& quietEngine = quiet.processor.getEngine();
    EXPECT_GT (busyEngine.wetMeter.getLevel(), 0.0f);
    EXPECT_GT (busyEngine.tapMeters[0].getLevel(), 0.0f);
    EXPECT_EQ (quietEngine.wetMeter.getLevel(), 0.0f);
    for (const auto& meter : quietEngine.tapMeters)
        EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (nothing.getMagnitude (0, nothing.getNumSamples()), 0.0f);
    EXPECT_EQ (quiet.processor.tapStore[0].timeMs.load(), defaultTapPattern[0].timeMs);
    EXPECT_TRUE (quiet.processor.tapStore[1].enabled.load());

    TemporaryFolder busyFolder, quietFolder;
    PresetManager busyPresets (busy.processor, busyFolder.root), quietPresets (quiet.processor, quietFolder.root);
    const auto before = quiet.processor.parameters.copyState().toXmlString();
    const auto& other = PresetManager::getFactoryPresets()[5];
    busyPresets.loadPreset (other.name);
    EXPECT_EQ (busyPresets.getCurrentPresetName(), other.name);
    EXPECT_NE (quietPresets.getCurrentPresetName(), other.name);
    EXPECT_EQ (quiet.processor.parameters.copyState().toXmlString(), before);
}
