// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/FilterTypeSelector.h"
#include "Core/ParamIDs.h"
#include "Style/KorvaneColours.h"
#include "UiTestSupport.h"

namespace
{
// Each test gets a fresh processor and a 212 by 42 selector bound to filterType, with the
// processor's own choice names. The processor is declared first, so it outlives the selector.
class FilterTypeSelectorTest : public testing::Test
{
protected:
    FilterTypeSelectorTest() { selector.setSize (212, 42); }

    // Only mouseDown is sent, with no mouseUp, so these tests show that a choice is taken on the
    // press.
    void click (juce::Point<float> position) { selector.mouseDown (UiTest::mouseEventAt (selector, position)); }

    // Reads the raw choice index, 0 to 3.
    float filterType() const { return UiTest::getRawParameter (processor, ParamIDs::filterType); }

    KorvaneAudioProcessor processor;
    FilterTypeSelector selector { processor.parameters, ParamIDs::filterType, UiTest::choiceNames (processor, ParamIDs::filterType) };
};
} // namespace

TEST_F (FilterTypeSelectorTest, SegmentsShareTheWidthWithFourPixelGaps)
{
    // Three 4-pixel gaps are taken out of the width and the rest is split four ways. At 212 wide
    // each segment is 50 pixels, with lefts at 0, 54, 108 and 162; at 172 each is 40, with lefts
    // at 0, 44, 88 and 132.
    const std::pair<int, std::array<float, 4>> cases[] = { { 212, { 0.0f, 54.0f, 108.0f, 162.0f } }, { 172, { 0.0f, 44.0f, 88.0f, 132.0f } } };

    for (const auto& [width, lefts] : cases)
    {
        selector.setSize (width, 42);
        const auto segmentWidth = ((float) width - 12.0f) / 4.0f;

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (selector.getSegmentBounds (i), juce::Rectangle<float> (lefts[(size_t) i], 0.0f, segmentWidth, 42.0f))
                << "width " << width << " segment " << i;
    }
}

TEST_F (FilterTypeSelectorTest, FindsTheSegmentUnderAPointAndNothingInTheGaps)
{
    // Segments are half-open: segment 0 covers x from 0 up to 50, and 50 to 54 is a gap. 160 falls
    // in the gap from 158 to 162, and 212 is past the right edge. y must lie in 0 up to 42, so -1
    // and 42 miss.
    const std::pair<juce::Point<float>, int> cases[] = {
        { { 0.0f, 0.0f }, 0 },   { { 49.9f, 41.9f }, 0 }, { { 50.0f, 20.0f }, -1 }, { { 52.0f, 20.0f }, -1 }, { { 54.0f, 20.0f }, 1 },
        { { 160.0f, 20.0f }, -1 }, { { 211.9f, 20.0f }, 3 }, { { 212.0f, 20.0f }, -1 }, { { 60.0f, -1.0f }, -1 }, { { 60.0f, 42.0f }, -1 },
    };

    for (const auto& [position, segment] : cases)
        EXPECT_EQ (selector.getSegmentAt (position), segment) << position.toString();
}

TEST_F (FilterTypeSelectorTest, ClickOnASegmentSelectsItsChoiceAtOnce)
{
    // Each click in this order picks a choice different from the one before it, so every step
    // makes a real change.
    for (const auto& [x, choice] : { std::pair (60.0f, 1.0f), std::pair (200.0f, 3.0f), std::pair (110.0f, 2.0f), std::pair (1.0f, 0.0f) })
    {
        click ({ x, 21.0f });
        EXPECT_EQ (filterType(), choice) << "click at " << x;
        EXPECT_EQ (selector.getSelectedIndex(), (int) choice);
    }
}

TEST_F (FilterTypeSelectorTest, ClickInAGapSelectsNothing)
{
    // Choice 1 is set first, so that clicks in the gaps from 50 to 54 and from 104 to 108 can be
    // seen to leave it alone.
    click ({ 60.0f, 21.0f });
    ASSERT_EQ (filterType(), 1.0f);

    click ({ 52.0f, 21.0f });
    click ({ 106.0f, 21.0f });
    EXPECT_EQ (filterType(), 1.0f);
}

namespace
{
// What a host hears of the parameter's changes and gestures, in order.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    // Registers in its constructor and removes itself in its destructor. It is declared after the
    // processor in each test, so it is destroyed first.
    explicit HostRecorder (juce::AudioProcessor& processorToWatch) : watched (processorToWatch) { watched.addListener (this); }
    ~HostRecorder() override { watched.removeListener (this); }

