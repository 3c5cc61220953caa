// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/LegendKnob.h"
#include "Core/ParamIDs.h"
#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"
#include "UiTestSupport.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Fixture with a 172 by 150 knob bound to the note-division choice, whose legends are that
// parameter's choice names. Members build in declaration order, so the processor's parameters
// exist before the knob and the look-and-feel outlives it.
class LegendKnobTest : public testing::Test
{
protected:
    LegendKnobTest()
    {
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (172, 150);
    }

    // The destructor body runs before any member is destroyed, so the knob lets go of the
    // look-and-feel while that object still exists.
    ~LegendKnobTest() override { knob.setLookAndFeel (nullptr); }

    KorvaneAudioProcessor processor;
    KorvaneLookAndFeel lookAndFeel;
    LegendKnob knob { processor.parameters, ParamIDs::noteDivision, UiTest::choiceNames (processor, ParamIDs::noteDivision) };
};
} // namespace

TEST (LegendKnobSelection, SliderValueRoundsHalfAwayFromZeroWithinTheLegends)
{
    struct Case
    {
        double value;
        int numLegends, expected;
    };

    // Each case is value, legend count, expected index. Halves round away from zero (3.5 gives 4,
    // 3.49 gives 3), anything below zero gives 0, values past the end clamp to the last legend
    // (12.0 of 9 gives 8), and one or zero legends always give 0.
    const Case cases[] = {
        { 3.5, 9, 4 },  { 3.49, 9, 3 }, { 0.0, 9, 0 }, { -0.4, 9, 0 }, { -3.0, 9, 0 }, { 8.4, 9, 8 },
        { 12.0, 9, 8 }, { 0.7, 1, 0 },  { 5.0, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LegendKnob::selectedIndexFor (c.value, c.numLegends), c.expected) << c.value << " of " << c.numLegends;
}

TEST_F (LegendKnobTest, BindsItsCentralSliderToTheChoiceParameter)
{
    auto& slider = knob.getSlider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Nine choices give a range ending at 8 in whole steps, one step a legend.
    EXPECT_EQ (slider.getMaximum(), 8.0);
    EXPECT_EQ (slider.getInterval(), 1.0);

    // The binding works both ways: a parameter change moves the slider, and a slider change writes
    // the parameter.
    UiTest::setRawParameter (processor, ParamIDs::noteDivision, 6.0f);
    EXPECT_EQ (slider.getValue(), 6.0);
    EXPECT_EQ (knob.getSelectedIndex(), 6);

    slider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::noteDivision), 2.0f);
    EXPECT_EQ (knob.getSelectedIndex(), 2);
}

TEST_F (LegendKnobTest, OnlyTheCentral70PixelSquareTakesTheMouse)
{
    // The slider is a 70 pixel square centred by whole-pixel halving: (172 - 70) / 2 = 51, (171 -
    // 70) / 2 = 50 and (151 - 70) / 2 = 40, and a knob smaller than 70 gives negative corners.
    const std::pair<juce::Point<int>, juce::Rectangle<int>> cases[] = {
        { { 172, 150 }, { 51, 40, 70, 70 } },
        { { 171, 151 }, { 50, 40, 70, 70 } },
        { { 50, 40 }, { -10, -15, 70, 70 } }, // smaller than the slider: it reaches past the edges
    };

    for (const auto& [size, sliderBounds] : cases)
    {
        knob.setSize (size.x, size.y);
        EXPECT_EQ (knob.getSlider().getBounds(), sliderBounds) << size.toString();
    }

    knob.setSize (172, 150);
    // Hit-testing in the framework skips invisible components, so the knob must be shown before
    // getComponentAt can find anything.
    knob.setVisible (true);
    EXPECT_EQ (knob.getComponentAt (86, 75), &knob.getSlider());
    // Label 0 lies outside the central square, so a click there lands on the knob itself and not
    // on the slider.
    EXPECT_EQ (knob.getComponentAt (knob.getLabelBounds (0).getCentre().roundToInt()), &knob);
}

TEST_F (LegendKnobTest, LegendsSpreadOverTheSweepFromLowerLeftToLowerRight)
{
    // Nine legends 36 degrees apart; labels centred 58 pixels from the centre.
    const juce::Point<float> centre (86.0f, 75.0f);

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (i);
        // Angles run clockwise from straight up. Index 0 sits at 216 degrees (lower left), index 4
        // at a full turn (straight up), and index 8 at 504, that is 144 degrees (lower right).
        const auto angle = 1.2f * pi + (float) i * 0.2f * pi;
        EXPECT_NEAR (knob.getLegendAngle (i), angle, 1.0e-5f);

        const auto label = knob.getLabelBounds (i);
        EXPECT_FLOAT_EQ (label.getWidth(), 36.0f);
        EXPECT_FLOAT_EQ (label.getHeight(), 14.0f);
        EXPECT_NEAR (label.getCentreX(), centre.x + 58.0f * std::sin (angle), 1.0e-3f);
        // For index 4 this gives 75 - 58 = 17, the value checked below.
        EXPECT_NEAR (label.getCentreY(), centre.y - 58.0f * std::cos (angle), 1.0e-3f);
    }

    EXPECT_NEAR (knob.getLabelBounds (4).getCentreX(), 86.0f, 1.0e-3f); // the middle one straight up
    EXPECT_NEAR (knob.getLabelBounds (4).getCentreY(), 17.0f, 1.0e-3f);
    EXPECT_LT (knob.getLabelBounds (0).getCentreX(), 86.0f);
    EXPECT_GT (knob.getLabelBounds (0).getCentreY(), 75.0f);
    EXPECT_GT (knob.getLabelBounds (8).getCentreX(), 86.0f);
    EXPECT_GT (knob.getLabelBounds (8).getCentreY(), 75.0f);
}

