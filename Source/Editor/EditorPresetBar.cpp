// SPDX-License-Identifier: AGPL-3.0-or-later
// The preset bar of the window: the list of factory and user presets, the
// arrows that step through them, and saving the present settings under a name.

#include "Editor/PluginEditor.h"

#include "Editor/DialogFocus.h"
#include "Style/KorvaneColours.h"

namespace
{
enum SaveDialogResult
{
    cancelled = 0,
    saveRequested = 1
};

const juce::String nameEditorName { "name" };

juce::Path createArrowShape (bool pointsLeft)
{
    juce::Path triangle;
    if (pointsLeft)
        triangle.addTriangle (1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f);
    else
        triangle.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    return triangle;
}

// The position of the item (section headers excluded) with this id, or -1.
int findItemWithId (const juce::ComboBox& combo, int itemId)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemId (i) == itemId)
            return i;

    return -1;
}

// Item ids follow the entries of the preset manager's list: entry e is id e + 1.
int itemIdOfEntry (size_t entry) { return (int) entry + 1; }
size_t entryOfItemId (int itemId) { return (size_t) (itemId - 1); }
} // namespace

void KorvaneAudioProcessorEditor::setUpPresetBar()
{
    addAndMakeVisible (saveButton);
    saveButton.setVisible (presetManager.isDirty());
    saveButton.onClick = [this] { showSaveNameDialog(); };
    saveButton.setTooltip ("Save the current settings as a new template.");

    presetCombo.setComponentID ("presetCombo");
    presetCombo.setTooltip ("Load a factory or saved template.");
    addAndMakeVisible (presetCombo);
    presetCombo.onChange = [this]
    {
        // The entry chosen, also where another one has the same name. The next
        // poll follows up with the Save button, the timeline and the rest.
        if (const auto itemId = presetCombo.getSelectedId(); itemId > 0)
            loadEntryAsOneStep (entryOfItemId (itemId));
    };

    prevPresetButton.setShape (createArrowShape (true), false, true, false);
    prevPresetButton.setTooltip ("Previous preset.");
    prevPresetButton.onClick = [this] { stepPreset (-1); };

    nextPresetButton.setShape (createArrowShape (false), false, true, false);
    nextPresetButton.setTooltip ("Next preset.");
    nextPresetButton.onClick = [this] { stepPreset (1); };

    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);
}

void KorvaneAudioProcessorEditor::refreshPresetCombo()
{
    presetCombo.clear (juce::dontSendNotification);

    // Ids follow the list positions, so a nameless preset uses up its id and the rest keep theirs.
    const auto numFactory = PresetManager::getFactoryPresets().size();
    presetCombo.addSectionHeading ("Factory");

    for (size_t entry = 0; entry < presetManager.getNumEntries(); ++entry)
    {
        if (entry == numFactory)
            presetCombo.addSectionHeading ("User");

        if (const auto& name = presetManager.getEntry (entry).name; name.isNotEmpty())
            presetCombo.addItem (name, itemIdOfEntry (entry));
    }

    const auto current = presetManager.getCurrentEntry();
    presetCombo.setSelectedId (current.has_value() ? itemIdOfEntry (*current) : 0, juce::dontSendNotification);
}

bool KorvaneAudioProcessorEditor::presetComboShowsCurrentPreset() const
{
    const auto current = presetManager.getCurrentEntry();
    return presetCombo.getSelectedId() == (current.has_value() ? itemIdOfEntry (*current) : 0)
           && presetCombo.getText() == presetManager.getCurrentPresetName();
}

void KorvaneAudioProcessorEditor::stepPreset (int delta)
{
    const auto numItems = presetCombo.getNumItems();
    if (numItems == 0)
        return;

    // Every item once per cycle: positions are counted by entry, not by name.
    const auto current = presetManager.getCurrentEntry();
    auto position = current.has_value() ? findItemWithId (presetCombo, itemIdOfEntry (*current)) : -1;
    if (position < 0)
        position = delta > 0 ? -1 : 0;

    const auto target = ((position + delta) % numItems + numItems) % numItems;
    loadEntryAsOneStep (entryOfItemId (presetCombo.getItemId (target)));
    refreshPresetCombo();
    timeline.refreshFromParameters();
}

void KorvaneAudioProcessorEditor::presetsChangedByMenu()
{
    refreshPresetCombo();
    saveButton.setVisible (presetManager.isDirty());
}

//==============================================================================
void KorvaneAudioProcessorEditor::showSaveNameDialog()
{
    saveDialog = createDialog ("Save Template", "Name this template:");
    // Not a child of the window, so it does not inherit the look-and-feel.
    saveDialog->setLookAndFeel (&lookAndFeel);
    saveDialog->addTextEditor (nameEditorName, "My Template", {});
    saveDialog->addButton ("Save", saveRequested, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));

    // A dialog replaced by a newer one reports its dismissal later; only the
    // one on show may act.
    auto* dialog = saveDialog.get();
    saveDialog->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safeThis = SafePointer<KorvaneAudioProcessorEditor> (this), dialog] (int result)
                                     {
                                         if (safeThis != nullptr && safeThis->saveDialog.get() == dialog)
                                             safeThis->saveDialogDismissed (result);
                                     }),
                                 false);

    // Typing replaces the proposed name at once.
    focusNameField (*saveDialog, nameEditorName);
}

void KorvaneAudioProcessorEditor::saveDialogDismissed (int result)
{
    if (result == saveRequested && saveDialog != nullptr)
    {
        const auto name = saveDialog->getTextEditorContents (nameEditorName).trim();

        if (name.isNotEmpty())
        {
            const auto saved = presetManager.saveUserPreset (name);
            refreshPresetCombo();
            saveButton.setVisible (presetManager.isDirty());

            if (! saved.wasSaved())
                showSaveFailedMessage (saved);
        }
    }

    saveDialog.reset();
}

void KorvaneAudioProcessorEditor::showSaveFailedMessage (const PresetManager::SaveResult& saved)
{
    saveFailedMessage = createDialog ("Save Template", "The template could not be saved.\n" + saved.result.getErrorMessage());
    saveFailedMessage->setLookAndFeel (&lookAndFeel);
    saveFailedMessage->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    auto* message = saveFailedMessage.get();
    saveFailedMessage->enterModalState (true,
                                        juce::ModalCallbackFunction::create (
                                            [safeThis = SafePointer<KorvaneAudioProcessorEditor> (this), message] (int)
                                            {
                                                if (safeThis != nullptr && safeThis->saveFailedMessage.get() == message)
                                                    safeThis->saveFailedMessage.reset();
                                            }),
                                        false);
}