    // The value is ignored: only the kind of event and the parameter index are recorded, as
    // "change N".
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
    // General processor changes are not recorded, so the log holds only this parameter's events.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::StringArray events;

private:
    juce::AudioProcessor& watched;
};
} // namespace

TEST_F (FilterTypeSelectorTest, EachChangeIsOneCompleteGestureOfItsParameter)
{
    const auto index = juce::String (processor.parameters.getParameter (ParamIDs::filterType)->getParameterIndex());
    // One gesture is exactly begin, change and end for the filterType index, with nothing in
    // between.
    const auto oneGesture = "begin " + index + ", change " + index + ", end " + index;
    HostRecorder host (processor);

    click ({ 60.0f, 21.0f });
    EXPECT_EQ (host.events.joinIntoString (", "), oneGesture);

    // The choice already selected: no change, so nothing for the host.
    host.events.clear();
    // x = 70 lies inside segment 1, which is already selected, and x = 52 is in a gap; neither may
    // reach the host.
    click ({ 70.0f, 21.0f });
    click ({ 52.0f, 21.0f });
    EXPECT_EQ (host.events.joinIntoString (", "), "");

    host.events.clear();
    click ({ 200.0f, 21.0f });
    EXPECT_EQ (host.events.joinIntoString (", "), oneGesture);
    EXPECT_EQ (filterType(), 3.0f);
}

TEST_F (FilterTypeSelectorTest, HighlightsTheSegmentOfTheParametersChoice)
{
    // The selected index follows the parameter even when it is set without a click.
    UiTest::setRawParameter (processor, ParamIDs::filterType, 2.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 2);

    // A corner of each highlight box, clear of the icon: filled only for the choice.
    const auto image = UiTest::paintToImage (selector);

    for (int i = 0; i < 4; ++i)
    {
        // A point 2 pixels in from the segment's edge and then 3 more lands inside the highlight
        // box but clear of the icon.
        const auto corner = selector.getSegmentBounds (i).reduced (2.0f).getTopLeft() + juce::Point<float> (3.0f, 3.0f);
        const auto pixel = UiTest::pixelAt (image, corner);

        if (i == 2)
            EXPECT_EQ (pixel, KorvaneColours::accentWarm);
        else
            EXPECT_EQ (pixel.getAlpha(), 0) << "segment " << i;
    }
}

TEST (FilterTypeSelectorIcons, EachChoiceHasItsCurveAndTheNotchServesEveryIndexFrom3)
{
    const juce::Rectangle<float> box (10.0f, 10.0f, 36.0f, 22.0f);

    // The high pass overshoots above its box before settling.
    EXPECT_LT (FilterTypeSelector::createIconPath (1, box).getBounds().getY(), box.getY());
    EXPECT_GE (FilterTypeSelector::createIconPath (0, box).getBounds().getY(), box.getY());

    // The band pass peaks at a seventh of the box, the notch dips to five sevenths.
    EXPECT_NEAR (FilterTypeSelector::createIconPath (2, box).getBounds().getY(), box.getY() + box.getHeight() / 7.0f, 1.0e-4f);
    // With the box at y = 10 and height 22, the band pass top is near 13.14 and the notch bottom
    // near 25.71.
    EXPECT_NEAR (FilterTypeSelector::createIconPath (3, box).getBounds().getBottom(), box.getY() + box.getHeight() * 5.0f / 7.0f, 1.0e-4f);

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (FilterTypeSelector::createIconPath (i, box) == FilterTypeSelector::createIconPath (3, box)) << i;

    // Any index from 3 upward draws the notch, so out-of-range choices still get an icon.
    EXPECT_TRUE (FilterTypeSelector::createIconPath (4, box) == FilterTypeSelector::createIconPath (3, box));
    EXPECT_TRUE (FilterTypeSelector::createIconPath (9, box) == FilterTypeSelector::createIconPath (3, box));
}

TEST (FilterTypeSelectorWithoutNames, HasNoSegmentsAndPaintsNothing)
{
    KorvaneAudioProcessor processor;
    // With an empty name list the selector has no segments at all.
    FilterTypeSelector selector (processor.parameters, ParamIDs::filterType, {});
    selector.setSize (212, 42);
    UiTest::setRawParameter (processor, ParamIDs::filterType, 2.0f);

    selector.mouseDown (UiTest::mouseEventAt (selector, { 20.0f, 20.0f }));
    EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::filterType), 2.0f);
    EXPECT_EQ (selector.getSegmentAt ({ 20.0f, 20.0f }), -1);

    const auto image = UiTest::paintToImage (selector);
    // Every pixel must be fully transparent; ASSERT stops at the first painted pixel instead of
    // reporting thousands.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

