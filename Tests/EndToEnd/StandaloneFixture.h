// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The fixture of the end-to-end cases: the Standalone started from the state
// of a twin processor in this process, whose window (never shown) says where
// each control is. A case sets the twin up (startFrom), acts through the
// session with real keys and clicks, then reads what the Standalone saved
// (closeAndReadState).

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "EndToEnd/StandaloneSession.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace EndToEnd
{
using Editor = KorvaneAudioProcessorEditor;
using Button = StandaloneSession::Button;

inline void setRaw (KorvaneAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

// Each case starts the Standalone from the state its twin holds: the twin is
// set up first (startFrom), then the session opens with the twin's state and
// the twin's window tells where things are.
class StandaloneEndToEnd : public testing::Test
{
protected:
    // Changes the twin before the start; the Standalone starts with the result.
    void startFrom (const std::function<void (KorvaneAudioProcessor&)>& setUp = {})
    {
        if (setUp)
            setUp (twin);

        initialState.reset();
        twin.getStateInformation (initialState);
        editor = std::make_unique<Editor> (twin, KorvaneEditorSurroundings::offline (presets.root));
        restart();
    }

    // A new Standalone from the same state as the last start.
    void restart()
    {
        session = std::make_unique<StandaloneSession> (initialState);
        ASSERT_TRUE (session->open()) << session->getLog();
    }

    std::unique_ptr<juce::XmlElement> closeAndReadState()
    {
        auto state = session->closeAndReadSavedState();
        EXPECT_NE (state, nullptr) << session->getLog();
        return state;
    }

    // Where a point of a component of the twin's window is, in the window.
    juce::Point<int> inWindow (juce::Component& component, juce::Point<float> local)
    {
        return editor->getLocalPoint (&component, local).roundToInt();
    }

    juce::Point<int> centreOf (juce::Component& component)
    {
        return inWindow (component, component.getLocalBounds().toFloat().getCentre());
    }

    // The knob with this caption.
    juce::Slider& knob (const juce::String& caption)
    {
        for (const auto& entry : editor->getControlEntries())
        {
            const auto components = editor->getEntryComponents (entry);
            if (entry.kind == Editor::ControlKind::knob && dynamic_cast<juce::Label&> (*components[1]).getText() == caption)
                return dynamic_cast<juce::Slider&> (*components[0]);
        }
        ADD_FAILURE() << "no knob " << caption;
        return dynamic_cast<juce::Slider&> (*editor->getEntryComponents (editor->getControlEntries()[2]).front());
    }

    // Types into a knob's text box as a user does: a click opens it, the
    // text replaces what it shows, Return enters it.
    void typeIntoKnob (const juce::String& caption, const juce::String& text)
    {
        auto& slider = knob (caption);
        auto* textBox = slider.getChildComponent (0);
        ASSERT_NE (textBox, nullptr) << caption;
        session->click (centreOf (*textBox));
        session->pressKeys ({ "ctrl+a" });
        session->typeText (text);
        session->pressKeys ({ "Return" });
    }

    // Saves as a user does: a click on Save, the name typed into the dialog,
    // Return.
    void saveThroughTheWindow (const juce::String& name)
    {
        session->click (centreOf (editor->getSaveButton()));
        session->settle (1000); // the dialog's window is on screen and focused
        session->typeText (name);
        session->pressKeys ({ "Return" });
        session->settle();
    }

    TemporaryFolder presets;
    KorvaneAudioProcessor twin;
    juce::MemoryBlock initialState;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<StandaloneSession> session;
};

inline int countEnabledTaps (const juce::XmlElement& state)
{
    int enabled = 0;
    for (int tap = 1; tap <= numTaps; ++tap)
        enabled += SavedState::tapValue (state, TapIds::tapId (tap, TapField::enabled)).value_or (0.0f) > 0.5f ? 1 : 0;
    return enabled;
}
} // namespace EndToEnd
