// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/TapTimelineEditor.h"
#include "Core/ParamIDs.h"
#include "Core/TapIds.h"
#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"
#include "UiTestSupport.h"

#include <limits>
#include <numeric>

namespace
{
struct StoredTap
{
    bool enabled;
    float timeMs, level, pan;

    bool operator== (const StoredTap& other) const
    {
        return enabled == other.enabled && timeMs == other.timeMs && level == other.level && pan == other.pan;
    }
};

[[maybe_unused]] void PrintTo (const StoredTap& tap, std::ostream* os)
{
    *os << "{ " << (tap.enabled ? "on" : "off") << ", " << tap.timeMs << " ms, level " << tap.level << ", pan " << tap.pan << " }";
}

class TapTimelineEditorTest : public testing::Test
{
protected:
    TapTimelineEditorTest()
    {
        timeline.setLookAndFeel (&lookAndFeel);
        // Pixel values in the tests below (plot from x 14 to 1070 and y 36 to 190, trash at x
        // 1051) assume this 1084 x 218 size; gtest builds a fresh fixture for each test, so the
        // Geometry test's resizing does not carry over.
        timeline.setSize (1084, 218);
    }

    // Detaches the look-and-feel set in the constructor, so the timeline holds no pointer to it
    // while the members are torn down.
    ~TapTimelineEditorTest() override { timeline.setLookAndFeel (nullptr); }

    // Mouse

    void press (juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        // Calls the timeline's own handler directly with a synthetic event at a point in timeline
        // coordinates; no hit-testing happens, so the press lands on the timeline even where a
        // child control sits.
        timeline.mouseDown (UiTest::mouseEventAt (timeline, position, modifiers));
    }

    void dragTo (juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        timeline.mouseDrag (UiTest::mouseEventAt (timeline, position, modifiers));
    }

    // Ends the current gesture with an event at the origin and no modifiers, which clears the
    // grabbed tap: a later dragTo then moves nothing.
    void release() { timeline.mouseUp (UiTest::mouseEventAt (timeline, {}, {})); }

    // Uses the editor's own forward mapping, so at the fixture size (750 ms, level 0.5) becomes
    // (542, 113), and the tests follow any change of plot geometry.
    juce::Point<float> pointFor (float timeMs, float level) const { return { timeline.timeToX (timeMs), timeline.levelToY (level) }; }

    // Tap store and parameters

    void setSyncLock (bool on) { UiTest::setRawParameter (processor, ParamIDs::multiTapSync, on ? 1.0f : 0.0f); }

    // Writes a tap into the store, as a preset load would; the timeline sees
    // it at its next refresh.
    void storeTap (int slot, StoredTap tap)
    {
        // Store tap numbers start at 1, so slot 0 is written as tap 1; each field is a separate
        // raw value written one at a time.
        processor.setTapRawValue (TapIds::tapId (slot + 1, "Enabled"), tap.enabled ? 1.0f : 0.0f);
        processor.setTapRawValue (TapIds::tapId (slot + 1, "TimeMs"), tap.timeMs);
        processor.setTapRawValue (TapIds::tapId (slot + 1, "Level"), tap.level);
        processor.setTapRawValue (TapIds::tapId (slot + 1, "Pan"), tap.pan);
    }

    // Resets every slot, not just the listed ones, to off at 0 ms, level 0.5 and pan 0, so a test
    // starts from a known store instead of the processor's defaults (slots 0 to 6 on, slot 7 off
    // at 1200 ms).
    void storeOnly (std::initializer_list<std::pair<int, StoredTap>> enabledTaps)
    {
        for (int slot = 0; slot < numTaps; ++slot)
            storeTap (slot, { false, 0.0f, 0.5f, 0.0f });

        for (const auto& [slot, tap] : enabledTaps)
            storeTap (slot, tap);

        // Refreshes once, after all writes, so the timeline reads the finished store.
        timeline.refreshFromParameters();
    }

    StoredTap stored (int slot) const
    {
        // Any raw enabled value above 0.5 reads as on, which matches the 1.0 and 0.0 that storeTap
        // writes.
        return { processor.getTapRawValue (TapIds::tapId (slot + 1, "Enabled")) > 0.5f, processor.getTapRawValue (TapIds::tapId (slot + 1, "TimeMs")),
                 processor.getTapRawValue (TapIds::tapId (slot + 1, "Level")), processor.getTapRawValue (TapIds::tapId (slot + 1, "Pan")) };
    }

    // Snapshot of every slot, compared as a whole to show that an action touched nothing else.
    std::array<StoredTap, numTaps> storedTaps() const
    {
        std::array<StoredTap, numTaps> taps {};
        for (int slot = 0; slot < numTaps; ++slot)
            taps[(size_t) slot] = stored (slot);
        return taps;
    }

    int countStoredEnabled() const
    {
        const auto taps = storedTaps();
        return (int) std::count_if (taps.begin(), taps.end(), [] (const StoredTap& tap) { return tap.enabled; });
    }

    // Animation

    // The first tick only sets the clock: it is long past the last one, so it
    // counts as the longest step (100 ms); call it while the engine is silent.
    void startAnimationClock()
    {
        // Every later tick adds to clockMs, so the editor sees exactly the elapsed times the tests
        // pass, whatever the wall clock does.
        clockMs = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        timeline.advanceAnimation (clockMs);
    }

    // Adds the step to the fake clock before handing it over, so steps accumulate across calls.
    void tick (double elapsedMs) { timeline.advanceAnimation (clockMs += elapsedMs); }

    // Plays noise until the engine publishes a wet level, so the playhead runs.
    void makeEngineEcho()
    {
        // 480 samples at 48 kHz is 10 ms per block, so the loop below feeds at most 4 s of noise.
        processor.prepareToPlay (48000.0, 480);
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        // A fixed seed keeps the noise, and so the number of blocks needed, the same on every run.
        juce::Random random (3);

        // Stops as soon as the wet meter reads above 0.003, the same level that the assertion
        // below requires.
        for (int block = 0; block < 400 && processor.getEngine().wetMeter.getLevel() <= 0.003f; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);
        }

        // A fatal assertion in a void helper returns only from the helper; the failure is still
        // recorded for the calling test.
        ASSERT_GT (processor.getEngine().wetMeter.getLevel(), 0.003f);
    }

    // Declared before timeline, so it is built first and outlives the editor that is constructed
    // from it.
    KorvaneAudioProcessor processor;
    KorvaneLookAndFeel lookAndFeel;
    TapTimelineEditor timeline { processor };
    // Fake animation clock in milliseconds, set by startAnimationClock and advanced by tick.
    double clockMs = 0.0;
};
} // namespace

//==============================================================================
// Geometry

TEST_F (TapTimelineEditorTest, PlotAreaLeavesMarginsAHeaderAndAFooterDownToNothing)
{
    // Each case pairs a component size with the expected plot: 14 px side margins and a top at y
    // 36. At 1084 x 218 that leaves 1056 x 154 with 28 px below. As the size runs out, width and
    // height clamp at zero instead of going negative.
    const std::pair<juce::Point<int>, juce::Rectangle<float>> cases[] = {
        { { 1084, 218 }, { 14.0f, 36.0f, 1056.0f, 154.0f } },
        { { 100, 70 }, { 14.0f, 36.0f, 72.0f, 6.0f } },
        { { 100, 60 }, { 14.0f, 36.0f, 72.0f, 0.0f } }, // the footer takes what the header leaves
        { { 20, 40 }, { 14.0f, 32.0f, 0.0f, 0.0f } },   // the header takes all
        { { 0, 0 }, { 14.0f, 8.0f, 0.0f, 0.0f } },
    };

    for (const auto& [size, plot] : cases)
    {
        // Labels any failure with the size under test.
        SCOPED_TRACE (testing::Message() << size.x << " x " << size.y);
        timeline.setSize (size.x, size.y);
        EXPECT_EQ (timeline.getPlotArea(), plot);
    }
}

