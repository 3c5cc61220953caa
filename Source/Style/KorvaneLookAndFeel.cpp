// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Style/KorvaneLookAndFeel.h"

#include "Style/KorvaneColours.h"

#include <BinaryData.h>

namespace
{
// Builds a typeface from font bytes compiled into the binary, so the look needs no installed font;
// the int size from the binary data is converted to the size_t the framework takes.
juce::Typeface::Ptr loadTypeface (const char* data, int sizeInBytes)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) sizeInBytes);
}

// One switch size in pixels: track width and height, thumb diameter, the thumb's inset from the
// track's left and top edges when off, and its x when on.
struct SwitchSize
{
    float trackWidth, trackHeight, thumbDiameter, thumbInset, thumbOnX;
};

constexpr SwitchSize fullSwitch { 54.0f, 29.0f, 22.0f, 3.0f, 29.0f };
constexpr SwitchSize compactSwitch { 30.0f, 16.0f, 11.0f, 2.5f, 16.5f };

// With the 4-pixel arc stroke, the track spans radius 19 to 23, so its outer edge meets half of
// dialSize (46 / 2 = 23); the face of radius 16 leaves a 3-pixel gap inside it.
constexpr float dialTrackRadius = 21.0f;
constexpr float dialFaceRadius = 16.0f;
constexpr float dialPointerLength = 13.0f;

// Starts a new sub-path so that stroking the arc draws no line from the path's origin; rotation is
// 0, so the angles are used as given.
juce::Path createDialArc (juce::Point<float> centre, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, dialTrackRadius, dialTrackRadius, 0.0f, fromAngle, toAngle, true);
    return arc;
}

// A down-pointing triangle in the right-hand square of the box, w wide and 0.62 w tall.
juce::Path createComboArrow (int width, int height)
{
    const auto side = (float) juce::jmin (width, height);
    // For a 200 x 40 box: side 40, square (160, 0, 40, 40) reduced by 13.6 to (173.6, 13.6, 12.8,
    // 12.8), so w is 12.8 and the centre is (180, 20).
    const auto zone = juce::Rectangle<float> ((float) width - side, 0.0f, side, (float) height).reduced (0.34f * (float) height);
    const auto w = zone.getWidth();
    const auto centre = zone.getCentre();

    juce::Path arrow;
    // The base lies 0.31 w above the centre and the tip 0.31 w below it, so the triangle is
    // centred vertically in the zone; for w = 12.8 it runs from y 16.03 to 23.97.
    arrow.addTriangle (centre.x - w * 0.5f, centre.y - 0.31f * w, centre.x + w * 0.5f, centre.y - 0.31f * w, centre.x, centre.y + 0.31f * w);
    return arrow;
}
} // namespace

KorvaneLookAndFeel::KorvaneLookAndFeel()
    : regularTypeface (loadTypeface (BinaryData::Saira_CondensedRegular_ttf, BinaryData::Saira_CondensedRegular_ttfSize))
    , semiBoldTypeface (loadTypeface (BinaryData::Saira_CondensedSemiBold_ttf, BinaryData::Saira_CondensedSemiBold_ttfSize))
{
    // Registered here so that components under this look-and-feel find the palette through
    // findColour unless they set a colour of their own.
    registerDefaultColours();
}

KorvaneLookAndFeel::~KorvaneLookAndFeel() = default;

void KorvaneLookAndFeel::registerDefaultColours()
{
    using namespace KorvaneColours;

    setColour (juce::ResizableWindow::backgroundColourId, windowBg);
    setColour (juce::ComboBox::backgroundColourId, windowBg);
    setColour (juce::ComboBox::outlineColourId, borderLight);
    setColour (juce::ComboBox::textColourId, textPrimary);
    setColour (juce::ComboBox::arrowColourId, accentWarm);
    setColour (juce::PopupMenu::backgroundColourId, panelBg);
    setColour (juce::PopupMenu::textColourId, textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentWarm);
    setColour (juce::PopupMenu::highlightedTextColourId, windowBg);
    setColour (juce::PopupMenu::headerTextColourId, accentCool);
    setColour (juce::Label::textColourId, accentCool);
    setColour (juce::Slider::rotarySliderFillColourId, accentWarm);
    setColour (juce::Slider::rotarySliderOutlineColourId, borderDark);
    setColour (juce::Slider::thumbColourId, accentCool);
    setColour (juce::Slider::textBoxTextColourId, textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, headerBg);
    setColour (juce::Slider::textBoxOutlineColourId, borderDark);
    setColour (juce::TextButton::buttonColourId, panelBg);
    setColour (juce::TextButton::textColourOffId, textPrimary);
    setColour (juce::TextButton::textColourOnId, windowBg);
    setColour (juce::ToggleButton::textColourId, accentCool);
    setColour (juce::AlertWindow::backgroundColourId, panelBg);
    setColour (juce::AlertWindow::textColourId, textPrimary);
    setColour (juce::AlertWindow::outlineColourId, accentWarm);
    setColour (juce::TextEditor::backgroundColourId, headerBg);
    setColour (juce::TextEditor::textColourId, textPrimary);
    setColour (juce::TextEditor::outlineColourId, borderDark);
    setColour (juce::TextEditor::focusedOutlineColourId, accentWarm);
}

