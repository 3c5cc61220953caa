// The preset bar of the window: the list of factory and user presets, the
// arrows that step through them, and saving the present settings under a name.

#include "Editor/PluginEditor.h"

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

// The position of the first item (section headers excluded) with exactly this text, or -1.
int findItemWithText (const juce::ComboBox& combo, const juce::String& text)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == text)
            return i;

    return -1;
}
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
        // The next poll follows up with the Save button, the timeline and the rest.
        if (const auto name = presetCombo.getText(); name.isNotEmpty())
            loadPresetAsOneStep (name);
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
    const auto& factoryPresets = PresetManager::getFactoryPresets();
    presetCombo.addSectionHeading ("Factory");
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (factoryPresets[i].name.isNotEmpty())
            presetCombo.addItem (factoryPresets[i].name, (int) i + 1);

    const auto& userPresets = presetManager.getUserPresets();
    if (! userPresets.empty())
    {
        const auto firstUserId = (int) factoryPresets.size() + 1;
        presetCombo.addSectionHeading ("User");
        for (size_t j = 0; j < userPresets.size(); ++j)
            if (userPresets[j].name.isNotEmpty())
                presetCombo.addItem (userPresets[j].name, firstUserId + (int) j);
    }

    // By text, factory items first: the same preset that loadPreset would pick.
    const auto currentName = presetManager.getCurrentPresetName();
    const auto position = currentName.isNotEmpty() ? findItemWithText (presetCombo, currentName) : -1;
    presetCombo.setSelectedId (position >= 0 ? presetCombo.getItemId (position) : 0, juce::dontSendNotification);
}

void KorvaneAudioProcessorEditor::stepPreset (int delta)
{
    const auto numItems = presetCombo.getNumItems();
    if (numItems == 0)
        return;

    auto position = findItemWithText (presetCombo, presetManager.getCurrentPresetName());
    if (position < 0)
        position = delta > 0 ? -1 : 0;

    const auto target = ((position + delta) % numItems + numItems) % numItems;
    loadPresetAsOneStep (presetCombo.getItemText (target));
    refreshPresetCombo();
    timeline.refreshFromParameters();
}

//==============================================================================
void KorvaneAudioProcessorEditor::showSaveNameDialog()
{
    saveDialog = std::make_unique<juce::AlertWindow> ("Save Template", "Name this template:", juce::MessageBoxIconType::NoIcon, nullptr);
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
    saveFailedMessage = std::make_unique<juce::AlertWindow> (
        "Save Template", "The template could not be saved.\n" + saved.result.getErrorMessage(), juce::MessageBoxIconType::NoIcon, nullptr);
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
