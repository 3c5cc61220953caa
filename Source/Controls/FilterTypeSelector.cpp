#include "Controls/FilterTypeSelector.h"

#include "Style/KorvaneColours.h"

namespace
{
constexpr float highlightInset = 2.0f;
constexpr float iconInset = 6.0f;
} // namespace

FilterTypeSelector::FilterTypeSelector (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                        juce::StringArray choiceNames)
    : names (std::move (choiceNames)),
      parameter (parameters.getParameter (parameterId))
{
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    valueSlider.setRange (0.0, (double) (juce::jmax (getNumSegments(), 1) - 1), 1.0);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, valueSlider);
    valueSlider.onValueChange = [this] { repaint(); };
}

FilterTypeSelector::~FilterTypeSelector()
{
    attachment.reset();
}

void FilterTypeSelector::resized() {}

//==============================================================================
juce::Rectangle<float> FilterTypeSelector::getSegmentBounds (int index) const
{
    const auto n = (float) juce::jmax (getNumSegments(), 1);
    const auto segmentWidth = ((float) getWidth() - segmentGap * (n - 1.0f)) / n;
    return { (float) index * (segmentWidth + segmentGap), 0.0f, segmentWidth, (float) getHeight() };
}

int FilterTypeSelector::getSegmentAt (juce::Point<float> position) const
{
    for (int i = 0; i < getNumSegments(); ++i)
        if (getSegmentBounds (i).contains (position))
            return i;

    return -1;
}

int FilterTypeSelector::getSelectedIndex() const { return juce::roundToInt (valueSlider.getValue()); }

void FilterTypeSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto index = getSegmentAt (e.position);

    if (index < 0 || parameter == nullptr)
        return;

    if (index != getSelectedIndex())
    {
        // One complete gesture per change, as the framework's own attachments
        // send, so hosts record it as touch automation and as one undo step.
        // Synchronous, so the attachment hands the choice to the parameter
        // inside the gesture.
        parameter->beginChangeGesture();
        valueSlider.setValue ((double) index, juce::sendNotificationSync);
        parameter->endChangeGesture();
    }

    repaint();
}

//==============================================================================
juce::Path FilterTypeSelector::createIconPath (int index, juce::Rectangle<float> iconBox)
{
    const auto at = [iconBox] (float fx, float fy)
    { return juce::Point<float> (iconBox.getX() + fx * iconBox.getWidth(), iconBox.getY() + fy * iconBox.getHeight()); };

    juce::Path icon;

    switch (index)
    {
        case 0: // low pass: flat, then rolling off
            icon.startNewSubPath (at (1.0f / 18.0f, 3.0f / 14.0f));
            icon.quadraticTo (at (1.0f / 3.0f, 3.0f / 14.0f), at (0.5f, 4.0f / 7.0f));
            icon.quadraticTo (at (2.0f / 3.0f, 13.0f / 14.0f), at (17.0f / 18.0f, 4.0f / 7.0f));
            break;

        case 1: // high pass: rising, with a resonant overshoot
            icon.startNewSubPath (at (1.0f / 18.0f, 4.0f / 7.0f));
            icon.quadraticTo (at (1.0f / 3.0f, 4.0f / 7.0f), at (0.5f, 3.0f / 14.0f));
            icon.quadraticTo (at (2.0f / 3.0f, -1.0f / 7.0f), at (17.0f / 18.0f, 3.0f / 14.0f));
            break;

        case 2: // band pass: a peak
            icon.startNewSubPath (at (1.0f / 18.0f, 4.0f / 7.0f));
            icon.lineTo (at (1.0f / 3.0f, 4.0f / 7.0f));
            icon.lineTo (at (0.5f, 1.0f / 7.0f));
            icon.lineTo (at (2.0f / 3.0f, 4.0f / 7.0f));
            icon.lineTo (at (17.0f / 18.0f, 4.0f / 7.0f));
            break;

        default: // notch: a dip
            icon.startNewSubPath (at (1.0f / 18.0f, 3.0f / 14.0f));
            icon.lineTo (at (1.0f / 3.0f, 3.0f / 14.0f));
            icon.lineTo (at (0.5f, 5.0f / 7.0f));
            icon.lineTo (at (2.0f / 3.0f, 3.0f / 14.0f));
            icon.lineTo (at (17.0f / 18.0f, 3.0f / 14.0f));
            break;
    }

    return icon;
}

void FilterTypeSelector::paint (juce::Graphics& g)
{
    const auto selected = getSelectedIndex();
    const juce::PathStrokeType iconStroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (int i = 0; i < getNumSegments(); ++i)
    {
        const auto highlightBox = getSegmentBounds (i).reduced (highlightInset);
        auto iconColour = KorvaneColours::accentCool;

        if (i == selected)
        {
            g.setColour (KorvaneColours::accentWarm);
            g.fillRoundedRectangle (highlightBox, 4.0f);
            iconColour = KorvaneColours::headerBg;
        }

        g.setColour (iconColour);
        g.strokePath (createIconPath (i, highlightBox.reduced (iconInset)), iconStroke);
    }
}
