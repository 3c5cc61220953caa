// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Puts exactly one input bus and one output bus in the layout, so each case tests just the channel
// sets of that single pair.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

// Only equal mono or equal stereo pairs are accepted. Mismatched sides, surround sets and disabled
// buses on either side are all rejected.
TEST (ProcessorFrame, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true, "mono/mono" },
        { Set::stereo(), Set::stereo(), true, "stereo/stereo" },
        { Set::stereo(), Set::mono(), false, "stereo/mono" },
        { Set::mono(), Set::stereo(), false, "mono/stereo" },
        { Set::create5point1(), Set::create5point1(), false, "5.1/5.1" },
        { Set::disabled(), Set::disabled(), false, "none/none" },
        { Set::disabled(), Set::stereo(), false, "none/stereo" },
    };

    // Checking a layout does not apply it, so one processor serves every case.
    KorvaneAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.what;
}

TEST (ProcessorFrame, StartsAsStereoInAndOut)
{
    KorvaneAudioProcessor processor;
    // The counts are asserted rather than expected, because the getBus (…, 0) calls below would
    // have no bus to read if either count were 0.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorFrame, FixedAnswersToTheHost)
{
    KorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvane");
    // The host uses the tail length to keep calling the processor for 4 seconds after input stops,
    // so echoes and reverb can ring out.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // The delay readout starts at 500 ms before any block has been processed.
    EXPECT_FLOAT_EQ (processor.currentDelayMs.load(), 500.0f);
}

// The processor shows one program that has no name. Selecting program 3 and renaming program 0
// must have no effect.
TEST (ProcessorFrame, ProgramInterfaceIsOneNamelessProgram)
{
    KorvaneAudioProcessor processor;
    // The feedback value is captured first, to show that selecting a program leaves the parameter
    // values untouched.
    const auto feedbackBefore = processor.parameters.getRawParameterValue ("feedback")->load();

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Indices that are out of range, such as -1 and 7, also give an empty name rather than
    // failing.
    for (int index : { 0, 1, -1, 7 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("feedback")->load(), feedbackBefore);
}

TEST (TapStore, NewInstanceHoldsTheDefaultPattern)
{
    struct Row { bool enabled; float timeMs, level, pan; };
    // Taps 1 to 7 are on, with times growing from 150 to 1500 ms, levels falling from 0.7 to 0.18,
    // and pans switching sides while closing in on the centre. Tap 8 is off.
    const Row expected[] {
        { true, 150, 0.7f, -0.3f }, { true, 350, 0.6f, 0.3f }, { true, 550, 0.5f, -0.2f },
        { true, 800, 0.4f, 0.2f }, { true, 1050, 0.32f, -0.1f }, { true, 1300, 0.25f, 0.1f },
        { true, 1500, 0.18f, 0.0f }, { false, 1200, 0.5f, 0.0f },
    };

    KorvaneAudioProcessor processor;
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i + 1);
        const auto& tap = processor.tapStore[(size_t) i];
        EXPECT_EQ (tap.enabled.load(), expected[i].enabled);
        EXPECT_FLOAT_EQ (tap.timeMs.load(), expected[i].timeMs);
        EXPECT_FLOAT_EQ (tap.level.load(), expected[i].level);
        EXPECT_FLOAT_EQ (tap.pan.load(), expected[i].pan);
    }
}

TEST (TapStore, IdentifierLookupRules)
{
    // Each case writes one value and reads it back. For unknown identifiers the read-back is 0.
    // Enabled flags store on only above 0.5. Times clamp to 0..2000 ms, levels to 0..1 and pans to
    // -1..1. For example, tap1TimeMs written as 5000 reads back 2000.
    struct Case { const char* id; float written; float readBack; const char* why; };
    const Case cases[] {
        { "tap3Enabled", 0.5f, 0.0f, "0.5 stores off" },
        { "tap3Enabled", 0.51f, 1.0f, "above 0.5 stores on, read back as exactly 1" },
        { "tap2Enabled", std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN stores off" },
        { "tap1TimeMs", 5000.0f, 2000.0f, "times clamp to the longest delay" },
        { "tap4TimeMs", -50.0f, 0.0f, "times clamp to 0" },
        { "tap8Pan", 3.0f, 1.0f, "pans clamp to full right" },
        { "tap2Pan", -7.0f, -1.0f, "pans clamp to full left" },
        { "tap5Level", 12.0f, 1.0f, "levels clamp to 1" },
        { "tap5Level", -2.0f, 0.0f, "levels clamp to 0" },
        { "tap6TimeMs", std::numeric_limits<float>::infinity(), 2000.0f, "an infinite time clamps too" },
        { "tap1TimeMs", std::numeric_limits<float>::quiet_NaN(), 150.0f, "NaN keeps the present time" },
        { "tap1Level", std::numeric_limits<float>::quiet_NaN(), 0.7f, "NaN keeps the present level" },
        { "tap1Pan", std::numeric_limits<float>::quiet_NaN(), -0.3f, "NaN keeps the present pan" },
        { "tap3TimeMs", 1999.5f, 1999.5f, "values in range are kept exactly" },
        { "tap9Level", 0.9f, 0.0f, "tap 9 does not exist" },
        { "tap01Level", 0.9f, 0.0f, "leading zero is another identifier" },
        { "Tap1Level", 0.9f, 0.0f, "identifiers are case-sensitive" },
        { "tap1level", 0.9f, 0.0f, "field names are case-sensitive" },
        { "", 0.9f, 0.0f, "empty identifier" },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case means the NaN cases compare against tap 1's defaults
        // (150 ms, 0.7, -0.3), not against an earlier case's write.
        KorvaneAudioProcessor processor;
        processor.setTapRawValue (c.id, c.written);
        // This is an exact float comparison, because in-range values must be stored unchanged, as
        // 1999.5 shows.
        EXPECT_EQ (processor.getTapRawValue (c.id), c.readBack) << c.id << ": " << c.why;
    }
}

TEST (TapStore, UnknownIdentifiersChangeNothing)
{
    KorvaneAudioProcessor processor;
    // These identifiers include a tap number out of range, a leading zero, wrong case, an unknown
    // field and tap 0.
    for (const auto* id : { "tap9Level", "tap01Level", "Tap1Level", "tap1Colour", "tap0Pan" })
        processor.setTapRawValue (id, 0.123f);

    KorvaneAudioProcessor fresh;
    for (int tap = 1; tap <= 8; ++tap)
        for (const auto* field : { "Enabled", "TimeMs", "Level", "Pan" })
        {
            const auto id = "tap" + juce::String (tap) + field;
            // Every one of the 32 tap identifiers is compared with an untouched processor, so even
            // a partial write would show up.
            EXPECT_EQ (processor.getTapRawValue (id), fresh.getTapRawValue (id)) << id;
        }
}
