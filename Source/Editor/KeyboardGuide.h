// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keyboard users in the plug-in's window. A new window has nothing focused,
// so the framework's Tab goes nowhere: the guide listens to the keys that
// reach the window's top-level component (the editor itself, the Standalone's
// window or a host's) while nothing is focused, and a Tab takes the focus to
// the first control of the editor's tab order (Shift+Tab: the last). It also
// follows the focus, so that the editor can outline the framework's controls
// (switches, buttons, combo boxes, knobs), which draw no outline themselves.
class KeyboardGuide : private juce::KeyListener, private juce::FocusChangeListener
{
public:
    explicit KeyboardGuide (juce::Component& editorToGuide);
    ~KeyboardGuide() override;

    // Call whenever the editor's top-level component may have changed.
    void attachToWindow();

    bool moveFocusIntoWindow (bool forwards);

    // The focused control the editor outlines; nullptr when there is none.
    juce::Component* getOutlinedComponent() const;

private:
    void detachFromWindow();
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void globalFocusChanged (juce::Component* focused) override;
    bool needsOutline (juce::Component&) const;
    void repaintAround (juce::Component*);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> outlined; // the last one repainted with its outline

    JUCE_DECLARE_NON_COPYABLE (KeyboardGuide)
};
