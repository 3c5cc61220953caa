// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Undo/HistoryKeys.h"

HistoryKeys::HistoryKeys (juce::Component& windowToServe, std::function<void()> undoToRun, std::function<void()> redoToRun)
    : window (windowToServe),
      undo (std::move (undoToRun)),
      redo (std::move (redoToRun))
{
    // Listening for hierarchy changes moves the key listener when the window is put into, or taken
    // out of, another top-level component.
    window.addComponentListener (this);
    listenOnTopLevel();
}

HistoryKeys::~HistoryKeys()
{
    // The SafePointer reads null once the listened-to component has been deleted, and removal is
    // then skipped.
    if (listenedTo != nullptr)
        listenedTo->removeKeyListener (this);

    window.removeComponentListener (this);
}

juce::KeyPress HistoryKeys::undoKey() { return juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0); }

juce::KeyPress HistoryKeys::redoKey()
{
    return juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

juce::KeyPress HistoryKeys::alternativeRedoKey() { return juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0); }

bool HistoryKeys::isUndoKey (const juce::KeyPress& key) { return key == undoKey(); }

bool HistoryKeys::isRedoKey (const juce::KeyPress& key) { return key == redoKey() || key == alternativeRedoKey(); }

bool HistoryKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Taken even with nothing to undo: the keys in this window are this window's.
    if (isUndoKey (key))
    {
        undo();
        // Returning true consumes the key, so it goes no further.
        return true;
    }

    if (isRedoKey (key))
    {
        redo();
        return true;
    }

    // Other keys pass on to the remaining listeners.
    return false;
}

void HistoryKeys::componentParentHierarchyChanged (juce::Component&) { listenOnTopLevel(); }

void HistoryKeys::listenOnTopLevel()
{
    auto* topLevel = window.getTopLevelComponent();
    // Same top level as before: returning here keeps the listener from being added twice.
    if (topLevel == listenedTo.getComponent())
        return;

    // Only one top level is listened to at a time; the old one is released first.
    if (listenedTo != nullptr)
        listenedTo->removeKeyListener (this);

    topLevel->addKeyListener (this);
    listenedTo = topLevel;
}
