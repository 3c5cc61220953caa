// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The preset combo box's context menu: rename and delete the user preset
// shown, import a preset file, export the present settings. Opened by a
// right-click on the box, or by Shift+F10 or the menu key while it has the
// focus. A click on the box first reads the preset folder again, so the list
// shows what other windows changed. Its dialogs and messages belong to it; when it goes, they close and
// nothing happens.
class PresetBarMenu : private juce::MouseListener, private juce::KeyListener
{
public:
    // presetsChanged: the list, the current preset or both changed; the window
    // brings its preset bar up to date.
    PresetBarMenu (juce::ComboBox& comboToServe, PresetManager& presetsToManage, juce::LookAndFeel& lookAndFeelToUse,
                   std::function<void()> presetsChanged);
    ~PresetBarMenu() override;

    enum ItemId
    {
        renameItem = 1,
        deleteItem,
        importItem,
        exportItem
    };

    // The menu for the preset shown: rename and delete apply to user presets only.
    juce::PopupMenu createMenu() const;
    void showMenu();
    void itemChosen (int itemId);

    // The steps behind the entries, each as its dialog or chooser would end it.
    void showRenameDialog (const juce::String& problem = {}, const juce::String& proposedName = {});
    void showDeleteConfirmation();
    void importFile (const juce::File& file);
    void exportTo (const juce::File& file);

    // Read access for tests and the gallery.
    juce::AlertWindow* getRenameDialog() const noexcept { return renameDialog.get(); }
    juce::AlertWindow* getDeleteConfirmation() const noexcept { return deleteConfirmation.get(); }
    juce::AlertWindow* getMessage() const noexcept { return message.get(); }

    static constexpr const char* nameEditorName = "name";

    // Where deleted presets go; the user's trash unless a test says otherwise.
    void setTrash (FreedesktopTrash trashToUse) { trash = std::move (trashToUse); }

private:
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    std::optional<size_t> shownUserEntry() const;
    void renameDialogDismissed (int result);
    void deleteConfirmed (int result);
    void chooseImportFile();
    void chooseExportFile();
    void showMessage (const juce::String& title, const juce::String& text);

    std::unique_ptr<juce::AlertWindow> makeDialog (const juce::String& title, const juce::String& text) const;
    template <typename Callback>
    void runModal (std::unique_ptr<juce::AlertWindow>& holder, Callback onDismissed);

    juce::ComboBox& combo;
    PresetManager& presets;
    juce::LookAndFeel& lookAndFeel;
    std::function<void()> onPresetsChanged;
    FreedesktopTrash trash = FreedesktopTrash::homeTrash();

    std::optional<size_t> targetEntry; // the user preset a rename or delete applies to
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> renameDialog, deleteConfirmation, message;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBarMenu)
    JUCE_DECLARE_NON_COPYABLE (PresetBarMenu)
};