TEST (LegendKnobFewLegends, ASingleLegendStandsAtTheStartAndTheDialAtItsMinimum)
{
    KorvaneAudioProcessor processor;
    KorvaneLookAndFeel lookAndFeel;

    // The same check runs with one legend and with an empty list. A fresh knob is built for each
    // and detached before it goes out of scope.
    for (const auto& legends : { juce::StringArray { "ONLY" }, juce::StringArray() })
    {
        LegendKnob knob (processor.parameters, ParamIDs::noteDivision, legends);
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (172, 150);
        knob.getSlider().setVisible (false); // the knob's own painting alone
        // With nine legends a raw 8 would pick the last one; here it clamps to index 0.
        UiTest::setRawParameter (processor, ParamIDs::noteDivision, 8.0f);

        EXPECT_EQ (knob.getSelectedIndex(), 0);
        EXPECT_FLOAT_EQ (knob.getLegendAngle (0), 1.2f * pi);

        // Its dial shows no value arc: the track at the top of the ring.
        const auto image = UiTest::paintToImage (knob);
        EXPECT_EQ (image.getPixelAt (86, 75 - 21), KorvaneColours::borderDark);
        knob.setLookAndFeel (nullptr);
    }
}

TEST_F (LegendKnobTest, HighlightsTheSelectedLegendsTickInTheWarmAccent)
{
    // Index 4 of nine is the middle legend, whose tick points straight up.
    UiTest::setRawParameter (processor, ParamIDs::noteDivision, 4.0f);
    knob.getSlider().setVisible (false);
    const auto image = UiTest::paintToImage (knob);

    // Ticks run from 28 to 34 pixels out; the selected one is straight up.
    EXPECT_TRUE (UiTest::coloursNearlyEqual (image.getPixelAt (85, 75 - 31), KorvaneColours::accentWarm));
    EXPECT_TRUE (UiTest::coloursNearlyEqual (image.getPixelAt (86, 75 - 31), KorvaneColours::accentWarm));

    // Legend 0's tick at the same 31 pixel radius, which is not selected and so must not be drawn
    // in the accent.
    const auto otherTick = juce::Point<float> (86.0f, 75.0f) + juce::Point<float> (std::sin (1.2f * pi), -std::cos (1.2f * pi)) * 31.0f;
    EXPECT_NE (UiTest::pixelAt (image, otherTick), KorvaneColours::accentWarm);
}

//==============================================================================
TEST_F (LegendKnobTest, ArrowKeysStepTheDivisionWithinItsChoices)
{
    using Key = juce::KeyPress;
    auto& slider = knob.getSlider();
    // The slider takes focus from the keyboard, but a mouse click does not move focus to it.
    EXPECT_TRUE (slider.getWantsKeyboardFocus());
    EXPECT_FALSE (slider.getMouseClickGrabsKeyboardFocus());

    UiTest::setRawParameter (processor, ParamIDs::noteDivision, 7.0f);
    // Starting at 7, right and up step upward and stop at the last choice 8, while left and down
    // step back one each.
    const std::pair<int, float> steps[] = { { Key::rightKey, 8.0f }, { Key::upKey, 8.0f }, { Key::leftKey, 7.0f }, { Key::downKey, 6.0f } };

    for (const auto& [keyCode, expected] : steps)
    {
        EXPECT_TRUE (slider.keyPressed (Key (keyCode)));
        EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::noteDivision), expected) << "after key " << keyCode;
        EXPECT_EQ (knob.getSelectedIndex(), (int) expected);
    }
}

TEST_F (LegendKnobTest, ReadsAsTheDivisionTextNotItsIndex)
{
    auto& slider = knob.getSlider();
    slider.setTitle ("DIVISION");
    // The handler is made once and reads the live value, so each parameter change below shows up
    // as the choice's text and not as its number.
    const auto handler = slider.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "DIVISION");
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);

    const std::pair<float, const char*> cases[] = { { 0.0f, "1/16T" }, { 5.0f, "1/8D" }, { 8.0f, "1/1" } };
    for (const auto& [index, text] : cases)
    {
        UiTest::setRawParameter (processor, ParamIDs::noteDivision, index);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), text);
    }
}