TEST_F (TapTimelineEditorTest, MapsTimeLevelAndPanToThePlotAndClampsOnTheWayBack)
{
    // At the fixture size the time axis spans 0 to 1500 ms over 1056 px from x 14, so 750 ms is 14
    // + 528 = 542. Level 0 sits on the plot's bottom (190) and level 1 on its top (36).
    EXPECT_FLOAT_EQ (timeline.timeToX (0.0f), 14.0f);
    EXPECT_FLOAT_EQ (timeline.timeToX (750.0f), 542.0f);
    EXPECT_FLOAT_EQ (timeline.timeToX (1500.0f), 1070.0f);
    EXPECT_FLOAT_EQ (timeline.levelToY (0.0f), 190.0f);
    EXPECT_FLOAT_EQ (timeline.levelToY (1.0f), 36.0f);

    // The inverse mapping clamps: an x left of the plot reads 0 ms, and an x past its right edge
    // reads 1500 ms.
    const std::pair<float, float> xToTime[] = { { 14.0f, 0.0f }, { 542.0f, 750.0f }, { 1070.0f, 1500.0f }, { -50.0f, 0.0f }, { 2000.0f, 1500.0f } };
    for (const auto& [x, timeMs] : xToTime)
        EXPECT_FLOAT_EQ (timeline.xToTimeMs (x), timeMs) << "x " << x;

    // y 113 is half way between 190 and 36, so level 0.5; points above or below the plot clamp to
    // 1 or 0.
    const std::pair<float, float> yToLevel[] = { { 190.0f, 0.0f }, { 113.0f, 0.5f }, { 36.0f, 1.0f }, { 0.0f, 1.0f }, { 400.0f, 0.0f } };
    for (const auto& [y, level] : yToLevel)
        EXPECT_FLOAT_EQ (timeline.yToLevel (y), level) << "y " << y;

    // Pan uses the same horizontal span as time: x 806 is (806 - 14) / 1056 = 0.75 of the way
    // across, giving 2 * 0.75 - 1 = 0.5.
    const std::pair<float, float> xToPan[] = { { 14.0f, -1.0f }, { 542.0f, 0.0f }, { 806.0f, 0.5f }, { 1070.0f, 1.0f }, { -5.0f, -1.0f }, { 1200.0f, 1.0f } };
    for (const auto& [x, pan] : xToPan)
        EXPECT_FLOAT_EQ (timeline.xToPan (x), pan) << "x " << x;
}

TEST_F (TapTimelineEditorTest, HeaderHoldsTrashDiceAndACompactSyncLockSwitchBoundToItsParameter)
{
    // The trash ends 11 px short of the right edge, the dice sits 10 px to its left, and the
    // switch (x 979 to 1009) sits 10 px left of the dice.
    EXPECT_EQ (timeline.getTrashBounds(), juce::Rectangle<float> (1051.0f, 5.0f, 22.0f, 22.0f));
    EXPECT_EQ (timeline.getDiceBounds(), juce::Rectangle<float> (1019.0f, 5.0f, 22.0f, 22.0f));

    ASSERT_GE (timeline.getNumChildComponents(), 1);
    // The switch is looked up as the first child, so this check depends on the order of the
    // children.
    auto* syncLock = dynamic_cast<juce::ToggleButton*> (timeline.getChildComponent (0));
    ASSERT_NE (syncLock, nullptr);
    EXPECT_EQ (syncLock->getBounds(), juce::Rectangle<int> (979, 8, 30, 16));
    EXPECT_TRUE ((bool) syncLock->getProperties()["compact"]);
    EXPECT_TRUE (syncLock->isVisible());
    EXPECT_EQ (syncLock->getTooltip(),
               "Sync Lock: snap new/dragged taps to the note-division grid. Independent of the main DELAY section's Sync.");
    EXPECT_EQ (timeline.getTooltip(), "Drag to set time/level. Shift+drag to set pan. Click empty space to add a tap. Click the little x to "
                                      "remove one, the trash icon to clear them all, or the dice icon to roll a random pattern.");

    // A parameter change reaches the switch with no refresh call.
    setSyncLock (false);
    EXPECT_FALSE (syncLock->getToggleState());
    setSyncLock (true);
    EXPECT_TRUE (syncLock->getToggleState());

    // A synchronous toggle writes 0 back to the parameter, so the binding works in both
    // directions.
    syncLock->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::multiTapSync), 0.0f);
}

//==============================================================================
// Reading the tap store

TEST_F (TapTimelineEditorTest, StartsWithTheTapsOfTheStoreAndFollowsItOnRefresh)
{
    // The processor's default store has tap 1 on at 150 ms with pan -0.3, and tap 8 off at 1200
    // ms.
    EXPECT_TRUE (timeline.getTap (0).enabled);
    EXPECT_FLOAT_EQ (timeline.getTap (0).timeMs, 150.0f);
    EXPECT_FLOAT_EQ (timeline.getTap (0).pan, -0.3f);
    EXPECT_FALSE (timeline.getTap (7).enabled);
    EXPECT_FLOAT_EQ (timeline.getTap (7).timeMs, 1200.0f);

    storeTap (7, { true, 42.0f, 0.9f, 0.25f });
    EXPECT_FALSE (timeline.getTap (7).enabled); // not before the refresh

    timeline.refreshFromParameters();
    EXPECT_TRUE (timeline.getTap (7).enabled);
    EXPECT_FLOAT_EQ (timeline.getTap (7).timeMs, 42.0f);
    EXPECT_FLOAT_EQ (timeline.getTap (7).level, 0.9f);
    EXPECT_FLOAT_EQ (timeline.getTap (7).pan, 0.25f);
}

//==============================================================================
// Mouse down: trash, dice, remove, grab, add, in that order

TEST_F (TapTimelineEditorTest, TrashSwitchesEveryTapOffAndKeepsTheirValues)
{
    const auto before = storedTaps();

    // A trash click switches each slot off but leaves its time, level and pan in the store, and it
    // starts no drag.
    press (timeline.getTrashBounds().getCentre());

    for (int slot = 0; slot < numTaps; ++slot)
    {
        const auto tap = stored (slot);
        EXPECT_FALSE (tap.enabled) << "slot " << slot;
        EXPECT_EQ (tap.timeMs, before[(size_t) slot].timeMs);
        EXPECT_EQ (tap.level, before[(size_t) slot].level);
        EXPECT_EQ (tap.pan, before[(size_t) slot].pan);
        EXPECT_FALSE (timeline.getTap (slot).enabled);
    }

    // With every slot off, the first free slot is slot 0.
    EXPECT_EQ (timeline.findFirstDisabledTap(), 0);
    EXPECT_EQ (timeline.getDraggingTap(), -1);
}

TEST_F (TapTimelineEditorTest, RemoveButtonSwitchesItsTapOffWithoutStartingADrag)
{
    const auto before = stored (3);

    press (timeline.getRemoveButtonCentre (3) + juce::Point<float> (6.0f, 6.0f)); // within 10 of its centre

    // Only the enabled flag of slot 3 changes; the other six default taps stay on.
    EXPECT_EQ (stored (3), (StoredTap { false, before.timeMs, before.level, before.pan }));
    EXPECT_EQ (countStoredEnabled(), 6);
    EXPECT_EQ (timeline.getDraggingTap(), -1);
}

TEST_F (TapTimelineEditorTest, RemoveButtonsWinOverAnEarlierTapsMarker)
{
    // Tap 2's "x" sits exactly on tap 1's marker.
    const auto marker = pointFor (750.0f, 0.5f);
    const auto neighbour = marker + juce::Point<float> (-14.0f, 14.0f);
    // The neighbour's time and level come from the editor's inverse mapping, so its marker lands
    // on the computed point.
    storeOnly ({ { 0, { true, 750.0f, 0.5f, 0.0f } }, { 1, { true, timeline.xToTimeMs (neighbour.x), timeline.yToLevel (neighbour.y), 0.0f } } });

    // Pressing the shared point removes slot 1 instead of grabbing slot 0, because remove buttons
    // are checked before markers.
    press (marker);

    EXPECT_TRUE (stored (0).enabled);
    EXPECT_FALSE (stored (1).enabled);
    EXPECT_EQ (timeline.getDraggingTap(), -1);
}

// A state or preset file can hold "nan" or "inf" for a tap; the store never
// takes them, so every tap the timeline shows has a position to grab it by.
TEST_F (TapTimelineEditorTest, ValuesThatAreNotNumbersNeverLeaveATapWithoutAPosition)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    // Each case gives the stored time and level and what the timeline should show. A NaN field
    // keeps the value from the refresh before it (300 ms, level 0.5). A time of +infinity shows as
    // 2000 ms, and a level of -infinity shows as 0.
    struct Case { float timeMs, level; float shownTimeMs, shownLevel; const char* what; };
    const Case cases[] = {
        { nan, 0.8f, 300.0f, 0.8f, "a NaN time keeps the time" },
        { 700.0f, nan, 700.0f, 0.5f, "a NaN level keeps the level" },
        { -nan, -nan, 300.0f, 0.5f, "both -NaN" },
        { infinity, 0.5f, 2000.0f, 0.5f, "an infinite time is the longest" },
        { 700.0f, -infinity, 700.0f, 0.0f, "a level of -infinity is 0" },
    };
    setSyncLock (false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Writes a finite tap and refreshes first, so the timeline has values from before the
        // non-numbers arrive.
        storeOnly ({ { 0, { true, 300.0f, 0.5f, 0.0f } } });
        storeTap (0, { true, c.timeMs, c.level, 0.0f });
        timeline.refreshFromParameters();

        EXPECT_EQ (timeline.getTap (0).timeMs, c.shownTimeMs);
        EXPECT_EQ (timeline.getTap (0).level, c.shownLevel);
        // The tap's accessibility element stays visible as well.
        EXPECT_TRUE (timeline.getTapElement (0).isVisible());

        // A press on the marker must grab the tap; after the release exactly one tap is still
        // enabled.
        press (timeline.getMarkerCentre (0));
        EXPECT_EQ (timeline.getDraggingTap(), 0);
        release();
        EXPECT_EQ (countStoredEnabled(), 1);
    }
}

