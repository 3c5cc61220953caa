// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"
#include "UiTestSupport.h"

#include <BinaryData.h>

#include <cstring>

using UiTest::paintToImage;

//==============================================================================
// Embedded resources

struct ResourceLookupCase
{
    // Resource identifier handed to the lookup; one case passes nullptr, so the trace prints
    // "(null)" instead.
    const char* name;
    // Pointer the lookup must return: the generated array itself for a match, nullptr for every
    // miss.
    const char* expectedData;
    // Byte count the lookup must write into its out-parameter: the array size on a match, 0 on
    // every miss.
    int expectedSize;
};

// Lookup is by exact resource name only: a file name, changed case, a trailing space, the empty
// string and a null pointer all miss.
TEST (BinaryData, NamedResourceLookupFindsOnlyTheResourceNames)
{
    const ResourceLookupCase cases[] = {
        { "logo_png", BinaryData::logo_png, BinaryData::logo_pngSize },
        { "Saira_CondensedRegular_ttf", BinaryData::Saira_CondensedRegular_ttf, BinaryData::Saira_CondensedRegular_ttfSize },
        { "Saira_CondensedSemiBold_ttf", BinaryData::Saira_CondensedSemiBold_ttf, BinaryData::Saira_CondensedSemiBold_ttfSize },
        { "logo.png", nullptr, 0 }, // a file name is not a resource name
        { "Saira_Condensed-Regular.ttf", nullptr, 0 },
        { "LOGO_PNG", nullptr, 0 },
        { "logo_png ", nullptr, 0 },
        { "", nullptr, 0 },
        { nullptr, nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name != nullptr ? c.name : "(null)");
        // Starting at -1 shows the lookup writes the size even when it misses, since every miss
        // expects 0.
        int size = -1;
        // Compared as pointers, so a match must hand back the embedded array itself.
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }
}

TEST (BinaryData, OriginalFilenamesFollowTheResourceNames)
{
    // Asserted first because the loop below reads three entries from each generated list; any
    // other count stops the test before those reads.
    ASSERT_EQ (BinaryData::namedResourceListSize, 3);

    const char* const names[] = { "logo_png", "Saira_CondensedRegular_ttf", "Saira_CondensedSemiBold_ttf" };
    // Same order as names: entry i of each list describes the same resource.
    const char* const fileNames[] = { "logo.png", "Saira_Condensed-Regular.ttf", "Saira_Condensed-SemiBold.ttf" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], fileNames[i]);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (names[i]), fileNames[i]);
    }

    // The reverse lookup also takes resource names only, so passing a file name misses.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("logo.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("unknown"), nullptr);
}

TEST (BinaryData, LogoIsATransparentImageInTheTwoAccentColours)
{
    // Decodes the embedded bytes through the image cache; an invalid result stops the test before
    // any size or pixel check.
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 1200);
    EXPECT_EQ (logo.getHeight(), 800);
    EXPECT_TRUE (logo.hasAlphaChannel());
    // The first pixel (0, 0) and the last pixel (1199, 799) must both be fully transparent.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (1199, 799).getAlpha(), 0);

    int warmPixels = 0, coolPixels = 0, otherOpaquePixels = 0;

    // Every second row and column is sampled, 600 x 400 = 240000 pixels.
    for (int y = 0; y < logo.getHeight(); y += 2)
    {
        for (int x = 0; x < logo.getWidth(); x += 2)
        {
            const auto pixel = logo.getPixelAt (x, y);

            // Pixels that are not fully opaque are skipped, so only fully opaque ones must match a
            // palette colour exactly.
            if (pixel.getAlpha() != 255)
                continue;

            if (pixel == KorvaneColours::accentWarm)
                ++warmPixels;
            else if (pixel == KorvaneColours::accentCool)
                ++coolPixels;
            else
                ++otherOpaquePixels;
        }
    }

    EXPECT_GT (warmPixels, 0);
    EXPECT_GT (coolPixels, 0);
    // Any opaque sampled pixel outside the two accents fails, so where the logo is opaque it uses
    // only those two colours.
    EXPECT_EQ (otherOpaquePixels, 0);
}

//==============================================================================
// Look-and-feel

