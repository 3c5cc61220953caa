// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Render/ChildProcess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The Standalone of this build, run as a user runs it: in a home folder of its
// own (so it starts from nothing but the state given, and touches no one
// else's settings), driven with real X events through xdotool, and closed
// through its window so that it saves its state as it does for a user.
//
// Positions are in the plug-in window's own coordinates (the editor's), as
// the editor in the test process reports them; the session adds where the
// editor sits on the screen.
class StandaloneSession
{
public:
    // initialState: a state blob the Standalone restores at start (as one it
    // saved itself); empty for a first start with the defaults.
    explicit StandaloneSession (const juce::MemoryBlock& initialState = {});
    ~StandaloneSession();

    // Starts the program and waits for its window. On failure, why is in
    // getLog().
    bool open();

    // xdotool key names, one press each: "Tab", "space", "Return", "shift+Tab".
    void pressKeys (const juce::StringArray& keyNames);
    void typeText (const juce::String& text);

    enum class Button
    {
        left = 1,
        right = 3
    };
    void click (juce::Point<int> editorPosition, Button = Button::left);
    void drag (juce::Point<int> from, juce::Point<int> to);

    // Lets the window handle what it was sent (the editor's poll included).
    void settle (int milliseconds = 400);

    // Closes the window as a user does and waits for the program to end;
    // then the state it saved, as the XML document inside the blob (nullptr
    // when there is none).
    std::unique_ptr<juce::XmlElement> closeAndReadSavedState();

    // A picture of the screen, for looking at what the window shows.
    void saveScreenshot (const juce::File& pngFile);

    const juce::String& getLog() const noexcept { return log; }
    juce::File getSettingsFile() const;

    static juce::File standaloneProgram();

private:
    juce::String runTool (const juce::StringArray& arguments);
    std::optional<juce::String> findWindow();
    juce::Point<int> findEditorOrigin();
    juce::Point<int> toScreen (juce::Point<int> editorPosition) const;

    juce::File home;
    std::unique_ptr<ChildProcess> program;
    juce::String windowId;
    juce::Point<int> editorOrigin; // on the screen
    juce::String log;
};

// Reading what the Standalone saved: a parameter's raw value and a tap field,
// nothing when the document holds no such entry or no readable value.
namespace SavedState
{
std::optional<float> parameterValue (const juce::XmlElement& document, const juce::String& parameterId);
std::optional<float> tapValue (const juce::XmlElement& document, const juce::String& tapId);
} // namespace SavedState
