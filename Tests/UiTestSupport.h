// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for the tests of the controls: mouse events as the framework would
// deliver them, parameter access in raw units, and pictures of a component.
namespace UiTest
{
// With the left button down unless the modifiers name another button.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers.isAnyMouseButtonDown() ? modifiers : modifiers.withFlags (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             1,
             false };
}

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };

inline void setRawParameter (KorvaneAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

// Every control of the window enabled: Sync off (so DELAY TIME takes part)
// and every section switched on.
inline void enableEveryControl (KorvaneAudioProcessor& processor)
{
    for (const auto& id : { ParamIDs::toneOn, ParamIDs::characterOn, ParamIDs::reverbOn })
        UiTest::setRawParameter (processor, id, 1.0f);
    UiTest::setRawParameter (processor, ParamIDs::syncEnabled, 0.0f);
}

inline float getRawParameter (const KorvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline juce::StringArray choiceNames (KorvaneAudioProcessor& processor, const juce::String& id)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
    return choice != nullptr ? choice->choices : juce::StringArray();
}

// The component painted on a transparent image of its own size.
inline juce::Image paintToImage (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::Image paintToImage (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> point)
{
    return image.getPixelAt ((int) std::floor (point.x), (int) std::floor (point.y));
}

// For pixels inside a shape whose edge lies on a pixel boundary only up to
// rounding (a rotation by a multiple of pi, say): a trace of anti-aliasing.
inline testing::AssertionResult coloursNearlyEqual (juce::Colour actual, juce::Colour expected)
{
    constexpr int tolerance = 4;
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue())
        && near (actual.getAlpha(), expected.getAlpha()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace UiTest