class KorvaneLookAndFeelTest : public testing::Test
{
protected:
    // Compares the typeface by pointer, so a font built on another typeface object with the same
    // name fails; height and extra kerning are checked as well.
    static void expectFont (const juce::Font& font, const juce::Typeface::Ptr& typeface, float height, float extraKerning)
    {
        EXPECT_EQ (font.getTypefacePtr(), typeface);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), extraKerning);
    }

    KorvaneLookAndFeel lookAndFeel;
};

TEST_F (KorvaneLookAndFeelTest, TypefacesAreTheEmbeddedSairaCondensedFonts)
{
    ASSERT_NE (lookAndFeel.regularTypeface, nullptr);
    ASSERT_NE (lookAndFeel.semiBoldTypeface, nullptr);
    // Distinct objects, so the regular and semi-bold fonts cannot be the same typeface loaded
    // twice under two members.
    EXPECT_NE (lookAndFeel.regularTypeface, lookAndFeel.semiBoldTypeface);

    EXPECT_TRUE (lookAndFeel.regularTypeface->getName().startsWith ("Saira Condensed"));
    EXPECT_TRUE (lookAndFeel.semiBoldTypeface->getName().startsWith ("Saira Condensed"));

    // Both fonts really are in use: the same text is wider in the heavier one.
    const auto regularWidth = juce::GlyphArrangement::getStringWidth (KorvaneLookAndFeel::makeFont (lookAndFeel.regularTypeface, 20.0f), "MULTI-TAP");
    const auto semiBoldWidth = juce::GlyphArrangement::getStringWidth (KorvaneLookAndFeel::makeFont (lookAndFeel.semiBoldTypeface, 20.0f), "MULTI-TAP");
    // A zero width would mean no glyphs were laid out, which would make the comparison below
    // meaningless.
    EXPECT_GT (regularWidth, 0.0f);
    EXPECT_GT (semiBoldWidth, regularWidth);
}

TEST_F (KorvaneLookAndFeelTest, TextButtonFontIsSemiBoldAt045OfTheButtonHeightUpTo20)
{
    juce::TextButton button;
    // Each pair is button height and expected font height: 0.45 x 30 = 13.5 and 0.45 x 44 = 19.8,
    // while 0.45 x 50 = 22.5 and 0.45 x 120 = 54 are both capped at 20.
    const std::pair<int, float> heights[] = { { 30, 13.5f }, { 20, 9.0f }, { 44, 19.8f }, { 50, 20.0f }, { 120, 20.0f } };

    for (const auto& [buttonHeight, fontHeight] : heights)
    {
        SCOPED_TRACE (buttonHeight);
        expectFont (lookAndFeel.getTextButtonFont (button, buttonHeight), lookAndFeel.semiBoldTypeface, fontHeight, 0.0f);
    }
}

TEST_F (KorvaneLookAndFeelTest, FontsOfMenusComboBoxesLabelsAndSwitches)
{
    juce::ComboBox box;
    juce::Label label;

    // Menus, combo boxes and labels use the regular face with no extra kerning; only the switch
    // label adds a 0.04 kerning factor.
    expectFont (lookAndFeel.getPopupMenuFont(), lookAndFeel.regularTypeface, 24.0f, 0.0f);
    expectFont (lookAndFeel.getComboBoxFont (box), lookAndFeel.regularTypeface, 26.0f, 0.0f);
    expectFont (lookAndFeel.getLabelFont (label), lookAndFeel.regularTypeface, 20.0f, 0.0f);
    expectFont (lookAndFeel.getSwitchLabelFont(), lookAndFeel.regularTypeface, 20.0f, 0.04f);
}

TEST_F (KorvaneLookAndFeelTest, ComboBoxMenusUse31PixelItemsAndTargetTheBox)
{
    juce::ComboBox box;
    juce::Label label;
    label.setSize (100, 40);

    // The label passed in is sized, yet the options must still target the combo box itself.
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getStandardItemHeight(), 31);
    EXPECT_EQ (options.getTargetComponent(), &box);
}