TEST_F (TapTimelineEditorTest, RemoveButtonsNeverShareAPointWithTheHeaderControls)
{
    // Distance from a point to the nearest point of a rectangle: clamping the point into the box
    // gives that nearest point, so a point inside the box is at distance 0.
    const auto distanceTo = [] (juce::Rectangle<float> box, juce::Point<float> p)
    { return p.getDistanceFrom ({ juce::jlimit (box.getX(), box.getRight(), p.x), juce::jlimit (box.getY(), box.getBottom(), p.y) }); };

    const juce::Rectangle<float> headerControls[] = { timeline.getTrashBounds(), timeline.getDiceBounds(),
                                                      timeline.getSyncLockBounds().toFloat() };
    const StoredTap neighbour0 { true, 200.0f, 0.6f, 0.1f }, neighbour1 { true, 600.0f, 0.3f, -0.4f };
    setSyncLock (false);
    timeline.setVisible (true); // so that clicks find their component

    // Sweeps the top of the plot right under the header controls: levels 0.9 to 1.0, and times
    // from 1350 to 1490 ms in 2.5 ms steps.
    for (const auto level : { 0.9f, 0.95f, 0.98f, 1.0f })
    {
        for (auto timeMs = 1350.0f; timeMs <= 1490.0f; timeMs += 2.5f)
        {
            SCOPED_TRACE (testing::Message() << "level " << level << " at " << timeMs << " ms");
            // Two other taps stay on, to show that the click removes only slot 3.
            storeOnly ({ { 0, neighbour0 }, { 1, neighbour1 }, { 3, { true, timeMs, level, 0.5f } } });
            const auto button = timeline.getRemoveButtonCentre (3);

            for (const auto& control : headerControls)
                EXPECT_GT (distanceTo (control, button), TapTimelineEditor::removeHitRadius) << control.toString();

            // The click reaches the timeline itself, not the switch, and
            // removes that one tap: no roll of the dice, no clearing.
            const auto* clicked = timeline.getComponentAt (button);
            EXPECT_EQ (clicked, &timeline);
            // Skips the press when the hit test fails: press calls the timeline's handler
            // directly, so pressing anyway would say nothing about what a real click reaches.
            if (clicked != &timeline)
                continue;

            press (button);
            release();

            EXPECT_FALSE (stored (3).enabled);
            EXPECT_EQ (stored (0), neighbour0);
            EXPECT_EQ (stored (1), neighbour1);
            EXPECT_EQ (countStoredEnabled(), 2);
            // The Sync Lock parameter is still 0, so nothing toggled the switch.
            EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::multiTapSync), 0.0f);
        }
    }
}

TEST_F (TapTimelineEditorTest, RemoveButtonsAwayFromTheHeaderStayUpAndToTheRight)
{
    // Positions at mid level, at the top edge away from the header (700 ms and 0 ms) and at the
    // bottom all keep the button 14 px right of the marker and 14 px above it.
    const std::pair<float, float> positions[] = { { 1350.0f, 0.5f }, { 1490.0f, 0.75f }, { 700.0f, 1.0f }, { 0.0f, 1.0f }, { 1000.0f, 0.0f } };

    for (const auto& [timeMs, level] : positions)
    {
        storeOnly ({ { 2, { true, timeMs, level, 0.0f } } });
        EXPECT_EQ (timeline.getRemoveButtonCentre (2), pointFor (timeMs, level) + juce::Point<float> (14.0f, -14.0f))
            << timeMs << " ms, level " << level;
    }
}

TEST_F (TapTimelineEditorTest, PressWithin18PixelsOfAMarkerGrabsItAndWritesNothing)
{
    const auto before = storedTaps();
    const auto marker = timeline.getMarkerCentre (3);

    // 17.9 px from the centre is inside the 18 px grab radius: the press grabs slot 3 and writes
    // nothing, since a grab alone does not move the tap.
    press (marker + juce::Point<float> (17.9f, 0.0f));

    EXPECT_EQ (timeline.getDraggingTap(), 3);
    EXPECT_FALSE (timeline.isDraggingPan());
    EXPECT_EQ (storedTaps(), before);

    // A little further out is empty plot: a new tap in the free slot.
    release();
    // 18.1 px is outside the radius, on empty plot, so the press adds a tap in slot 7, the only
    // default slot that is off.
    press (marker + juce::Point<float> (18.1f, 0.0f));
    EXPECT_EQ (timeline.getDraggingTap(), 7);
    EXPECT_TRUE (stored (7).enabled);
}

TEST_F (TapTimelineEditorTest, PressOnEmptyPlotAddsATapInTheFirstFreeSlotKeepingItsPan)
{
    setSyncLock (false);
    // Slots 7 and 2 are both off. The add must pick slot 2, the lowest free slot, not the last one
    // written.
    storeTap (7, { false, 1200.0f, 0.5f, 0.4f });
    storeTap (2, { false, 550.0f, 0.5f, -0.2f });
    timeline.refreshFromParameters();

    press (pointFor (1000.0f, 0.3f), UiTest::shift); // shift does not matter when adding

    // The new tap takes its time and level from the press point and keeps the pan already stored
    // in that slot (-0.2).
    const auto added = stored (2);
    EXPECT_TRUE (added.enabled);
    EXPECT_NEAR (added.timeMs, 1000.0f, 0.01f);
    EXPECT_NEAR (added.level, 0.3f, 0.0001f);
    EXPECT_EQ (added.pan, -0.2f);
    EXPECT_FALSE (stored (7).enabled);

    // The same press goes on as a drag of the new tap.
    EXPECT_EQ (timeline.getDraggingTap(), 2);
    EXPECT_FALSE (timeline.isDraggingPan());
    // A dragTo without a new press moves the tap that was just added.
    dragTo (pointFor (1100.0f, 0.6f));
    EXPECT_NEAR (stored (2).timeMs, 1100.0f, 0.01f);
}

TEST_F (TapTimelineEditorTest, PressOnEmptyPlotWithAllEightTapsOnDoesNothing)
{
    // With slot 7 on as well, all eight slots are on and there is no free slot.
    storeTap (7, { true, 1200.0f, 0.5f, 0.0f });
    timeline.refreshFromParameters();
    ASSERT_EQ (timeline.findFirstDisabledTap(), -1);
    const auto before = storedTaps();

    // An empty-plot press then neither writes nor grabs.
    press (pointFor (1400.0f, 0.9f));

    EXPECT_EQ (storedTaps(), before);
    EXPECT_EQ (timeline.getDraggingTap(), -1);
}

TEST_F (TapTimelineEditorTest, PressOutsideThePlotAndTheHeaderButtonsDoesNothing)
{
    const auto before = storedTaps();

    // Points in the header strip, in the footer, in the left and right margins, and in the 10 px
    // gap between the dice (ending at 1041) and the trash (starting at 1051).
    for (const auto position : { juce::Point<float> (300.0f, 20.0f), juce::Point<float> (300.0f, 200.0f), juce::Point<float> (5.0f, 100.0f),
                                 juce::Point<float> (1075.0f, 100.0f), juce::Point<float> (1045.0f, 15.0f) })
    {
        press (position);
        release();
        EXPECT_EQ (storedTaps(), before) << "at " << position.toString();
    }
}

//==============================================================================
// Sync Lock

