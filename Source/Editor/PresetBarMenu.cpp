// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Editor/PresetBarMenu.h"

#include "Editor/ContextMenuKeys.h"
#include "Editor/DialogFocus.h"
#include "Editor/ScaledDialog.h"

namespace
{
// Dialog result codes passed to addButton; runModal hands them to the dismiss handlers, which act
// only on confirmed, so closing a dialog any other way counts as a cancel.
enum DialogResult
{
    cancelled = 0,
    confirmed = 1
};

const juce::String presetFilePattern { "*.xml" };

// Both file choosers start in the user's home folder: import opens there and export proposes a
// file there.
juce::File startingFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

// Holds references to the box, the manager and the look-and-feel without owning them, so all three
// must outlive this menu.
PresetBarMenu::PresetBarMenu (juce::ComboBox& comboToServe, PresetManager& presetsToManage, juce::LookAndFeel& lookAndFeelToUse,
                              std::function<void()> presetsChanged)
    : combo (comboToServe),
      presets (presetsToManage),
      lookAndFeel (lookAndFeelToUse),
      onPresetsChanged (std::move (presetsChanged))
{
    // The box's label takes the clicks on its text, so its children count too.
    combo.addMouseListener (this, true);
    combo.addKeyListener (this);
}

// Removes both listeners so the box, which outlives this menu, stops calling into it.
PresetBarMenu::~PresetBarMenu()
{
    combo.removeKeyListener (this);
    combo.removeMouseListener (this);
}

// Combo item IDs are entry index plus one, and ID 0 means nothing is selected; for example, ID 3
// maps to entry 2, and is returned only when the manager calls that entry a user preset.
std::optional<size_t> PresetBarMenu::shownUserEntry() const
{
    const auto itemId = combo.getSelectedId();

    if (itemId <= 0 || ! presets.isUserEntry ((size_t) (itemId - 1)))
        return std::nullopt;

    return (size_t) (itemId - 1);
}

juce::PopupMenu PresetBarMenu::createMenu() const
{
    // Rename and delete stay in the menu but are greyed out for factory presets or an empty
    // selection, so the menu always has the same four entries.
    const auto isUserPreset = shownUserEntry().has_value();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (renameItem, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), isUserPreset);
    menu.addItem (deleteItem, juce::String::fromUTF8 ("Delete\xe2\x80\xa6"), isUserPreset);
    menu.addSeparator();
    menu.addItem (importItem, juce::String::fromUTF8 ("Import preset file\xe2\x80\xa6"));
    menu.addItem (exportItem, juce::String::fromUTF8 ("Export current settings\xe2\x80\xa6"));
    return menu;
}

void PresetBarMenu::showMenu()
{
    // Closes the box's own list first, so it and the context menu are not open at the same time.
    combo.hidePopup();
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&combo),
                                [safeThis = juce::WeakReference<PresetBarMenu> (this)] (int itemId)
                                {
                                    // The menu is asynchronous and may close after this object is
                                    // gone; the weak reference turns that late choice into
                                    // nothing.
                                    if (safeThis != nullptr)
                                        safeThis->itemChosen (itemId);
                                });
}

void PresetBarMenu::itemChosen (int itemId)
{
    // IDs other than the four entries, including 0 when the menu is dismissed without a choice,
    // fall through and do nothing.
    switch (itemId)
    {
        case renameItem: showRenameDialog(); break;
        case deleteItem: showDeleteConfirmation(); break;
        case importItem: chooseImportFile(); break;
        case exportItem: chooseExportFile(); break;
        default: break;
    }
}

void PresetBarMenu::mouseDown (const juce::MouseEvent& event)
{
    // The list opens after this (the box shows it asynchronously), with what
    // other windows or programs have changed in the folder since.
    presets.rereadUserPresets();
    // Runs on every press, left or right, before any menu opens, so the bar's list and selection
    // are current when shownUserEntry reads them.
    onPresetsChanged();

    if (event.mods.isPopupMenu())
        showMenu();
}

