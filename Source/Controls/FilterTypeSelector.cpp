// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/FilterTypeSelector.h"

#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"

namespace
{
// Each highlight is drawn 2 px inside its segment on every side, so two neighbouring highlights
// are segmentGap plus 4 px apart.
constexpr float highlightInset = 2.0f;
// The icon box is a further 6 px inside the highlight, so the stroked curve stays clear of the
// rounded fill's edge.
constexpr float iconInset = 6.0f;
} // namespace

// The number of names is the number of segments. The parameter pointer is kept only to wrap
// changes in gestures. When no parameter has that ID, the pointer is null and selectIndex does
// nothing.
FilterTypeSelector::FilterTypeSelector (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                        juce::StringArray choiceNames)
    : names (std::move (choiceNames)),
      parameter (parameters.getParameter (parameterId))
{
    // The hidden slider holds the choice as an index. With four names its range is 0 to 3 in steps
    // of 1. With no names, jmax keeps the range at 0 to 0.
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    valueSlider.setRange (0.0, (double) (juce::jmax (getNumSegments(), 1) - 1), 1.0);

    // The attachment keeps the slider and the parameter in step both ways. The callback is set
    // only after it, so the attachment's first sync of the value runs no callback.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, valueSlider);
    // Runs for every change of the value, whether from a click, a key, assistive technology or the
    // host through the attachment, so the picture and the screen reader follow all of them.
    valueSlider.onValueChange = [this]
    {
        repaint();

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    };

    // Reached with the tab key only, so a click leaves the focus (and the
    // picture) where they were.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

FilterTypeSelector::~FilterTypeSelector()
{
    // Drops the attachment in the destructor body, before any member is destroyed, so it stops
    // listening to the parameter while the slider it writes to still exists.
    attachment.reset();
}

// Nothing to lay out: segment bounds are worked out from the current size each time they are
// needed, and the slider is never added as a child.
void FilterTypeSelector::resized() {}

//==============================================================================
juce::Rectangle<float> FilterTypeSelector::getSegmentBounds (int index) const
{
    // Clamped to 1 so an empty row still divides by a non-zero count.
    const auto n = (float) juce::jmax (getNumSegments(), 1);
    // The gaps are taken from the width first and the rest is shared out. Width 200, four segments
    // and a 4 px gap give (200 - 12) / 4 = 47 px each.
    const auto segmentWidth = ((float) getWidth() - segmentGap * (n - 1.0f)) / n;
    // Segment 2 of that example starts at 2 * (47 + 4) = 102. The index is not checked, so any
    // index gives a rectangle that continues the row.
    return { (float) index * (segmentWidth + segmentGap), 0.0f, segmentWidth, (float) getHeight() };
}

int FilterTypeSelector::getSegmentAt (juce::Point<float> position) const
{
    // A first-match scan. Segments never overlap, so at most one can contain the point.
    for (int i = 0; i < getNumSegments(); ++i)
        if (getSegmentBounds (i).contains (position))
            return i;

    // A point in a gap gives -1, which selectIndex ignores.
    return -1;
}

// Rounded to the nearest whole index, because the attached value is a double.
int FilterTypeSelector::getSelectedIndex() const { return juce::roundToInt (valueSlider.getValue()); }

// An index outside the names gives an empty string from StringArray.
juce::String FilterTypeSelector::getSelectedName() const { return names[getSelectedIndex()]; }

void FilterTypeSelector::selectIndex (int index)
{
    // Turns away the -1 a click in a gap produces, any index past the last name, and every index
    // when no parameter is bound.
    if (! juce::isPositiveAndBelow (index, getNumSegments()) || parameter == nullptr)
        return;

    // Choosing the choice already selected sends no gesture, so the host records no empty change.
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

    // Repaints even when nothing changed.
    repaint();
}

void FilterTypeSelector::mouseDown (const juce::MouseEvent& e)
{
    // A click between segments passes -1, which does nothing.
    selectIndex (getSegmentAt (e.position));
}

bool FilterTypeSelector::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves modified arrows to other handlers, such as shortcuts.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto keyCode = key.getKeyCode();
    int step = 0;

    if (keyCode == juce::KeyPress::leftKey || keyCode == juce::KeyPress::upKey)
        step = -1;
    else if (keyCode == juce::KeyPress::rightKey || keyCode == juce::KeyPress::downKey)
        step = 1;
    else
        return false;

    // Stops at the ends of the row rather than wrapping round.
    selectIndex (juce::jlimit (0, juce::jmax (0, getNumSegments() - 1), getSelectedIndex() + step));
    // True even at either end of the row, so an arrow pressed at the edge is still used up here
    // rather than passed on. At index 0, left gives jlimit (0, 3, -1) = 0.
    return true;
}