TEST_F (TapTimelineEditorTest, SyncLockSnapsToTheNearestMultipleOfTheDelayWithinTheAxis)
{
    struct Case
    {
        bool syncLock;
        float delayMs, timeMs, expectedMs;
    };

    // The grid is the current delay time. 500 / 375 = 1.33 rounds to 1 (375 ms), 600 gives 1.6 and
    // rounds to 2 (750 ms), and 562.5 gives exactly 1.5, which rounds up to 750. With a 2000 ms
    // delay, 999 ms gives 0.4995 and rounds to 0, while 1000 ms gives 0.5 and rounds to 2000 ms,
    // which clamps to the 1500 ms axis end.
    const Case cases[] = {
        { true, 375.0f, 500.0f, 375.0f },    { true, 375.0f, 600.0f, 750.0f },  { true, 375.0f, 562.5f, 750.0f }, // half way: away from zero
        { true, 375.0f, 1499.0f, 1500.0f },  { true, 375.0f, 100.0f, 0.0f },    { true, 2000.0f, 999.0f, 0.0f },
        { true, 2000.0f, 1000.0f, 1500.0f }, // 2000 is beyond the axis
        { true, 0.0f, 123.4f, 123.0f },      { true, 0.5f, 2.6f, 3.0f }, // the grid is never finer than 1 ms
        { false, 375.0f, 500.0f, 500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.syncLock << " delay " << c.delayMs << " time " << c.timeMs);
        setSyncLock (c.syncLock);
        // The delay is written straight onto the processor, and the next quantizedTimeMs call
        // already uses it, with no refresh in between.
        processor.currentDelayMs = c.delayMs;
        EXPECT_FLOAT_EQ (timeline.quantizedTimeMs (c.timeMs), c.expectedMs);
    }
}

TEST_F (TapTimelineEditorTest, AddedTapsLandOnTheSyncLockGrid)
{
    setSyncLock (true);
    processor.currentDelayMs = 375.0f;

    for (const auto& [clickMs, expectedMs] : { std::pair (500.0f, 375.0f), std::pair (600.0f, 750.0f) })
    {
        // Slot 7 is reset to off before each click, so it is again the only free slot.
        storeTap (7, { false, 0.0f, 0.5f, 0.0f });
        timeline.refreshFromParameters();

        press (pointFor (clickMs, 0.5f));
        release();

        // Exact comparison: the stored time must be the grid value itself.
        EXPECT_EQ (stored (7).timeMs, expectedMs) << "click at " << clickMs << " ms";
    }
}

//==============================================================================
// Dragging

TEST_F (TapTimelineEditorTest, DragMovesTimeAndLevelClampedToThePlot)
{
    setSyncLock (false);
    const auto pan = stored (3).pan;
    press (timeline.getMarkerCentre (3));

    // Dragging far past the top left clamps to 0 ms and level 1, and far past the bottom right
    // clamps to 1500 ms and level 0; pan is never touched.
    dragTo ({ -100.0f, -100.0f });
    EXPECT_EQ (stored (3), (StoredTap { true, 0.0f, 1.0f, pan }));

    dragTo ({ 5000.0f, 5000.0f });
    EXPECT_EQ (stored (3), (StoredTap { true, 1500.0f, 0.0f, pan }));
    // The editor's own copy of the tap follows the store during the drag.
    EXPECT_FLOAT_EQ (timeline.getTap (3).timeMs, 1500.0f);

    release();
    // After the release, a drag event moves nothing.
    dragTo (pointFor (300.0f, 0.5f));
    EXPECT_EQ (stored (3), (StoredTap { true, 1500.0f, 0.0f, pan }));
}

TEST_F (TapTimelineEditorTest, DraggedTimesSnapWithSyncLock)
{
    setSyncLock (true);
    processor.currentDelayMs = 375.0f;
    press (timeline.getMarkerCentre (3));

    // 500 ms snaps to 375 ms, while the level, which has no grid, follows the pointer.
    dragTo (pointFor (500.0f, 0.25f));

    EXPECT_EQ (stored (3).timeMs, 375.0f);
    EXPECT_NEAR (stored (3).level, 0.25f, 0.0001f);
}

TEST_F (TapTimelineEditorTest, ShiftHeldAtTheGrabMakesTheWholeDragEditPanOnly)
{
    const auto before = stored (3);
    // Shift at the press puts the whole gesture into pan mode.
    press (timeline.getMarkerCentre (3), UiTest::shift);
    EXPECT_TRUE (timeline.isDraggingPan());

    dragTo ({ timeline.timeToX (1125.0f), 20.0f }); // three quarters along: pan 0.5
    // The y of 20 lies above the plot, but in pan mode it changes neither level nor time.
    EXPECT_EQ (stored (3), (StoredTap { true, before.timeMs, before.level, 0.5f }));

    dragTo ({ 0.0f, 300.0f }); // shift released: still pan
    // x 0 is left of the plot and clamps to pan -1.
    EXPECT_EQ (stored (3), (StoredTap { true, before.timeMs, before.level, -1.0f }));
}

TEST_F (TapTimelineEditorTest, ShiftPressedAfterTheGrabChangesNothing)
{
    setSyncLock (false);
    const auto before = stored (3);
    press (timeline.getMarkerCentre (3));

    // Shift that arrives in the middle of a drag still edits time and level and leaves pan as it
    // was.
    dragTo (pointFor (300.0f, 0.5f), UiTest::shift);

    const auto after = stored (3);
    EXPECT_NEAR (after.timeMs, 300.0f, 0.01f);
    EXPECT_NEAR (after.level, 0.5f, 0.0001f);
    EXPECT_EQ (after.pan, before.pan);
}

TEST_F (TapTimelineEditorTest, RefreshLeavesTheDraggedTapAlone)
{
    setSyncLock (false);
    press (timeline.getMarkerCentre (3));
    dragTo (pointFor (900.0f, 0.5f));

    storeTap (3, { true, 100.0f, 0.1f, 0.0f }); // e.g. automation during the drag
    storeTap (0, { true, 200.0f, 0.2f, 0.0f });
    // The refresh takes the new store values for every tap except the grabbed one: slot 0 moves to
    // 200 ms, while slot 3 keeps the 900 ms that the drag set.
    timeline.refreshFromParameters();

    EXPECT_NEAR (timeline.getTap (3).timeMs, 900.0f, 0.01f);
    EXPECT_FLOAT_EQ (timeline.getTap (0).timeMs, 200.0f);

    // Once the tap is released, the next refresh reads slot 3's stored 100 ms.
    release();
    timeline.refreshFromParameters();
    EXPECT_FLOAT_EQ (timeline.getTap (3).timeMs, 100.0f);
}

//==============================================================================
// Dice

TEST_F (TapTimelineEditorTest, DiceEnablesOneToEightTapsAndResetsTheOthers)
{
    setSyncLock (false);
    // Indexed by the number of enabled taps after a roll, 0 to numTaps; only the counts 1 and 8
    // are checked below.
    std::array<int, numTaps + 1> rollsWithCount {};

    for (int roll = 0; roll < 300; ++roll)
    {
        // A dice click writes the store at once and starts no drag.
        press (timeline.getDiceBounds().getCentre());
        EXPECT_EQ (timeline.getDraggingTap(), -1);

        const auto count = countStoredEnabled();
        ASSERT_GE (count, 1);
        ASSERT_LE (count, numTaps);
        ++rollsWithCount[(size_t) count];

        for (int slot = 0; slot < numTaps; ++slot)
        {
            const auto tap = stored (slot);

            if (! tap.enabled)
            {
                // Unused slots are reset to off, 0 ms, level 0.5 and pan 0, the same blank tap
                // that storeOnly writes.
                EXPECT_EQ (tap, (StoredTap { false, 0.0f, 0.5f, 0.0f }));
                continue;
            }

            // Enabled taps fall in half-open ranges: time in [0, 1500) ms, level in [0.15, 0.9),
            // pan in [-1, 1).
            EXPECT_GE (tap.timeMs, 0.0f);
            EXPECT_LT (tap.timeMs, 1500.0f);
            EXPECT_GE (tap.level, 0.15f);
            EXPECT_LT (tap.level, 0.9f);
            EXPECT_GE (tap.pan, -1.0f);
            EXPECT_LT (tap.pan, 1.0f);
        }
    }

    // Over 300 rolls each count turns up (a missing one has odds below 1e-12).
    EXPECT_GT (rollsWithCount[1], 0);
    EXPECT_GT (rollsWithCount[8], 0);
}

TEST_F (TapTimelineEditorTest, DiceTimesLandOnTheSyncLockGrid)
{
    setSyncLock (true);
    processor.currentDelayMs = 375.0f;

    for (int roll = 0; roll < 50; ++roll)
    {
        press (timeline.getDiceBounds().getCentre());

        for (int slot = 0; slot < numTaps; ++slot)
            if (const auto tap = stored (slot); tap.enabled)
                EXPECT_EQ (std::fmod (tap.timeMs, 375.0f), 0.0f) << tap.timeMs;
    }
}

