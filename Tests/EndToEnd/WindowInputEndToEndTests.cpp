// SPDX-License-Identifier: AGPL-3.0-or-later
// What a user types and clicks in the window: knob text boxes, the first Tab
// and Space, the mouse buttons on the timeline, taps later than its axis.

#include "EndToEnd/StandaloneFixture.h"

using namespace EndToEnd;

// All six knobs are typed into within one session and read back from one saved state. Text with no
// number in it ("nan", "NaN0", "1,5") must leave the knob at its default raw value. A number
// followed by a unit or a "k" suffix is taken, so "2.5k" gives 2500 Hz and "-6 dB" gives -6.
TEST_F (StandaloneEndToEnd, TextThatIsNoNumberLeavesAKnobAloneAndNumbersWithUnitsAreTaken)
{
    struct Case
    {
        const char* caption;
        juce::String parameterId;
        const char* typed;
        float expected; // raw
    };
    // Every knob starts at its default; the garbage rows expect the default.
    const Case cases[] = {
        { "FEEDBACK", ParamIDs::feedback, "nan", 0.5f },
        { "GLIDE", ParamIDs::delayGlideMs, "300 ms", 300.0f },
        { "TONE", ParamIDs::toneHz, "2.5k", 2500.0f },
        { "DRIVE", ParamIDs::drive, "NaN0", 0.2f },
        { "DRY/WET", ParamIDs::dryWet, "1,5", 0.35f },
        { "OUTPUT", ParamIDs::outputGainDb, "-6 dB", -6.0f },
    };

    startFrom();
    for (const auto& c : cases)
        typeIntoKnob (c.caption, c.typed);
    // One settle after all the typing is enough, because nothing is read until the window is
    // closed.
    session->settle();

    const auto state = closeAndReadState();
    ASSERT_NE (state, nullptr);
    for (const auto& c : cases)
    {
        const auto saved = SavedState::parameterValue (*state, c.parameterId);
        ASSERT_TRUE (saved.has_value()) << c.caption << " typed " << c.typed;
        // The tolerance grows with the size of the expected value and never drops below 0.001: it
        // is 2.5 for 2500 Hz and 0.001 for 0.5.
        EXPECT_NEAR (*saved, c.expected, 1.0e-3f * std::max (1.0f, std::abs (c.expected))) << c.caption << " typed " << c.typed;
    }
}

TEST_F (StandaloneEndToEnd, TabFromANewWindowReachesTheFirstControlAndSpaceTogglesIt)
{
    // The first control is the DELAY section's SYNC switch, on by default.
    startFrom();
    // The switch must start on, so that one Space turning it off shows that the first Tab landed
    // on it.
    ASSERT_TRUE (editor->getSyncToggle()->getToggleState());

    session->pressKeys ({ "Tab", "space" });

    const auto state = closeAndReadState();
    ASSERT_NE (state, nullptr);
    // 0 is the raw value of the switch when it is off.
    EXPECT_EQ (SavedState::parameterValue (*state, ParamIDs::syncEnabled), 0.0f);
}

TEST_F (StandaloneEndToEnd, ARightClickOnTheTimelineAddsNoTapAndOnTheTrashClearsNothing)
{
    startFrom ([] (KorvaneAudioProcessor& processor) { setRaw (processor, ParamIDs::multiTapSync, 0.0f); });
    auto& timeline = editor->getTimeline();
    const auto plot = timeline.getPlotArea();
    // Low in the plot, between the default taps at 1050 and 1300 ms.
    const auto emptySpot = inWindow (timeline, { timeline.timeToX (1175.0f), plot.getBottom() - 6.0f });
    const auto trash = inWindow (timeline, timeline.getTrashBounds().getCentre());

    session->click (emptySpot, Button::right);
    session->click (trash, Button::right);
    const auto afterRightClicks = closeAndReadState();
    ASSERT_NE (afterRightClicks, nullptr);
    // Seven is the count the state starts with, so neither right click added or cleared a tap.
    EXPECT_EQ (countEnabledTaps (*afterRightClicks), 7);

    // The same places with the left button do act: the clicks reach the timeline.
    restart();
    // A left click at the very same spot must add an eighth tap, which proves the position really
    // hits the timeline.
    session->click (emptySpot, Button::left);
    const auto afterLeftClick = closeAndReadState();
    ASSERT_NE (afterLeftClick, nullptr);
    EXPECT_EQ (countEnabledTaps (*afterLeftClick), 8);
}

TEST_F (StandaloneEndToEnd, ATapBeyondTheAxisIsGrabbedAtTheRightEdgeAndDraggedIntoView)
{
    startFrom ([] (KorvaneAudioProcessor& processor)
    {
        setRaw (processor, ParamIDs::multiTapSync, 0.0f);
        processor.setTapRawValue ("tap8Enabled", 1.0f);
        processor.setTapRawValue ("tap8TimeMs", 1800.0f);
        processor.setTapRawValue ("tap8Level", 0.5f);
    });
    auto& timeline = editor->getTimeline();
    // Index 7 is the marker of tap 8, the tap set above to 1800 ms.
    const auto marker = timeline.getMarkerCentre (7);
    const auto target = juce::Point<float> (timeline.timeToX (1000.0f), timeline.levelToY (0.5f));

    session->drag (inWindow (timeline, marker), inWindow (timeline, target));

    const auto state = closeAndReadState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (SavedState::tapValue (*state, "tap8Enabled"), 1.0f);
    // value_or(-1) turns a missing entry into a failed comparison instead of an empty optional
    // being read; 5 ms of slack allows for pixel rounding in the drag.
    EXPECT_NEAR (SavedState::tapValue (*state, "tap8TimeMs").value_or (-1.0f), 1000.0f, 5.0f);
}

TEST_F (StandaloneEndToEnd, ATapBeyondTheAxisIsRemovedWithItsCross)
{
    startFrom ([] (KorvaneAudioProcessor& processor)
    {
        processor.setTapRawValue ("tap8Enabled", 1.0f);
        processor.setTapRawValue ("tap8TimeMs", 1800.0f);
        processor.setTapRawValue ("tap8Level", 0.5f);
    });
    auto& timeline = editor->getTimeline();

    // Unlike the drag test, multiTapSync is left as it is here; only tap 8 is added.
    session->click (inWindow (timeline, timeline.getRemoveButtonCentre (7)));

    const auto state = closeAndReadState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (SavedState::tapValue (*state, "tap8Enabled"), 0.0f);
    // Removing a tap only disables it: its time stays at 1800 ms, and the count drops back to
    // seven.
    EXPECT_EQ (SavedState::tapValue (*state, "tap8TimeMs"), 1800.0f);
    EXPECT_EQ (countEnabledTaps (*state), 7);
}