bool PresetBarMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (ContextMenuKeys::isShiftF10 (key))
    {
        showMenu();
        return true;
    }

    return false;
}

bool PresetBarMenu::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // Acts whenever a key state changes while the menu key is held, and consumes that change.
    if (isKeyDown && ContextMenuKeys::isMenuKeyDown())
    {
        showMenu();
        return true;
    }

    return false;
}

std::unique_ptr<juce::AlertWindow> PresetBarMenu::makeDialog (const juce::String& title, const juce::String& text) const
{
    // The dialog takes its scale from the combo box, so it matches the size of the window it came
    // from.
    std::unique_ptr<juce::AlertWindow> dialog = std::make_unique<ScaledDialog> (title, text, combo);
    // Not a child of the window, so it does not inherit the look-and-feel.
    dialog->setLookAndFeel (&lookAndFeel);
    return dialog;
}

// Non-blocking; the callback runs only for the dialog still held, so one
// replaced by a newer one, or closed with the window, does nothing.
template <typename Callback>
void PresetBarMenu::runModal (std::unique_ptr<juce::AlertWindow>& holder, Callback onDismissed)
{
    // The raw pointer is kept to tell later whether the holder still contains this same dialog or
    // a newer one.
    auto* dialog = holder.get();
    // The final false means the dialog is not deleted on dismissal; the holder owns it and each
    // handler resets it.
    holder->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis = juce::WeakReference<PresetBarMenu> (this), &holder, dialog, onDismissed] (int result)
                                 {
                                     if (safeThis != nullptr && holder.get() == dialog)
                                         onDismissed (result);
                                 }),
                             false);
}

//==============================================================================
void PresetBarMenu::showRenameDialog (const juce::String& problem, const juce::String& proposedName)
{
    // An empty problem means a fresh request from the menu, so the target is taken from the box; a
    // retry keeps the earlier target even if the box has changed since.
    if (problem.isEmpty())
        targetEntry = shownUserEntry();

    // Nothing is shown for a factory preset or an empty selection.
    if (! targetEntry.has_value())
        return;

    const auto& currentName = presets.getEntry (*targetEntry).name;
    const auto question = "New name for the template \"" + currentName + "\":";

    renameDialog = makeDialog ("Rename Template", problem.isNotEmpty() ? problem + "\n" + question : question);
    // On a retry, the editor shows the rejected name so the user can correct it; otherwise it
    // shows the current name.
    renameDialog->addTextEditor (nameEditorName, proposedName.isNotEmpty() ? proposedName : currentName, {});
    renameDialog->addButton ("Rename", confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    renameDialog->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    runModal (renameDialog, [this] (int result) { renameDialogDismissed (result); });
    focusNameField (*renameDialog, nameEditorName);
}

void PresetBarMenu::renameDialogDismissed (int result)
{
    // The typed text must be read before reset destroys the dialog and its editor.
    const auto typedName = renameDialog->getTextEditorContents (nameEditorName);
    renameDialog.reset();

    // The list may have been reread while the dialog was open, so the index is checked against the
    // current entry count before it is used.
    if (result != confirmed || ! targetEntry.has_value() || *targetEntry >= presets.getNumEntries())
        return;

    const auto oldFile = presets.getEntry (*targetEntry).file;
    const auto renamed = presets.renameUserPreset (*targetEntry, typedName);
    // A new file counts as written only if it is a real file that differs from the old one and now
    // exists on disk.
    const auto newFileWritten = renamed.file != juce::File() && renamed.file != oldFile && renamed.file.existsAsFile();

    // Once the new file exists, the bar is refreshed even if removing the old file failed.
    if (newFileWritten)
        onPresetsChanged();

    // Three outcomes: a full save ends here; no new file opens the dialog again with the reason
    // and the typed name; a new file with the old one left in place shows a message only.
    if (renamed.wasSaved())
        return;

    // Nothing changed: ask again, saying why. Otherwise the new file is there
    // and only the old one could not be removed.
    if (! newFileWritten)
        showRenameDialog (renamed.result.getErrorMessage(), typedName);
    else
        showMessage ("Rename Template", renamed.result.getErrorMessage());
}

//==============================================================================
void PresetBarMenu::showDeleteConfirmation()
{
    // Each delete request retargets to the preset shown in the box now.
    targetEntry = shownUserEntry();

    if (! targetEntry.has_value())
        return;

    const auto& name = presets.getEntry (*targetEntry).name;
    deleteConfirmation = makeDialog ("Delete Template", "Move the template \"" + name + "\" to the trash?\nThe desktop's trash can restore it.");
    deleteConfirmation->addButton ("Move to Trash", confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    deleteConfirmation->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    runModal (deleteConfirmation, [this] (int result) { deleteConfirmed (result); });
}

void PresetBarMenu::deleteConfirmed (int result)
{
    // Resetting first frees the holder, so the error message below never competes with this
    // dialog.
    deleteConfirmation.reset();

    // The entry is checked again because a reread while the dialog was open can shift or remove
    // it.
    if (result != confirmed || ! targetEntry.has_value() || ! presets.isUserEntry (*targetEntry))
        return;

    // The preset is moved to the trash set by setTrash, or to the user's home trash by default.
    const auto deleted = presets.deleteUserPreset (*targetEntry, trash);

    if (deleted.failed())
    {
        showMessage ("Delete Template", deleted.getErrorMessage() + "\nNothing was removed.");
        return;
    }

    // The bar is refreshed only when something was actually removed.
    onPresetsChanged();
}

//==============================================================================
void PresetBarMenu::chooseImportFile()
{
    // The chooser is kept in a member because an asynchronous chooser must stay alive until its
    // callback runs; a new request replaces the old one.
    chooser = std::make_unique<juce::FileChooser> ("Import a template", startingFolder(), presetFilePattern);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis = juce::WeakReference<PresetBarMenu> (this)] (const juce::FileChooser& finished)
                          {
                              // A cancelled chooser gives an empty File, which is ignored.
                              if (safeThis != nullptr && finished.getResult() != juce::File())
                                  safeThis->importFile (finished.getResult());
                          });
}