TEST_F (TapTimelineEditorTest, DiceDrawsTheCountThenTheShuffleThenTimeLevelAndPanPerTap)
{
    setSyncLock (false);
    constexpr juce::int64 seed = 20240611;
    // Seeding the shared system Random makes the roll repeatable; the local Random below, given
    // the same seed, replays the draws in the same order that the dice is expected to use.
    juce::Random::getSystemRandom().setSeed (seed);

    press (timeline.getDiceBounds().getCentre());

    juce::Random expected (seed);
    // The first draw picks the last enabled position, 0 to numTaps - 1, so between 1 and numTaps
    // taps end up on.
    const auto lastEnabledPosition = expected.nextInt (numTaps);
    std::array<int, numTaps> permutation {};
    std::iota (permutation.begin(), permutation.end(), 0);
    // Shuffle from the top down: position i swaps with a position from 0 to i, which decides the
    // slot that each position fills.
    for (int i = numTaps - 1; i >= 1; --i)
        std::swap (permutation[(size_t) i], permutation[(size_t) expected.nextInt (i + 1)]);

    for (int position = 0; position < numTaps; ++position)
    {
        const auto slot = permutation[(size_t) position];
        SCOPED_TRACE (testing::Message() << "position " << position << " slot " << slot);

        // Positions after the last enabled one leave their slot reset.
        if (position > lastEnabledPosition)
        {
            EXPECT_EQ (stored (slot), (StoredTap { false, 0.0f, 0.5f, 0.0f }));
            continue;
        }

        // Each enabled tap draws time, level and pan in that order, with the level mapped into
        // [0.15, 0.9) as 0.15 + 0.75 * x. The comparison is exact, so the order and the arithmetic
        // must match.
        const auto timeMs = expected.nextFloat() * 1500.0f;
        const auto level = 0.15f + 0.75f * expected.nextFloat();
        const auto pan = expected.nextFloat() * 2.0f - 1.0f;
        EXPECT_EQ (stored (slot), (StoredTap { true, timeMs, level, pan }));
    }
}

//==============================================================================
// Animation

TEST_F (TapTimelineEditorTest, PlayheadStandsStillWhileTheEngineIsSilent)
{
    // With no echo on the wet meter, the playhead stays at 0 and every pulse stays at 1, the value
    // of a pulse that is not running.
    startAnimationClock();
    for (int i = 0; i < 10; ++i)
        tick (33.0);

    EXPECT_EQ (timeline.getPlayheadMs(), 0.0);
    for (int slot = 0; slot < numTaps; ++slot)
        EXPECT_EQ (timeline.getPulse (slot), 1.0f);
}

TEST_F (TapTimelineEditorTest, PlayheadCrossingAnEnabledTapStartsItsPulse)
{
    storeOnly ({ { 0, { true, 10.0f, 0.5f, 0.0f } }, { 1, { true, 150.0f, 0.5f, 0.0f } }, { 2, { true, 90.0f, 0.5f, 0.0f } } });
    storeTap (3, { false, 20.0f, 0.5f, 0.0f }); // passed too, but off
    timeline.refreshFromParameters();
    // Clock first, engine second, so the long first step moves no playhead.
    startAnimationClock();
    makeEngineEcho();
    // A 200 ms delay makes the playhead cycle last 200 ms.
    processor.currentDelayMs = 200.0f;

    struct Step
    {
        double elapsedMs, playheadMs;
        std::array<float, 4> pulses;
    };

    // Pulses run from 0 to 1 over 180 ms. Slots 0 and 2 start at the first step, so after the next
    // 100 ms they read 100/180. Slot 1 starts at the wrap and reads 50/180 after 50 ms. Slot 3 is
    // crossed at 20 ms but stays at 1 because it is off.
    const Step steps[] = {
        { 100.0, 100.0, { 0.0f, 1.0f, 0.0f, 1.0f } },                  // 0 -> 100 passes 10 and 90
        { 100.0, 0.0, { 100.0f / 180.0f, 0.0f, 100.0f / 180.0f, 1.0f } }, // wraps at 200: passes 150
        { 50.0, 50.0, { 0.0f, 50.0f / 180.0f, 150.0f / 180.0f, 1.0f } },  // passes 10 again
    };

    for (const auto& step : steps)
    {
        tick (step.elapsedMs);
        SCOPED_TRACE (testing::Message() << "playhead " << step.playheadMs);
        EXPECT_DOUBLE_EQ (timeline.getPlayheadMs(), step.playheadMs);

        for (int slot = 0; slot < 4; ++slot)
            EXPECT_NEAR (timeline.getPulse (slot), step.pulses[(size_t) slot], 1.0e-6f) << "slot " << slot;
    }
}

TEST_F (TapTimelineEditorTest, PlayheadCycleIsTheDelayTimeButNeverUnder20Ms)
{
    startAnimationClock();
    makeEngineEcho();

    processor.currentDelayMs = 5.0f;
    // The cycle is floored at 20 ms, so 30 ms on the clock wraps to 30 - 20 = 10.
    tick (30.0);
    EXPECT_DOUBLE_EQ (timeline.getPlayheadMs(), 10.0);

    // A step never counts for more than 100 ms, however late the timer is.
    processor.currentDelayMs = 3000.0f;
    // The 2000 ms step is cut to 100 ms, and a 3000 ms cycle does not wrap, so the playhead reads
    // 10 + 100 = 110.
    tick (2000.0);
    EXPECT_DOUBLE_EQ (timeline.getPlayheadMs(), 110.0);
}

TEST_F (TapTimelineEditorTest, RisingTapMeterStartsAPulseEvenForADisabledTap)
{
    std::array<float, numTaps> meters {};
    // Installs a reader that returns the local array's entries, so the test sets each tap's meter
    // directly.
    timeline.setTapMeterReader ([&meters] (int slot) { return meters[(size_t) slot]; });
    startAnimationClock();

    // Steps of 36 ms move a pulse on by a fifth.
    const std::pair<float, float> steps[] = {
        { 0.0f, 1.0f }, { 0.06f, 0.0f }, { 0.06f, 0.2f }, { 0.05f, 0.4f }, { 0.051f, 0.0f }, { 0.3f, 0.2f }, { 0.0f, 0.4f },
    };

    // The cases trace the trigger. 0 to 0.06 starts a pulse (0). Holding 0.06 or falling to 0.05
    // only advances it. 0.05 to 0.051 restarts it, yet 0.051 to 0.3 does not, so not every
    // increase restarts a pulse.
    for (const auto& [meter, expectedPulse] : steps)
    {
        meters[0] = meters[7] = meter;
        tick (36.0);
        EXPECT_NEAR (timeline.getPulse (0), expectedPulse, 1.0e-6f) << "meter " << meter;
        EXPECT_NEAR (timeline.getPulse (7), expectedPulse, 1.0e-6f) << "meter " << meter;
        // Slot 3's meter stays at 0, so its pulse stays at rest, while slot 7, off by default,
        // pulses just like slot 0.
        EXPECT_EQ (timeline.getPulse (3), 1.0f);
    }
}

TEST_F (TapTimelineEditorTest, PulseRunsFor180MsThenStops)
{
    std::array<float, numTaps> meters {};
    timeline.setTapMeterReader ([&meters] (int slot) { return meters[(size_t) slot]; });
    startAnimationClock();

    meters[2] = 0.5f;
    tick (33.0);
    // The pulse starts on the tick that sees the rise.
    ASSERT_EQ (timeline.getPulse (2), 0.0f);

    tick (90.0);
    // 90 ms later it reads 90/180 = 0.5. At 179 ms it is still below 1, and at 212 ms it is back
    // at rest at exactly 1, even though the meter still reads 0.5.
    EXPECT_FLOAT_EQ (timeline.getPulse (2), 0.5f);
    tick (89.0);
    EXPECT_LT (timeline.getPulse (2), 1.0f);
    tick (33.0);
    EXPECT_EQ (timeline.getPulse (2), 1.0f);
}

//==============================================================================
// Painting

TEST_F (TapTimelineEditorTest, MarkerColourRunsFromWarmAtFullLeftToCoolAtFullRight)
{
    storeOnly ({ { 0, { true, 300.0f, 0.5f, -1.0f } }, { 1, { true, 700.0f, 0.5f, 0.0f } }, { 2, { true, 1100.0f, 0.5f, 1.0f } } });

    const auto image = UiTest::paintToImage (timeline);

    // The pixel at each marker centre is its fill: pan -1 gives accentWarm, pan 1 gives
    // accentCool, and pan 0 gives the half-way mix.
    EXPECT_EQ (UiTest::pixelAt (image, timeline.getMarkerCentre (0)), KorvaneColours::accentWarm);
    EXPECT_EQ (UiTest::pixelAt (image, timeline.getMarkerCentre (1)), KorvaneColours::accentWarm.interpolatedWith (KorvaneColours::accentCool, 0.5f));
    EXPECT_EQ (UiTest::pixelAt (image, timeline.getMarkerCentre (2)), KorvaneColours::accentCool);
    // A point with no tap shows the panel background.
    EXPECT_EQ (UiTest::pixelAt (image, pointFor (600.0f, 0.5f)), KorvaneColours::panelBg);
}

