// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/LegendKnob.h"

#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"

#include <cmath>

namespace
{
// All radii are in pixels from the component's centre. Ticks run from 28 to 34, the focus ring
// sits at 37 just outside them, and labels are centred at 58.
constexpr float tickInnerRadius = 28.0f;
constexpr float tickOuterRadius = 34.0f;
constexpr float labelRadius = 58.0f;
constexpr float focusRingRadius = 37.0f;
constexpr float labelWidth = 36.0f;
constexpr float labelHeight = 14.0f;
constexpr float legendFontHeight = 11.0f;
} // namespace

// The child slider does all interaction. This component only paints the legends around it.
LegendKnob::LegendKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, juce::StringArray legendTexts)
    : legends (std::move (legendTexts))
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (slider);

    // The attachment binds the slider to the parameter. The repaint callback is set after it, so
    // the attachment's first sync runs no callback.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, slider);
    slider.onValueChange = [this] { repaint(); };

    // Reached with the tab key only, so a click leaves the focus (and the
    // picture) where they were.
    slider.setWantsKeyboardFocus (true);
    slider.setMouseClickGrabsKeyboardFocus (false);
}

LegendKnob::~LegendKnob()
{
    // Detaches from the parameter in the destructor body, while the slider it writes to still
    // exists.
    attachment.reset();
}

void LegendKnob::resized()
{
    // A sliderSize square centred in the component. Integer division can leave it half a pixel
    // off: width 101 gives x = 15.
    slider.setBounds ((getWidth() - sliderSize) / 2, (getHeight() - sliderSize) / 2, sliderSize, sliderSize);
}

// The focus ring is drawn by this component, but focus is on the child slider, so changes to the
// child's focus repaint here.
void LegendKnob::focusOfChildComponentChanged (FocusChangeType) { repaint(); }

//==============================================================================
int LegendKnob::selectedIndexFor (double sliderValue, int numLegends)
{
    // std::lround rounds half away from zero, so 1.5 gives 2 and -0.4 gives 0. The result is then
    // limited to 0 to n-1. With no legends, jmax makes the upper limit 0.
    return (int) juce::jlimit (0L, (long) juce::jmax (0, numLegends - 1), std::lround (sliderValue));
}

int LegendKnob::getSelectedIndex() const { return selectedIndexFor (slider.getValue(), legends.size()); }

float LegendKnob::getSliderPosition() const
{
    const auto n = legends.size();
    // The dial position of the selected legend, from 0 to 1. Five legends with index 2 selected
    // give 0.5. With fewer than two legends it is 0.
    return n >= 2 ? (float) getSelectedIndex() / (float) (n - 1) : 0.0f;
}

float LegendKnob::getLegendAngle (int index) const
{
    const auto rotary = slider.getRotaryParameters();
    const auto n = legends.size();
    // Legends are spread evenly from the start angle to the end angle. With three legends, index 1
    // sits halfway.
    const auto proportion = n >= 2 ? (float) index / (float) (n - 1) : 0.0f;
    return rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
}

juce::Point<float> LegendKnob::getCentre() const { return { (float) getWidth() / 2.0f, (float) getHeight() / 2.0f }; }

juce::Point<float> LegendKnob::alongLegend (int index, float distance) const
{
    const auto angle = getLegendAngle (index);
    // Angle 0 points up (negative y), and the angle grows clockwise because y grows downward on
    // screen.
    return getCentre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * distance;
}

juce::Rectangle<float> LegendKnob::getLabelBounds (int index) const
{
    return juce::Rectangle<float> (labelWidth, labelHeight).withCentre (alongLegend (index, labelRadius));
}

//==============================================================================
void LegendKnob::paint (juce::Graphics& g)
{
    const auto selected = getSelectedIndex();
    const auto rotary = slider.getRotaryParameters();
    const auto dialSize = KorvaneLookAndFeel::dialSize;

    // The slider child draws the same dial on top of this one, offset by half a
    // pixel at most (its bounds are whole pixels).
    KorvaneLookAndFeel::drawDial (g, juce::Rectangle<float> (dialSize, dialSize).withCentre (getCentre()), getSliderPosition(),
                                  rotary.startAngleRadians, rotary.endAngleRadians);

    const auto regularFont = KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::regular, legendFontHeight);
    const auto selectedFont = KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::semiBold, legendFontHeight);

    for (int i = 0; i < legends.size(); ++i)
    {
        const auto isSelected = i == selected;

        g.setColour (isSelected ? KorvaneColours::accentWarm : KorvaneColours::textSecondary);
        // The selected tick is drawn thicker (2 px against 1.2 px) as well as in the warm accent.
        g.drawLine ({ alongLegend (i, tickInnerRadius), alongLegend (i, tickOuterRadius) }, isSelected ? 2.0f : 1.2f);

        g.setFont (isSelected ? selectedFont : regularFont);
        g.drawText (legends[i], getLabelBounds (i), juce::Justification::centred, false);
    }

    // A ring between the ticks and the labels.
    if (slider.hasKeyboardFocus (false))
        KorvaneLookAndFeel::drawKeyboardFocusOutline (g, juce::Rectangle<float> (2.0f * focusRingRadius, 2.0f * focusRingRadius).withCentre (getCentre()),
                                                      focusRingRadius);
}
