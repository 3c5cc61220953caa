#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A row of equal segments, one per filter type, each showing a small drawn
// response curve; the selected one is filled with the warm accent. A click on
// a segment selects that choice of the bound choice parameter.
class FilterTypeSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    FilterTypeSelector (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, juce::StringArray choiceNames);
    ~FilterTypeSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr float segmentGap = 4.0f;

    // Segment i over the full height; neighbours are segmentGap apart.
    juce::Rectangle<float> getSegmentBounds (int index) const;

    // The segment containing the point, or -1 (a gap, or outside every segment).
    int getSegmentAt (juce::Point<float> position) const;

    // The choice index shown as selected: the bound value, rounded.
    int getSelectedIndex() const;

    // The response curve of choice index (3 and above: the notch), in iconBox.
    static juce::Path createIconPath (int index, juce::Rectangle<float> iconBox);

private:
    int getNumSegments() const noexcept { return names.size(); }

    juce::StringArray names;
    juce::RangedAudioParameter* parameter; // the bound parameter, for its gestures; not owned
    juce::Slider valueSlider; // mirrors the parameter; never shown
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTypeSelector)
};
