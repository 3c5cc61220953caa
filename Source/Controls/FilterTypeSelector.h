// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A row of equal segments, one per filter type, each showing a small drawn
// response curve; the selected one is filled with the warm accent. A click on
// a segment selects that choice of the bound choice parameter. From the
// keyboard, left/up and right/down select the previous and next choice; it
// reads to assistive technology as its title and the selected choice's name.
class FilterTypeSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    FilterTypeSelector (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, juce::StringArray choiceNames);
    ~FilterTypeSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr float segmentGap = 4.0f;

    // Segment i over the full height; neighbours are segmentGap apart.
    juce::Rectangle<float> getSegmentBounds (int index) const;

    // The segment containing the point, or -1 (a gap, or outside every segment).
    int getSegmentAt (juce::Point<float> position) const;

    // The choice index shown as selected: the bound value, rounded.
    int getSelectedIndex() const;

    // Selects a choice as a click on its segment does: one parameter gesture
    // when it changes. Indices outside the choices are ignored.
    void selectIndex (int index);

    // The name of the selected choice, as the host shows it.
    juce::String getSelectedName() const;

    // The response curve of choice index (3 and above: the notch), in iconBox.
    static juce::Path createIconPath (int index, juce::Rectangle<float> iconBox);

private:
    class AccessibilityHandler;

    int getNumSegments() const noexcept { return names.size(); }

    juce::StringArray names;
    juce::RangedAudioParameter* parameter; // the bound parameter, for its gestures; not owned
    juce::Slider valueSlider; // mirrors the parameter; never shown
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypeSelector)
};