//==============================================================================
TEST_F (FilterTypeSelectorTest, ArrowKeysStepThroughTheChoicesAndStopAtTheEnds)
{
    using Key = juce::KeyPress;
    // Right and Down step up, and Left and Up step down, clamped to 0..3. At an end the key is
    // still reported as handled, but the value stays put.
    const std::pair<int, float> steps[] = {
        { Key::rightKey, 1.0f }, { Key::downKey, 2.0f }, { Key::rightKey, 3.0f }, { Key::rightKey, 3.0f }, { Key::downKey, 3.0f },
        { Key::leftKey, 2.0f },  { Key::upKey, 1.0f },   { Key::leftKey, 0.0f },  { Key::upKey, 0.0f },
    };

    for (const auto& [keyCode, expected] : steps)
    {
        EXPECT_TRUE (selector.keyPressed (Key (keyCode)));
        EXPECT_EQ (filterType(), expected) << "after key " << keyCode;
    }
}

TEST_F (FilterTypeSelectorTest, KeysWithModifiersAndOtherKeysAreLeftToOthers)
{
    using Key = juce::KeyPress;
    // Shift and command variants, Return and a letter all return false, so a parent or the host
    // can handle them, and the value stays at 0.
    for (const auto& key : { Key (Key::rightKey, juce::ModifierKeys::shiftModifier, 0),
                             Key (Key::leftKey, juce::ModifierKeys::commandModifier, 0), Key (Key::returnKey), Key ('a') })
    {
        EXPECT_FALSE (selector.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (filterType(), 0.0f);
    }
}

TEST_F (FilterTypeSelectorTest, AKeyChangeIsOneGestureAsAClickIs)
{
    const auto index = juce::String (processor.parameters.getParameter (ParamIDs::filterType)->getParameterIndex());
    HostRecorder host (processor);

    // Right from choice 0 to choice 1 is one full gesture, the same as a click.
    selector.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + index + ", change " + index + ", end " + index);

    // Back to the first choice, then against the end of the row: one gesture only.
    host.events.clear();
    selector.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    // The second Left is already at choice 0, so it adds no events.
    selector.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + index + ", change " + index + ", end " + index);
}

TEST_F (FilterTypeSelectorTest, ReadsAsItsTitleAndTheSelectedChoicesName)
{
    selector.setTitle ("FILTER");
    selector.setTooltip ("Filter type applied inside the feedback loop.");
    const auto handler = selector.createAccessibilityHandler();

    // The selector presents itself as a stepped slider over the choice indices 0 to 3.
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "FILTER");
    EXPECT_EQ (handler->getHelp(), "Filter type applied inside the feedback loop.");
    EXPECT_TRUE (handler->getCurrentState().isFocusable());

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ (value->getRange().getMinimumValue(), 0.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 3.0);
    EXPECT_EQ (value->getRange().getInterval(), 1.0);

    const juce::StringArray names { "Low Pass", "High Pass", "Band Pass", "Notch" };
    for (int i = 0; i < names.size(); ++i)
    {
        UiTest::setRawParameter (processor, ParamIDs::filterType, (float) i);
        // The value's text is the choice name, not the index.
        EXPECT_EQ (value->getCurrentValueAsString(), names[i]);
        EXPECT_EQ (value->getCurrentValue(), (double) i);
    }

    // Set by assistive technology: by index or by name, through the same gesture as a click.
    value->setValue (1.0);
    EXPECT_EQ (filterType(), 1.0f);
    value->setValueAsString ("Notch");
    EXPECT_EQ (filterType(), 3.0f);
    // An unknown name leaves the parameter unchanged at the last valid choice.
    value->setValueAsString ("Comb");
    EXPECT_EQ (filterType(), 3.0f);
}

TEST_F (FilterTypeSelectorTest, AMouseClickDoesNotTakeTheKeyboardFocus)
{
    EXPECT_TRUE (selector.getWantsKeyboardFocus());
    // It takes focus from the keyboard, for the arrow keys, but a mouse click does not move the
    // focus to it.
    EXPECT_FALSE (selector.getMouseClickGrabsKeyboardFocus());
}