TEST_F (KorvaneLookAndFeelTest, RegistersThePaletteAsDefaultColours)
{
    using namespace KorvaneColours;
    // Each pair is a colour id and the palette entry that the look-and-feel's own findColour must
    // return, with no colour set on any component.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ResizableWindow::backgroundColourId, windowBg },
        { juce::ComboBox::backgroundColourId, windowBg },
        { juce::ComboBox::outlineColourId, borderLight },
        { juce::ComboBox::textColourId, textPrimary },
        { juce::ComboBox::arrowColourId, accentWarm },
        { juce::PopupMenu::backgroundColourId, panelBg },
        { juce::PopupMenu::textColourId, textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, accentWarm },
        { juce::PopupMenu::highlightedTextColourId, windowBg },
        { juce::PopupMenu::headerTextColourId, accentCool },
        { juce::Label::textColourId, accentCool },
        { juce::Slider::rotarySliderFillColourId, accentWarm },
        { juce::Slider::rotarySliderOutlineColourId, borderDark },
        { juce::Slider::thumbColourId, accentCool },
        { juce::Slider::textBoxTextColourId, textPrimary },
        { juce::Slider::textBoxBackgroundColourId, headerBg },
        { juce::Slider::textBoxOutlineColourId, borderDark },
        { juce::TextButton::buttonColourId, panelBg },
        { juce::TextButton::textColourOffId, textPrimary },
        { juce::TextButton::textColourOnId, windowBg },
        { juce::ToggleButton::textColourId, accentCool },
        { juce::AlertWindow::backgroundColourId, panelBg },
        { juce::AlertWindow::textColourId, textPrimary },
        { juce::AlertWindow::outlineColourId, accentWarm },
        { juce::TextEditor::backgroundColourId, headerBg },
        { juce::TextEditor::textColourId, textPrimary },
        { juce::TextEditor::outlineColourId, borderDark },
        { juce::TextEditor::focusedOutlineColourId, accentWarm },
    };

    for (const auto& [colourId, colour] : expected)
    {
        // The trace shows the id in hex, the form the framework uses to declare its colour ids.
        SCOPED_TRACE (juce::String::toHexString (colourId).toStdString());
        EXPECT_EQ (lookAndFeel.findColour (colourId), colour);
    }
}

//==============================================================================
// Switches

TEST (KorvaneLookAndFeelSwitch, TrackAndThumbOfFullAndCompactSwitches)
{
    struct Case
    {
        bool compact, isOn;
        int buttonHeight;
        juce::Rectangle<float> track, thumb;
    };

    // Full switch at height 36: the 54 x 29 track is centred, (36 - 29) / 2 = 3.5 from the top,
    // and the 22-pixel thumb sits 3 inside it, at x 3 when off and 54 - 3 - 22 = 29 when on, at y
    // 3.5 + 3 = 6.5. Compact: a 30 x 16 track with an 11-pixel thumb 2.5 inside it, at x 30 - 2.5
    // - 11 = 16.5 when on. At height 10 the centring gives (10 - 16) / 2 = -3.
    const Case cases[] = {
        { false, false, 36, { 0.0f, 3.5f, 54.0f, 29.0f }, { 3.0f, 6.5f, 22.0f, 22.0f } },
        { false, true, 36, { 0.0f, 3.5f, 54.0f, 29.0f }, { 29.0f, 6.5f, 22.0f, 22.0f } },
        { true, false, 16, { 0.0f, 0.0f, 30.0f, 16.0f }, { 2.5f, 2.5f, 11.0f, 11.0f } },
        { true, true, 16, { 0.0f, 0.0f, 30.0f, 16.0f }, { 16.5f, 2.5f, 11.0f, 11.0f } },
        { true, true, 10, { 0.0f, -3.0f, 30.0f, 16.0f }, { 16.5f, -0.5f, 11.0f, 11.0f } }, // spills out of a short button
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "compact " << c.compact << " on " << c.isOn << " height " << c.buttonHeight);
        // getSwitchShape is static, so the geometry is checked without painting.
        const auto shape = KorvaneLookAndFeel::getSwitchShape (c.compact, c.isOn, c.buttonHeight);
        EXPECT_EQ (shape.track, c.track);
        EXPECT_EQ (shape.thumb, c.thumb);
    }
}

class SwitchPaintingTest : public testing::Test
{
protected:
    juce::Image paintSwitch (bool compact, bool isOn, int width, int height, const juce::String& text)
    {
        // A local button painted once; the look-and-feel is attached only for this paint.
        juce::ToggleButton button (text);
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (width, height);
        // The "compact" component property is what selects the compact switch; the label test
        // below depends on it.
        if (compact)
            button.getProperties().set ("compact", true);
        button.setToggleState (isOn, juce::dontSendNotification);

        auto image = paintToImage (button);
        // Detached before the button goes out of scope, so the button no longer refers to the
        // look-and-feel when it is destroyed.
        button.setLookAndFeel (nullptr);
        return image;
    }

