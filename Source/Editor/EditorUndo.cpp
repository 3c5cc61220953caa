// SPDX-License-Identifier: AGPL-3.0-or-later
// Undo and redo in the window: the keys, the entries a context menu shows,
// and keeping the window in step after a step is undone or redone.

#include "Editor/PluginEditor.h"

#include "Core/PluginProcessor.h"

void KorvaneAudioProcessorEditor::setUpUndo()
{
    for (auto& knob : knobs)
        knob->slider.addKeyListener (&sliderKeyGestures);
    divisionKnob->getSlider().addKeyListener (&sliderKeyGestures);

    historyKeys = std::make_unique<HistoryKeys> (*this, [this] { undoLastEdit(); }, [this] { redoLastEdit(); });
}

bool KorvaneAudioProcessorEditor::undoLastEdit() { return moveThroughHistory (EditHistory::Direction::undo); }

bool KorvaneAudioProcessorEditor::redoLastEdit() { return moveThroughHistory (EditHistory::Direction::redo); }

bool KorvaneAudioProcessorEditor::moveThroughHistory (EditHistory::Direction direction)
{
    auto& history = processorRef.editHistory;
    const auto undoing = direction == EditHistory::Direction::undo;
    const auto scope = undoing ? history.getUndoScope() : history.getRedoScope();
    if (! (undoing ? history.undo() : history.redo()))
        return false;

    // The controls follow their parameters by themselves; the rest by the poll,
    // which is brought forward so that the window answers the key at once.
    if (scope == EditHistory::Scope::allValues)
    {
        // A preset load undone or redone: the window names the preset as a
        // newly opened one would.
        presetManager.identifyCurrentPreset();
        refreshPresetCombo();
    }

    timerCallback();
    return true;
}

std::array<juce::PopupMenu::Item, 2> KorvaneAudioProcessorEditor::getUndoRedoMenuItems()
{
    const auto& history = processorRef.editHistory;
    const auto safeThis = SafePointer<KorvaneAudioProcessorEditor> (this);

    const auto makeItem = [] (const juce::String& verb, const juce::String& description, bool enabled, const juce::String& shortcut,
                              std::function<void()> action)
    {
        juce::PopupMenu::Item item (description.isNotEmpty() ? verb + " " + description : verb);
        item.setEnabled (enabled);
        item.shortcutKeyDescription = shortcut;
        item.setAction (std::move (action));
        return item;
    };

    // The menu may act after the window has closed: it then finds no window.
    return { makeItem ("Undo", history.getUndoDescription(), history.canUndo(),
                       HistoryKeys::undoKey().getTextDescriptionWithIcons(),
                       [safeThis]
                       {
                           if (safeThis != nullptr)
                               safeThis->undoLastEdit();
                       }),
             makeItem ("Redo", history.getRedoDescription(), history.canRedo(),
                       HistoryKeys::redoKey().getTextDescriptionWithIcons(),
                       [safeThis]
                       {
                           if (safeThis != nullptr)
                               safeThis->redoLastEdit();
                       }) };
}

bool KorvaneAudioProcessorEditor::loadEntryAsOneStep (size_t entry)
{
    if (entry >= presetManager.getNumEntries())
        return false;
    const EditHistory::ScopedStep step (processorRef.editHistory, "Load " + presetManager.getEntry (entry).name,
                                        EditHistory::Scope::allValues);
    return presetManager.loadEntry (entry);
}