// The focus outline in paint depends on focus, so both focus changes repaint.
void FilterTypeSelector::focusGained (FocusChangeType) { repaint(); }

void FilterTypeSelector::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
class FilterTypeSelector::AccessibilityHandler : public juce::AccessibilityHandler
{
public:
    // Presents the selector as a slider with no extra actions. Its only interface is the value
    // interface below.
    explicit AccessibilityHandler (FilterTypeSelector& selectorToWrap)
        : juce::AccessibilityHandler (selectorToWrap, juce::AccessibilityRole::slider, {}, { std::make_unique<ValueInterface> (selectorToWrap) }),
          selector (selectorToWrap)
    {
    }

    // The tooltip doubles as the help text read out.
    juce::String getHelp() const override { return selector.getTooltip(); }

private:
    // The choice index, read out as the choice's name.
    class ValueInterface : public juce::AccessibilityValueInterface
    {
    public:
        explicit ValueInterface (FilterTypeSelector& selectorToWrap) : selector (selectorToWrap) {}

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return (double) selector.getSelectedIndex(); }
        // A value from assistive technology is rounded, then range-checked by selectIndex.
        void setValue (double newValue) override { selector.selectIndex (juce::roundToInt (newValue)); }
        juce::String getCurrentValueAsString() const override { return selector.getSelectedName(); }
        // The name is matched ignoring case. An unknown name gives -1, which selectIndex ignores.
        void setValueAsString (const juce::String& newValue) override { selector.selectIndex (selector.names.indexOf (newValue, true)); }

        AccessibleValueRange getRange() const override
        {
            // From 0 to the last index in steps of 1. With no names it is 0 to 0.
            return { { 0.0, (double) juce::jmax (0, selector.getNumSegments() - 1) }, 1.0 };
        }

    private:
        FilterTypeSelector& selector;
    };

    FilterTypeSelector& selector;
};

std::unique_ptr<juce::AccessibilityHandler> FilterTypeSelector::createAccessibilityHandler()
{
    return std::make_unique<AccessibilityHandler> (*this);
}

//==============================================================================
juce::Path FilterTypeSelector::createIconPath (int index, juce::Rectangle<float> iconBox)
{
    // Maps fractions of the icon box to points in it. Fractions outside 0 to 1 land outside the
    // box, as the high-pass overshoot at -1/7 does, above it.
    const auto at = [iconBox] (float fx, float fy)
    { return juce::Point<float> (iconBox.getX() + fx * iconBox.getWidth(), iconBox.getY() + fy * iconBox.getHeight()); };

    juce::Path icon;

    // Any index from 3 upward draws the notch.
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

        // The selected segment is filled with the warm accent, and its icon switches to the header
        // background colour so it shows against the fill.
        if (i == selected)
        {
            g.setColour (KorvaneColours::accentWarm);
            g.fillRoundedRectangle (highlightBox, 4.0f);
            iconColour = KorvaneColours::headerBg;
        }

        g.setColour (iconColour);
        // Each icon is built fresh from the highlight box, so it follows any change of size.
        g.strokePath (createIconPath (i, highlightBox.reduced (iconInset)), iconStroke);
    }

    // The outline is skipped with no segments, since there is nothing to choose.
    if (getNumSegments() > 0 && hasKeyboardFocus (false))
        KorvaneLookAndFeel::drawKeyboardFocusOutline (g, getLocalBounds().toFloat());
}