    static bool hasInkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Scans the half-open area; any pixel with non-zero alpha counts as ink, and the scan
        // stops at the first one found.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    KorvaneLookAndFeel lookAndFeel;
};

TEST_F (SwitchPaintingTest, TrackColourFollowsTheToggleState)
{
    // Left of the thumb when on, right of it when off: the bare track.
    const auto on = paintSwitch (false, true, 140, 36, "PING PONG");
    const auto off = paintSwitch (false, false, 140, 36, "PING PONG");

    // When on, the thumb spans x 29 to 51, so x 12 is bare track and x 40 is inside the white
    // thumb. When off, the thumb spans x 3 to 25, so x 40 is bare track and x 14 is on the thumb.
    EXPECT_EQ (on.getPixelAt (12, 18), KorvaneColours::accentWarm);
    EXPECT_EQ (on.getPixelAt (40, 18), juce::Colours::white);
    EXPECT_EQ (off.getPixelAt (40, 18), KorvaneColours::borderDark);
    EXPECT_EQ (off.getPixelAt (14, 18), KorvaneColours::toggleOffKnob);
}

TEST_F (SwitchPaintingTest, OnlyFullSizeSwitchesDrawTheirLabel)
{
    // Starts at x 64, past the end of the 54-pixel track, and runs to the 140-pixel right edge, so
    // only label text can put ink there.
    const juce::Rectangle<int> labelArea (64, 0, 76, 36);

    EXPECT_TRUE (hasInkIn (paintSwitch (false, false, 140, 36, "PING PONG"), labelArea));
    EXPECT_FALSE (hasInkIn (paintSwitch (true, false, 140, 36, "PING PONG"), labelArea));

    // Narrower than the label's start: the track is still there, and no text.
    const auto narrow = paintSwitch (false, true, 60, 36, "PING PONG");
    // At width 60 the button ends before x 64, yet the track is still painted in the on colour.
    EXPECT_EQ (narrow.getPixelAt (12, 18), KorvaneColours::accentWarm);
}

//==============================================================================
// Popup menus

TEST (KorvaneLookAndFeelMenu, TickSizeFollowsTheItemHeightUpTo15)
{
    // Each pair is item height and tick size: half the height, so 20 gives 10 and 24 gives 12,
    // capped at 15 from 31 upward, where half would be 15.5.
    const std::pair<int, float> cases[] = { { 20, 10.0f }, { 24, 12.0f }, { 31, 15.0f }, { 40, 15.0f }, { 60, 15.0f } };

    for (const auto& [itemHeight, tickSize] : cases)
    {
        SCOPED_TRACE (itemHeight);
        const juce::Rectangle<int> item (0, 100, 200, itemHeight);
        const auto bounds = KorvaneLookAndFeel::createMenuTickPath (item).getBounds();

        EXPECT_FLOAT_EQ (bounds.getWidth(), tickSize);
        EXPECT_FLOAT_EQ (bounds.getHeight(), tickSize);
        EXPECT_FLOAT_EQ (bounds.getCentreX(), (float) itemHeight / 2.0f);
        // The centre Y uses integer halving, so a height of 31 gives 100 + 15 = 115, not 115.5.
        // The centre X keeps the fraction, giving 15.5.
        EXPECT_FLOAT_EQ (bounds.getCentreY(), (float) (100 + itemHeight / 2)); // whole-pixel centre
    }
}

//==============================================================================
// Combo boxes

TEST (KorvaneLookAndFeelComboBox, ArrowIsDrawnInTheBoxsOwnArrowColour)
{
    KorvaneLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (150, 40);

    // The arrow zone of a 150 x 40 box: (123.6, 13.6) to (136.4, 26.4).
    const juce::Point<float> insideArrow (130.0f, 17.0f);
    // With no arrow colour set on the box, the arrow takes the look-and-feel's accentWarm, and the
    // body of the box at (100, 20) takes windowBg.
    EXPECT_EQ (UiTest::pixelAt (paintToImage (box), insideArrow), KorvaneColours::accentWarm);
    EXPECT_EQ (UiTest::pixelAt (paintToImage (box), { 100.0f, 20.0f }), KorvaneColours::windowBg);

    // A colour set on the box itself must override the look-and-feel default, so the arrow colour
    // is looked up on the box.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    EXPECT_EQ (UiTest::pixelAt (paintToImage (box), insideArrow), juce::Colours::red);

    box.setLookAndFeel (nullptr);
}