TEST_F (TapTimelineEditorTest, ARemoveButtonMovedOffTheHeaderIsDrawnWhereItIsHit)
{
    storeOnly ({ { 0, { true, 1450.0f, 1.0f, 0.0f } } });
    const auto button = timeline.getRemoveButtonCentre (0);
    // At level 1 the marker sits on the plot's top edge, so its button goes below it (+14, +14)
    // instead of above.
    ASSERT_EQ (button, pointFor (1450.0f, 1.0f) + juce::Point<float> (14.0f, 14.0f));

    // Inside the button's disc, clear of the arms of its "x".
    const auto image = UiTest::paintToImage (timeline);
    // 3 px below the button centre is inside its disc and off the arms of its cross, so it has the
    // disc colour.
    EXPECT_TRUE (UiTest::coloursNearlyEqual (UiTest::pixelAt (image, button + juce::Point<float> (0.0f, 3.0f)), KorvaneColours::headerBg));
    // 28 px above, where the button would sit if it were not moved, shows only the panel
    // background.
    EXPECT_TRUE (UiTest::coloursNearlyEqual (UiTest::pixelAt (image, button + juce::Point<float> (0.0f, -28.0f)), KorvaneColours::panelBg));
}

// Only the left button edits: the right one is for context menus, and a
// right-click meant for one must not add, grab, remove or clear anything.
TEST_F (TapTimelineEditorTest, OtherButtonsThanTheLeftOneEditNothing)
{
    setSyncLock (false);
    storeOnly ({ { 0, { true, 500.0f, 0.5f, 0.0f } }, { 1, { true, 1000.0f, 0.8f, 0.2f } } });
    const auto before = storedTaps();

    const juce::Point<float> places[] {
        timeline.getTrashBounds().getCentre(),
        timeline.getDiceBounds().getCentre(),
        pointFor (750.0f, 0.3f),                  // empty plot
        timeline.getMarkerCentre (0),             // a marker
        timeline.getRemoveButtonCentre (1),       // a remove button
    };

    // Right and middle buttons each press, drag 40 x 20 px and release at every place; none may
    // change the store or leave a grabbed tap.
    for (const auto& buttons : { UiTest::rightButton, UiTest::middleButton })
        for (const auto& place : places)
        {
            timeline.mouseDown (UiTest::mouseEventAt (timeline, place, buttons));
            timeline.mouseDrag (UiTest::mouseEventAt (timeline, place + juce::Point<float> (40.0f, 20.0f), buttons));
            timeline.mouseUp (UiTest::mouseEventAt (timeline, place, {}));
            EXPECT_EQ (storedTaps(), before) << place.toString();
            EXPECT_EQ (timeline.getDraggingTap(), -1);
        }

    // The left button still does all of it.
    press (pointFor (750.0f, 0.3f));
    release();
    // The left-button click on empty plot added a third tap, and the trash then cleared all of
    // them.
    EXPECT_EQ (countStoredEnabled(), 3);
    press (timeline.getTrashBounds().getCentre());
    EXPECT_EQ (countStoredEnabled(), 0);
}

//==============================================================================
// Taps later than the axis (1500 .. 2000 ms)

TEST_F (TapTimelineEditorTest, ATapBeyondTheAxisStandsOnItsRightEdgeAndOnlyItCarriesTheMark)
{
    struct Case
    {
        float timeMs;
        bool beyond;
        float markerX; // in ms along the axis
    };
    // Anything later than 1500 ms, even 1500.5, counts as beyond and is drawn at the 1500 ms edge;
    // exactly 1500 is within the axis.
    const Case cases[] { { 1800.0f, true, 1500.0f }, { 2000.0f, true, 1500.0f }, { 1500.5f, true, 1500.0f },
                         { 1500.0f, false, 1500.0f }, { 1400.0f, false, 1400.0f }, { 0.0f, false, 0.0f } };

    for (const auto& c : cases)
    {
        storeOnly ({ { 4, { true, c.timeMs, 0.5f, 0.0f } } });
        SCOPED_TRACE (c.timeMs);
        EXPECT_EQ (timeline.isBeyondAxis (4), c.beyond);
        EXPECT_EQ (timeline.getMarkerCentre (4), pointFor (c.markerX, 0.5f));
        EXPECT_TRUE (timeline.getTapElement (4).isVisible());

        // Beyond the axis its "x" goes to the left of the marker, inside the
        // timeline; within the axis it stays where it always was.
        const auto cross = timeline.getRemoveButtonCentre (4);
        EXPECT_EQ (cross, pointFor (c.markerX, 0.5f) + juce::Point<float> (c.beyond ? -14.0f : 14.0f, -14.0f));
        if (c.beyond)
            EXPECT_LT (cross.x + TapTimelineEditor::removeHitRadius, (float) timeline.getWidth());
    }
}

TEST_F (TapTimelineEditorTest, TheBeyondTheAxisMarkIsDrawnInsideTheMarker)
{
    // The same tap at the end of the axis and beyond it: the pictures differ
    // only inside the marker, where the mark is.
    storeOnly ({ { 4, { true, 1500.0f, 0.5f, 0.0f } } });
    const auto atEnd = UiTest::paintToImage (timeline);
    storeOnly ({ { 4, { true, 1800.0f, 0.5f, 0.0f } } });
    const auto beyond = UiTest::paintToImage (timeline);

    // The zones allowed to change are a 22 x 22 box around the marker and 12 x 12 boxes around the
    // cross in its usual place and in its moved place; a differing pixel anywhere else fails.
    const auto marker = juce::Rectangle<float> (22.0f, 22.0f).withCentre (timeline.getMarkerCentre (4));
    const auto crossAtEnd = juce::Rectangle<float> (12.0f, 12.0f).withCentre (pointFor (1500.0f, 0.5f) + juce::Point<float> (14.0f, -14.0f));
    const auto crossBeyond = juce::Rectangle<float> (12.0f, 12.0f).withCentre (timeline.getRemoveButtonCentre (4));
    int changedInMarker = 0;
    for (int y = 0; y < atEnd.getHeight(); ++y)
        for (int x = 0; x < atEnd.getWidth(); ++x)
        {
            if (atEnd.getPixelAt (x, y) == beyond.getPixelAt (x, y))
                continue;
            // Tests the pixel's centre, hence the half-pixel offset.
            const auto at = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f);
            if (marker.contains (at))
                ++changedInMarker;
            else
                EXPECT_TRUE (crossAtEnd.contains (at) || crossBeyond.contains (at)) << x << ", " << y;
        }
    // More than 10 pixels inside the marker must differ, so the mark is really drawn.
    EXPECT_GT (changedInMarker, 10);
}

TEST_F (TapTimelineEditorTest, ATapBeyondTheAxisIsGrabbedOnTheEdgeDraggedIntoViewAndRemovedWithItsCross)
{
    setSyncLock (false);
    storeOnly ({ { 6, { true, 1800.0f, 0.4f, -0.5f } } });

    // A grab alone changes nothing: the tap keeps its time.
    press (timeline.getMarkerCentre (6) + juce::Point<float> (3.0f, 2.0f));
    EXPECT_EQ (timeline.getDraggingTap(), 6);
    EXPECT_EQ (stored (6), (StoredTap { true, 1800.0f, 0.4f, -0.5f }));

    // Dragging to the 1200 ms point brings the tap back within the axis with the new level.
    dragTo (pointFor (1200.0f, 0.6f));
    release();
    EXPECT_NEAR (stored (6).timeMs, 1200.0f, 0.5f);
    EXPECT_NEAR (stored (6).level, 0.6f, 0.01f);
    EXPECT_FALSE (timeline.isBeyondAxis (6));

    // After the tap is reset to 1800 ms, its cross on the left of the marker removes it and keeps
    // its time, level and pan.
    storeOnly ({ { 6, { true, 1800.0f, 0.4f, -0.5f } } });
    press (timeline.getRemoveButtonCentre (6));
    EXPECT_EQ (stored (6), (StoredTap { false, 1800.0f, 0.4f, -0.5f }));
    EXPECT_EQ (timeline.getDraggingTap(), -1);
}

//==============================================================================
// Keyboard and assistive technology

namespace
{
using Key = juce::KeyPress;
// Shorthand modifier sets for the key cases; Shift alone comes from UiTest.
const juce::ModifierKeys noModifiers;
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
const juce::ModifierKeys shiftCtrl { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier };
} // namespace

