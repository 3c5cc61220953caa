// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The undo keys of a window: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo
// (Cmd on macOS), whichever of its controls has the keyboard focus; a text
// being typed keeps the keys for its own undo. It listens on the window's
// top-level component, so the keys also arrive when the focus is on the
// window itself rather than on one of its controls (a host's or the
// standalone application's frame around the editor).
class HistoryKeys : private juce::KeyListener, private juce::ComponentListener
{
public:
    HistoryKeys (juce::Component& window, std::function<void()> undo, std::function<void()> redo);
    ~HistoryKeys() override;

    static juce::KeyPress undoKey();
    static juce::KeyPress redoKey();
    static juce::KeyPress alternativeRedoKey();

    static bool isUndoKey (const juce::KeyPress&);
    static bool isRedoKey (const juce::KeyPress&);

private:
    bool keyPressed (const juce::KeyPress&, juce::Component* originator) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void listenOnTopLevel();

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> listenedTo;
    std::function<void()> undo, redo;

    JUCE_DECLARE_NON_COPYABLE (HistoryKeys)
};