//==============================================================================
// Dials

namespace
{
// The sweep runs 1.6 pi clockwise, from 1.2 pi to 2.8 pi, so a slider position of 0.5 lands on 2
// pi, straight up.
constexpr float sweepStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float sweepEnd = juce::MathConstants<float>::pi * 2.8f;

juce::Point<float> onDialRing (juce::Point<float> centre, float angle)
{
    // Angles run clockwise from 12 o'clock: x grows with sin, and y, which points down on screen,
    // follows -cos. The probes sit on a ring of radius 21.
    return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * 21.0f;
}
} // namespace

TEST (KorvaneLookAndFeelDial, ValueArcCoversTheSweepUpToTheValueOnly)
{
    struct Case
    {
        float sliderPos, probeAngle;
        juce::Colour expected;
    };

    const auto pi = juce::MathConstants<float>::pi;
    // At position 0 the top of the ring is unfilled track. At 0.5 the arc ends at 2 pi, so 1.6 pi
    // is filled and 2.4 pi is not. At 1 the arc reaches 2.8 pi, past the 2.6 pi probe.
    const Case cases[] = {
        { 0.0f, 2.0f * pi, KorvaneColours::borderDark },
        { 0.001f, sweepStart + 0.1f, KorvaneColours::borderDark }, // no value arc at 0.001 and below
        { 0.5f, 1.6f * pi, KorvaneColours::accentWarm },
        { 0.5f, 2.4f * pi, KorvaneColours::borderDark },
        { 1.0f, 2.6f * pi, KorvaneColours::accentWarm },
    };

    // Centre of the 46 x 46 image that the dial fills.
    const juce::Point<float> centre (23.0f, 23.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.sliderPos << " angle " << c.probeAngle);
        const auto image = UiTest::paintToImage (46, 46, [&] (juce::Graphics& g)
                                                 { KorvaneLookAndFeel::drawDial (g, { 0.0f, 0.0f, 46.0f, 46.0f }, c.sliderPos, sweepStart, sweepEnd); });
        EXPECT_EQ (UiTest::pixelAt (image, onDialRing (centre, c.probeAngle)), c.expected);
    }
}

TEST (KorvaneLookAndFeelDial, PointerAndFaceAt46PixelsCentredInAnySliderArea)
{
    KorvaneLookAndFeel lookAndFeel;
    juce::Slider slider;

    // At the middle of the sweep the pointer stands straight up from the centre.
    struct Case
    {
        int width, height;
        juce::Point<float> centre;
        // False where the probe 21 pixels left of the centre would fall outside the painted image.
        bool ringInside;
    };

    // The 30 x 30 area is smaller than the dial, which spills over its edges.
    const Case cases[] = { { 46, 46, { 23.0f, 23.0f }, true }, { 172, 76, { 86.0f, 38.0f }, true }, { 30, 30, { 15.0f, 15.0f }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        const auto image = UiTest::paintToImage (c.width, c.height, [&] (juce::Graphics& g)
                                                 { lookAndFeel.drawRotarySlider (g, 0, 0, c.width, c.height, 0.5f, sweepStart, sweepEnd, slider); });

        // The probes at x -0.5 and +0.5, 8 pixels above the centre, straddle the upright pointer.
        // A near-equal colour match is used for these two probes instead of an exact one.
        EXPECT_TRUE (UiTest::coloursNearlyEqual (UiTest::pixelAt (image, c.centre + juce::Point<float> (-0.5f, -8.0f)), KorvaneColours::accentCool));
        EXPECT_TRUE (UiTest::coloursNearlyEqual (UiTest::pixelAt (image, c.centre + juce::Point<float> (0.5f, -8.0f)), KorvaneColours::accentCool));
        // 8 pixels below the centre, away from the pointer, the dial face colour shows.
        EXPECT_EQ (UiTest::pixelAt (image, c.centre + juce::Point<float> (0.0f, 8.0f)), KorvaneColours::knobFace);
        // The point 21 pixels left of the centre lies at angle 1.5 pi, inside the arc filled from
        // 1.2 pi to 2 pi. In the 30 x 30 area that point would be at x -6, outside the image, so
        // that case skips the check.
        if (c.ringInside)
            EXPECT_EQ (UiTest::pixelAt (image, c.centre + juce::Point<float> (-21.0f, 0.0f)), KorvaneColours::accentWarm);
    }
}