TEST_F (TapTimelineEditorTest, ArrowKeysMoveTheTapsTimeLevelAndPanInSmallAndLargeSteps)
{
    struct Case
    {
        int keyCode;
        juce::ModifierKeys modifiers;
        StoredTap expected;
    };

    const StoredTap start { true, 550.0f, 0.5f, -0.2f };
    // Plain arrows move the time by 1 ms and the level by 0.01. Ctrl, or Alt for time, makes that
    // 10 ms and 0.1. Shift turns left and right into pan steps of 0.01, and Ctrl makes those 0.1.
    const Case cases[] = {
        { Key::rightKey, noModifiers, { true, 551.0f, 0.5f, -0.2f } },
        { Key::leftKey, noModifiers, { true, 549.0f, 0.5f, -0.2f } },
        { Key::rightKey, ctrl, { true, 560.0f, 0.5f, -0.2f } },
        { Key::leftKey, alt, { true, 540.0f, 0.5f, -0.2f } },
        { Key::upKey, noModifiers, { true, 550.0f, 0.5f + 0.01f, -0.2f } },
        { Key::downKey, ctrl, { true, 550.0f, 0.5f - 0.1f, -0.2f } },
        { Key::rightKey, UiTest::shift, { true, 550.0f, 0.5f, -0.2f + 0.01f } },
        { Key::leftKey, shiftCtrl, { true, 550.0f, 0.5f, -0.2f - 0.1f } },
    };

    setSyncLock (false);
    for (const auto& c : cases)
    {
        // Slot 5 is a second tap that must stay as it was, which the whole-store comparison below
        // checks.
        storeOnly ({ { 2, start }, { 5, { true, 100.0f, 0.7f, 0.3f } } });
        const auto before = storedTaps();

        // keyPressedOnTap returns true for a key it used.
        EXPECT_TRUE (timeline.keyPressedOnTap (2, Key (c.keyCode, c.modifiers, 0))) << Key (c.keyCode, c.modifiers, 0).getTextDescription();

        auto expected = before;
        expected[2] = c.expected;
        EXPECT_EQ (storedTaps(), expected) << Key (c.keyCode, c.modifiers, 0).getTextDescription();
        EXPECT_EQ (timeline.getDraggingTap(), -1);
    }
}

TEST_F (TapTimelineEditorTest, KeyEditsStopAtTheEndsOfTheAxisLevelAndPan)
{
    setSyncLock (false);
    // Each tap starts less than one large step from an end. The Ctrl moves on slot 0 stop at 1500
    // ms, level 1 and pan 1; those on slot 1 stop at 0 ms, level 0 and pan -1.
    storeOnly ({ { 0, { true, 1495.0f, 0.95f, 0.95f } }, { 1, { true, 5.0f, 0.05f, -0.95f } } });

    timeline.keyPressedOnTap (0, Key (Key::rightKey, ctrl, 0));
    timeline.keyPressedOnTap (0, Key (Key::upKey, ctrl, 0));
    timeline.keyPressedOnTap (0, Key (Key::rightKey, shiftCtrl, 0));
    EXPECT_EQ (stored (0), (StoredTap { true, 1500.0f, 1.0f, 1.0f }));

    timeline.keyPressedOnTap (1, Key (Key::leftKey, ctrl, 0));
    timeline.keyPressedOnTap (1, Key (Key::downKey, ctrl, 0));
    timeline.keyPressedOnTap (1, Key (Key::leftKey, shiftCtrl, 0));
    EXPECT_EQ (stored (1), (StoredTap { true, 0.0f, 0.0f, -1.0f }));

    // A tap later than the axis steps from its own time and goes no later.
    storeOnly ({ { 2, { true, 1800.0f, 0.5f, 0.0f } } });
    timeline.keyPressedOnTap (2, Key (Key::rightKey, noModifiers, 0));
    EXPECT_EQ (stored (2).timeMs, 1800.0f);
    timeline.keyPressedOnTap (2, Key (Key::leftKey, ctrl, 0));
    EXPECT_EQ (stored (2).timeMs, 1790.0f);
}

TEST_F (TapTimelineEditorTest, WithSyncLockLeftAndRightGoToTheNeighbouringGridTimes)
{
    struct Case
    {
        float delayMs, fromMs;
        int keyCode;
        juce::ModifierKeys modifiers;
        float expectedMs;
    };

    // With Sync Lock on, left and right go to the next grid multiple of the delay, with or without
    // Ctrl. 500 goes to 750 or 375, 375 left goes to 0, and moves stop at 0 and 1500. With a 2000
    // ms delay the next multiple above 0 lies past the axis, so right goes to 1500, and left from
    // 1500 goes to 0.
    const Case cases[] = {
        { 375.0f, 500.0f, Key::rightKey, noModifiers, 750.0f }, { 375.0f, 500.0f, Key::leftKey, noModifiers, 375.0f },
        { 375.0f, 375.0f, Key::rightKey, ctrl, 750.0f },        { 375.0f, 375.0f, Key::leftKey, noModifiers, 0.0f },
        { 375.0f, 0.0f, Key::leftKey, noModifiers, 0.0f },      { 375.0f, 1125.0f, Key::rightKey, noModifiers, 1500.0f },
        { 375.0f, 1500.0f, Key::rightKey, noModifiers, 1500.0f }, { 375.0f, 1500.0f, Key::leftKey, noModifiers, 1125.0f },
        { 2000.0f, 0.0f, Key::rightKey, noModifiers, 1500.0f }, { 2000.0f, 1500.0f, Key::leftKey, noModifiers, 0.0f },
    };

    setSyncLock (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delayMs << " from " << c.fromMs << " key " << c.keyCode);
        processor.currentDelayMs = c.delayMs;
        storeOnly ({ { 3, { true, c.fromMs, 0.4f, 0.1f } } });

        timeline.keyPressedOnTap (3, Key (c.keyCode, c.modifiers, 0));
        EXPECT_EQ (stored (3), (StoredTap { true, c.expectedMs, 0.4f, 0.1f }));
        // Where a drag with Sync Lock on can put it.
        EXPECT_EQ (timeline.quantizedTimeMs (c.expectedMs), c.expectedMs);
    }
}

TEST_F (TapTimelineEditorTest, DeleteAndBackspaceRemoveTheTapAsItsRemoveButtonDoes)
{
    // Runs once for Delete and once for Backspace. Each time the store is rebuilt, and the remove
    // button's result is compared with the key's.
    for (const auto keyCode : { (int) Key::deleteKey, (int) Key::backspaceKey })
    {
        storeOnly ({ { 1, { true, 300.0f, 0.6f, 0.25f } }, { 4, { true, 900.0f, 0.3f, -0.5f } } });
        // The button position is read before the key removes the tap.
        const auto removeButton = timeline.getRemoveButtonCentre (4);

        EXPECT_TRUE (timeline.keyPressedOnTap (4, Key (keyCode)));
        const auto byKey = storedTaps();

        storeOnly ({ { 1, { true, 300.0f, 0.6f, 0.25f } }, { 4, { true, 900.0f, 0.3f, -0.5f } } });
        press (removeButton);
        release();
        EXPECT_EQ (byKey, storedTaps());
        EXPECT_EQ (byKey[4], (StoredTap { false, 900.0f, 0.3f, -0.5f }));
    }
}

TEST_F (TapTimelineEditorTest, KeysAnOffTapOrOtherKeysDoNotUse)
{
    storeOnly ({ { 0, { true, 300.0f, 0.6f, 0.25f } } });
    const auto before = storedTaps();

    // Keys on slot 1 are unused because it is off. Shift-up has no meaning, since Shift only
    // changes left and right. 'x' is not a tap key. An arrow sent to the timeline itself, with no
    // tap named, returns false.
    EXPECT_FALSE (timeline.keyPressedOnTap (1, Key (Key::rightKey)));
    EXPECT_FALSE (timeline.keyPressedOnTap (0, Key (Key::upKey, UiTest::shift, 0)));
    EXPECT_FALSE (timeline.keyPressedOnTap (0, Key ('x')));
    EXPECT_FALSE (timeline.keyPressed (Key (Key::rightKey)));
    EXPECT_EQ (storedTaps(), before);
}