void PresetBarMenu::importFile (const juce::File& file)
{
    const auto imported = presets.importPresetFile (file);

    // A successful import refreshes the bar; a failure shows the manager's error message instead.
    if (imported.wasSaved())
        onPresetsChanged();
    else
        showMessage ("Import Template", imported.result.getErrorMessage());
}

void PresetBarMenu::chooseExportFile()
{
    // The chooser asks before it lets an existing file be replaced.
    const auto currentName = presets.getCurrentPresetName();
    // Suggests the current preset's name as a legal file name in the home folder, for example "My
    // Lead" becomes "My Lead.xml", and an empty name becomes "Template.xml".
    const auto proposal = startingFolder().getChildFile (juce::File::createLegalFileName (currentName.isNotEmpty() ? currentName : "Template") + ".xml");
    chooser = std::make_unique<juce::FileChooser> ("Export the current settings", proposal, presetFilePattern);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safeThis = juce::WeakReference<PresetBarMenu> (this)] (const juce::FileChooser& finished)
                          {
                              if (safeThis != nullptr && finished.getResult() != juce::File())
                                  safeThis->exportTo (finished.getResult());
                          });
}

void PresetBarMenu::exportTo (const juce::File& file)
{
    // A successful export changes no preset and shows nothing; only a failure is reported.
    if (const auto exported = presets.exportCurrentSettings (file); exported.failed())
        showMessage ("Export Template", exported.getErrorMessage());
}

void PresetBarMenu::showMessage (const juce::String& title, const juce::String& text)
{
    // A new message replaces any earlier one, whose callback then does nothing because its holder
    // changed.
    message = makeDialog (title, text);
    // Return and Escape both dismiss with the same result, which the handler ignores.
    message->addButton ("OK", cancelled, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    runModal (message, [this] (int) { message.reset(); });
}
