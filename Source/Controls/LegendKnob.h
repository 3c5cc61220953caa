// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary control for a choice parameter that shows every choice around its
// dial: a tick and a small label per choice, spread over the dial's sweep, the
// current one in the warm accent. A standard rotary slider in the centre does
// the mouse handling, the keyboard (arrows step the choice) and the parameter
// binding, and reads as the choice's text; this paints the ring, and an
// outline around the slider while the slider has keyboard focus.
class LegendKnob : public juce::Component, public juce::SettableTooltipClient
{
public:
    LegendKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, juce::StringArray legendTexts);
    ~LegendKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    static constexpr int sliderSize = 70;

    // The highlighted legend for a slider value: rounded half away from zero,
    // then limited to the legends there are (0 when there are none).
    static int selectedIndexFor (double sliderValue, int numLegends);
    int getSelectedIndex() const;

    // Where legend i stands: its angle on the sweep (radians, clockwise from
    // twelve o'clock) and the box its text is centred in.
    float getLegendAngle (int index) const;
    juce::Rectangle<float> getLabelBounds (int index) const;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    juce::Point<float> getCentre() const;
    float getSliderPosition() const;
    juce::Point<float> alongLegend (int index, float distance) const;

    juce::StringArray legends;
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegendKnob)
};