TEST_F (TapTimelineEditorTest, InsertOrPlusAddsATapInTheFirstFreeSlotAsAClickInTheMiddleOfThePlot)
{
    setSyncLock (false);
    // Insert, a shifted '+' on the main keyboard and the number pad's add key all count as add.
    for (const auto& key : { Key (Key::insertKey), Key ('+', juce::ModifierKeys::shiftModifier, '+'), Key (Key::numberPadAdd) })
    {
        storeOnly ({ { 0, { true, 300.0f, 0.6f, 0.25f } } });
        storeTap (1, { false, 42.0f, 0.9f, 0.75f });
        timeline.refreshFromParameters();

        EXPECT_TRUE (timeline.keyPressed (key)) << key.getTextDescription();
        const auto byKey = storedTaps();
        // Slot 1 is the first free slot. It takes 750 ms and level 0.5, the plot centre, and keeps
        // its stored pan of 0.75, while the old 42 ms and 0.9 are replaced.
        EXPECT_EQ (byKey[1], (StoredTap { true, 750.0f, 0.5f, 0.75f })) << key.getTextDescription();
        EXPECT_EQ (timeline.getDraggingTap(), -1);

        storeOnly ({ { 0, { true, 300.0f, 0.6f, 0.25f } } });
        storeTap (1, { false, 42.0f, 0.9f, 0.75f });
        timeline.refreshFromParameters();
        // At the fixture size the plot centre is (542, 113), i.e. 750 ms and level 0.5; the click
        // must leave the same store as the key.
        press (timeline.getPlotArea().getCentre());
        release();
        EXPECT_EQ (storedTaps(), byKey);
    }
}

TEST_F (TapTimelineEditorTest, AddingWithAllEightTapsOnDoesNothing)
{
    for (int slot = 0; slot < numTaps; ++slot)
        storeTap (slot, { true, 100.0f * (float) slot, 0.5f, 0.0f });
    timeline.refreshFromParameters();
    const auto before = storedTaps();

    // The key still counts as used, while addTapFromKeyboard returns -1 for no free slot and the
    // store stays unchanged.
    EXPECT_TRUE (timeline.keyPressed (Key (Key::insertKey)));
    EXPECT_EQ (timeline.addTapFromKeyboard(), -1);
    EXPECT_EQ (storedTaps(), before);
}

TEST (TapTimelineDescription, ReadsTheTapsNumberTimeLevelAndPan)
{
    using Tap = TapTimelineEditor::TapPoint;
    // Tap numbers are slot + 1. Time rounds to whole ms (1499.6 reads 1500) and level to two
    // places (0.333 reads 0.33). Pan rounds to whole percent left or right (0.456 reads 46 %), and
    // 0.004, which rounds to 0 %, reads as centre.
    const std::tuple<int, Tap, const char*> cases[] = {
        { 2, { true, 550.0f, 0.5f, -0.2f }, "Tap 3: 550 ms, level 0.50, pan 20 % left" },
        { 0, { true, 0.0f, 1.0f, 0.0f }, "Tap 1: 0 ms, level 1.00, pan centre" },
        { 7, { true, 1499.6f, 0.25f, 1.0f }, "Tap 8: 1500 ms, level 0.25, pan 100 % right" },
        { 4, { true, 375.2f, 0.0f, 0.004f }, "Tap 5: 375 ms, level 0.00, pan centre" },
        { 5, { true, 12.0f, 0.333f, 0.456f }, "Tap 6: 12 ms, level 0.33, pan 46 % right" },
    };

    for (const auto& [slot, tap, text] : cases)
        EXPECT_EQ (TapTimelineEditor::describeTap (slot, tap), text);
}

TEST_F (TapTimelineEditorTest, EachEnabledTapIsAnElementOverItsMarkerThatTakesNoClicks)
{
    setSyncLock (false);
    timeline.setVisible (true);
    storeOnly ({ { 2, { true, 550.0f, 0.5f, -0.2f } }, { 6, { true, 1000.0f, 0.8f, 0.5f } } });

    // Elements exist for every slot, but only enabled ones are visible. Each takes keyboard focus,
    // but not from a mouse click, and lets every click pass through to the timeline.
    for (int slot = 0; slot < numTaps; ++slot)
    {
        auto& element = timeline.getTapElement (slot);
        const auto enabled = slot == 2 || slot == 6;
        EXPECT_EQ (element.isVisible(), enabled) << "slot " << slot;
        EXPECT_TRUE (element.getWantsKeyboardFocus());
        EXPECT_FALSE (element.getMouseClickGrabsKeyboardFocus());

        bool clicksSelf = true, clicksChildren = true;
        element.getInterceptsMouseClicks (clicksSelf, clicksChildren);
        EXPECT_FALSE (clicksSelf || clicksChildren);
        EXPECT_EQ (element.getTitle(), "Tap " + juce::String (slot + 1));

        if (enabled)
        {
            // The element's bounds are centred within 1 px of the marker.
            EXPECT_LT (element.getBounds().toFloat().getCentre().getDistanceFrom (timeline.getMarkerCentre (slot)), 1.0f);
            // The mouse still reaches the timeline itself.
            EXPECT_EQ (timeline.getComponentAt (timeline.getMarkerCentre (slot).roundToInt()), &timeline);
        }
    }

    // The handler presents the tap as a read-only slider whose value text is describeTap's output.
    const auto handler = timeline.getTapElement (2).createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "Tap 3");
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Tap 3: 550 ms, level 0.50, pan 20 % left");

    // The element follows the tap: edited, moved by the store, switched off.
    timeline.keyPressedOnTap (2, Key (Key::rightKey, ctrl, 0));
    // Ctrl-right added 10 ms, and the handler created earlier already reports 560 ms.
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Tap 3: 560 ms, level 0.50, pan 20 % left");
    EXPECT_LT (timeline.getTapElement (2).getBounds().toFloat().getCentre().getDistanceFrom (timeline.getMarkerCentre (2)), 1.0f);

    timeline.keyPressedOnTap (2, Key (Key::deleteKey));
    // Delete switches the tap off and hides its element.
    EXPECT_FALSE (timeline.getTapElement (2).isVisible());
}

TEST_F (TapTimelineEditorTest, TrashAndDiceAreButtonsThatDoWhatAClickOnTheirIconDoes)
{
    struct Case
    {
        juce::Component* button;
        juce::Rectangle<float> icon;
        const char* title;
    };

    timeline.setVisible (true);
    for (const auto& c : { Case { &timeline.getTrashButton(), timeline.getTrashBounds(), "Clear all taps" },
                           Case { &timeline.getDiceButton(), timeline.getDiceBounds(), "Roll a random pattern" } })
    {
        // Each button covers exactly its drawn icon.
        EXPECT_EQ (c.button->getBounds().toFloat(), c.icon);
        // A hit test at the icon's centre still finds the timeline, so mouse clicks go through the
        // timeline's own handler.
        EXPECT_EQ (timeline.getComponentAt (c.icon.getCentre().roundToInt()), &timeline);

        const auto handler = c.button->createAccessibilityHandler();
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
    }

    storeOnly ({ { 1, { true, 300.0f, 0.6f, 0.25f } }, { 4, { true, 900.0f, 0.3f, -0.5f } } });
    // Invoking the press action clears every tap as a trash click does, keeping the stored values.
    timeline.getTrashButton().createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (countStoredEnabled(), 0);
    EXPECT_EQ (stored (4), (StoredTap { false, 900.0f, 0.3f, -0.5f }));

    // Return on the dice and Space on the trash act as presses; other keys, such as 't', go
    // unused.
    EXPECT_TRUE (timeline.getDiceButton().keyPressed (Key (Key::returnKey)));
    EXPECT_GE (countStoredEnabled(), 1);

    storeOnly ({ { 1, { true, 300.0f, 0.6f, 0.25f } } });
    EXPECT_TRUE (timeline.getTrashButton().keyPressed (Key (Key::spaceKey)));
    EXPECT_EQ (countStoredEnabled(), 0);
    EXPECT_FALSE (timeline.getTrashButton().keyPressed (Key ('t')));
}

TEST_F (TapTimelineEditorTest, TabVisitsTheTimelineTheHeaderThenTheTapsByNumber)
{
    // Slots are stored out of order, and slot 5's tap is earlier in time, yet the focus order
    // follows slot number: element 1, then element 5.
    storeOnly ({ { 5, { true, 100.0f, 0.5f, 0.0f } }, { 1, { true, 1200.0f, 0.5f, 0.0f } } });

    // The traverser lists Sync Lock, dice, trash, then the visible tap elements; elements of off
    // taps do not appear.
    const auto order = timeline.createKeyboardFocusTraverser()->getAllComponents (&timeline);
    const std::vector<juce::Component*> expected { &timeline.getSyncLockToggle(), &timeline.getDiceButton(), &timeline.getTrashButton(),
                                                   &timeline.getTapElement (1), &timeline.getTapElement (5) };
    EXPECT_EQ (order, expected);
    // The timeline itself also takes keyboard focus.
    EXPECT_TRUE (timeline.getWantsKeyboardFocus());
    EXPECT_EQ (timeline.getSyncLockToggle().getTitle(), "SYNC LOCK");
}
