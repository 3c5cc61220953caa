// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/PluginProcessor.h"
#include "Editor/PollSnapshot.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Each test owns a processor and a snapshot that reads that processor's parameters and tap store.
// The preset name and switch bits are fixture fields, so a test can change them between polls.
struct PollSnapshotTest : public testing::Test
{
    KorvaneAudioProcessor processor;
    PollSnapshot snapshot { processor.parameters, processor.tapStore };
    juce::String presetName { "Default" };
    std::uint32_t switches = 0;

    // Every poll passes the current preset name and switch bits, and reports whether anything
    // differs from the previous poll.
    bool poll() { return snapshot.changed (presetName, switches); }

    // A change shows at the next poll only, and the poll after it is quiet.
    void expectOneChange (const std::string& what)
    {
        EXPECT_TRUE (poll()) << what;
        EXPECT_FALSE (poll()) << what << ", polled again";
    }
};
} // namespace

TEST_F (PollSnapshotTest, TheFirstPollReportsAChangeAndAnIdleOneNone)
{
    // The first poll reports a change although nothing was set; polls with nothing changed then
    // report none.
    EXPECT_TRUE (poll());
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE (poll()) << "tick " << tick;
}

TEST_F (PollSnapshotTest, EveryParameterAndEveryTapFieldCounts)
{
    poll();
    for (auto* parameter : processor.getParameters())
    {
        const auto name = parameter->getName (64).toStdString();
        // Moving to the far end of the normalised range (above 0.5 to 0, otherwise to 1) shifts
        // each value by at least half the range.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        expectOneChange (name);
    }

    for (int slot = 0; slot < numTaps; ++slot)
        for (const auto field : tapFields)
        {
            auto& tap = processor.tapStore[(size_t) slot];
            // Tap fields get the same flip, through loadField and storeField, for every field of
            // every slot.
            tap.storeField (field, tap.loadField (field) > 0.5f ? 0.0f : 1.0f);
            expectOneChange ("tap " + std::to_string (slot + 1) + ", field " + std::to_string ((int) field));
        }
}

TEST_F (PollSnapshotTest, ThePresetNameAndEachSwitchCount)
{
    poll();
    presetName = "Dread Beat";
    expectOneChange ("preset name");
    presetName.clear();
    expectOneChange ("no preset");

    for (int bit = 0; bit < 5; ++bit)
    {
        // XOR flips one bit per pass, so each of the five switch bits changes alone.
        switches ^= 1u << bit;
        expectOneChange ("switch " + std::to_string (bit));
    }
}

TEST_F (PollSnapshotTest, AValueThatIsNotANumberCountsOnceNotOnEveryTick)
{
    poll();
    // NaN compares unequal even to itself, so comparing values with == would report a change on
    // every poll; one change and then quiet is expected.
    processor.tapStore[2].level = std::numeric_limits<float>::quiet_NaN();
    expectOneChange ("tap 3 level NaN");
}