// Every font of the look comes from here. The kerning factor is extra spacing as a proportion of
// the height: 0.04 at 20 px adds 0.8 px per character.
juce::Font KorvaneLookAndFeel::makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
{
    return juce::Font (juce::FontOptions (typeface).withHeight (height).withKerningFactor (extraKerning));
}

juce::Font KorvaneLookAndFeel::getFontFor (const juce::Component& component, Weight weight, float height, float extraKerning)
{
    // getLookAndFeel returns the one set on the component or inherited from its nearest parent, so
    // any child of the window that uses this class passes the cast.
    if (auto* lookAndFeel = dynamic_cast<const KorvaneLookAndFeel*> (&component.getLookAndFeel()))
        return makeFont (weight == Weight::semiBold ? lookAndFeel->semiBoldTypeface : lookAndFeel->regularTypeface, height, extraKerning);

    // Debug builds stop here; release builds go on with a font of the same height and kerning in
    // the framework's default typeface.
    jassertfalse;
    return juce::Font (juce::FontOptions (height).withKerningFactor (extraKerning));
}

// Not static because it needs this instance's typeface; drawToggleButton paints captions with it,
// so a caption measured with it fits what is drawn.
juce::Font KorvaneLookAndFeel::getSwitchLabelFont() const { return makeFont (regularTypeface, 20.0f, 0.04f); }

//==============================================================================
juce::Font KorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 45% of the button height, capped at 20: a 30-pixel button gets 13.5, and any button taller
    // than about 44.4 pixels gets 20.
    return makeFont (semiBoldTypeface, juce::jmin (0.45f * (float) buttonHeight, 20.0f));
}

KorvaneLookAndFeel::SwitchShape KorvaneLookAndFeel::getSwitchShape (bool compact, bool isOn, int buttonHeight)
{
    const auto& size = compact ? compactSwitch : fullSwitch;
    // The track starts at x 0 and is centred vertically: a full switch in a 40-pixel button gets
    // trackTop (40 - 29) / 2 = 5.5, track (0, 5.5, 54, 29), and thumb (3, 8.5, 22, 22) off or (29,
    // 8.5, 22, 22) on.
    const auto trackTop = ((float) buttonHeight - size.trackHeight) / 2.0f;

    return { { 0.0f, trackTop, size.trackWidth, size.trackHeight },
             { isOn ? size.thumbOnX : size.thumbInset, trackTop + size.thumbInset, size.thumbDiameter, size.thumbDiameter } };
}

void KorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // A button without the "compact" property reads as false and is drawn full size.
    const bool compact = button.getProperties()["compact"];
    const bool isOn = button.getToggleState();
    const auto shape = getSwitchShape (compact, isOn, button.getHeight());
    // Half the track height rounds the ends fully, giving the pill shape.
    const auto cornerSize = shape.track.getHeight() / 2.0f;

    g.setColour (isOn ? KorvaneColours::accentWarm : KorvaneColours::borderDark);
    g.fillRoundedRectangle (shape.track, cornerSize);

    g.setColour (isOn ? juce::Colours::white : KorvaneColours::toggleOffKnob);
    g.fillEllipse (shape.thumb);

    // The white at alpha 15 of 255 is painted after the thumb, so the hover tint lightens track
    // and thumb alike.
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRoundedRectangle (shape.track, cornerSize);
    }

    // A compact switch has no caption; only full switches draw their text.
    if (compact)
        return;

    g.setColour (KorvaneColours::accentCool);
    g.setFont (getSwitchLabelFont());
    // The label runs from switchLabelX to the right edge; jmax keeps the width at 0 for a button
    // narrower than 64 pixels. The text gets at most two lines.
    const juce::Rectangle<int> labelArea (switchLabelX, 0, juce::jmax (0, button.getWidth() - switchLabelX), button.getHeight());
    g.drawFittedText (button.getButtonText(), labelArea, juce::Justification::centredLeft, 2, 0.0f);
}

//==============================================================================
juce::Path KorvaneLookAndFeel::createMenuTickPath (juce::Rectangle<int> itemArea)
{
    const auto h = itemArea.getHeight();
    // The tick fits in an h-wide square at the item's left, at most 15 pixels across. For item (0,
    // 0, 200, 30): s 15, centre (15, 15), and the path runs (7.5, 15) to (13.2, 22.5) to (22.5,
    // 7.5).
    const auto s = juce::jmin ((float) h / 2.0f, 15.0f);
    const auto centreX = (float) itemArea.getX() + (float) h / 2.0f;
    // Integer division: an odd item height puts the centre half a pixel above the middle.
    const auto centreY = (float) (itemArea.getY() + h / 2);
    const auto left = centreX - s / 2.0f;
    const auto top = centreY - s / 2.0f;

    juce::Path tick;
    tick.startNewSubPath (left, top + s / 2.0f);
    tick.lineTo (left + 0.38f * s, top + s);
    tick.lineTo (left + s, top);
    return tick;
}

void KorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The base class draws everything but its own tick, which we replace.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu, text, shortcutKeyText, icon,
                                       textColour);

    // An unticked item is exactly the base drawing; a tick is stroked afterwards, so it lies above
    // the highlight background.
    if (! isTicked)
        return;

    g.setColour (KorvaneColours::accentWarm);
    // Rounded caps and curved joins soften the ends and the corner of the 2.6-pixel stroke.
    g.strokePath (createMenuTickPath (area), juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void KorvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setColour (KorvaneColours::accentCool);
    // Only the name is drawn, in semi-bold 24 px and inset 10 pixels at each side, in accentCool
    // taken straight from the palette.
    g.setFont (makeFont (semiBoldTypeface, 24.0f, 0.05f));
    g.drawText (sectionName, area.reduced (10, 0), juce::Justification::centredLeft, false);
}

// The same menuFontHeight sets the item height for combo-box menus, so text and rows stay in
// proportion.
juce::Font KorvaneLookAndFeel::getPopupMenuFont() { return makeFont (regularTypeface, menuFontHeight); }

//==============================================================================
void KorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Inset by half a pixel, so the 1-pixel outline, which is centred on the rectangle's edge,
    // falls wholly inside the component.
    const auto outline = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    constexpr float cornerSize = 4.0f;

    // Colours come through the box's findColour, so a box that sets its own colours overrides the
    // palette.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (outline, cornerSize);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (outline, cornerSize, 1.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (createComboArrow (width, height));
}

juce::Font KorvaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeFont (regularTypeface, 26.0f); }

// With menuFontHeight 24, items are roundToInt (31.2) = 31 pixels tall.
juce::PopupMenu::Options KorvaneLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Items a little taller than the menu font, so the text has room to breathe.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (juce::roundToInt (menuFontHeight * 1.3f));
}

//==============================================================================
juce::Font KorvaneLookAndFeel::getLabelFont (juce::Label&) { return makeFont (regularTypeface, 20.0f); }

//==============================================================================
void KorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // The dial keeps its fixed 46-pixel size and is centred in the slider's area: x 0, width 80
    // and height 60 give left 17 and top 7.
    const auto left = (float) x + ((float) width - dialSize) / 2.0f;
    const auto top = (float) y + ((float) height - dialSize) / 2.0f;
    drawDial (g, { left, top, dialSize, dialSize }, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
}

void KorvaneLookAndFeel::drawKeyboardFocusOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    constexpr float thickness = 1.5f;
    g.setColour (KorvaneColours::textPrimary);
    // Reducing by half the thickness keeps the stroke inside area, and the corner shrinks by the
    // same amount so it stays concentric. A 46 x 46 area with corner 23 becomes 44.5 x 44.5 with
    // corner 22.25, still a circle.
    g.drawRoundedRectangle (area.reduced (thickness / 2.0f), juce::jmax (0.0f, cornerSize - thickness / 2.0f), thickness);
}

void KorvaneLookAndFeel::drawDial (juce::Graphics& g, juce::Rectangle<float> bounds, float sliderPos, float startAngle, float endAngle)
{
    // Only the top-left of bounds counts: the centre is 23 pixels right of it and 23 below.
    const auto centre = bounds.getTopLeft() + juce::Point<float> (dialSize / 2.0f, dialSize / 2.0f);
    const juce::PathStrokeType arcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    // Linear between the angles: from -2.4 to 2.4 rad, position 0.25 gives -1.2.
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);

    g.setColour (KorvaneColours::borderDark);
    g.strokePath (createDialArc (centre, startAngle, endAngle), arcStroke);

    // At (or within 0.001 of) the minimum, only the grey track shows, with no warm arc.
    if (sliderPos > 0.001f)
    {
        g.setColour (KorvaneColours::accentWarm);
        g.strokePath (createDialArc (centre, startAngle, valueAngle), arcStroke);
    }

    // The face (radius 16) stays inside the track's inner edge at 19, so it covers none of the
    // arcs.
    g.setColour (KorvaneColours::knobFace);
    g.fillEllipse (centre.x - dialFaceRadius, centre.y - dialFaceRadius, 2.0f * dialFaceRadius, 2.0f * dialFaceRadius);

    juce::Path pointer;
    // At rotation 0 the pointer runs from the origin straight up 13 pixels; rotating by valueAngle
    // about the origin and then moving it to the centre aims it where the value arc ends, since
    // both use clockwise angles from twelve o'clock.
    pointer.addRoundedRectangle (-1.0f, -dialPointerLength, 2.0f, dialPointerLength, 1.0f);
    g.setColour (KorvaneColours::accentCool);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (centre));
}
