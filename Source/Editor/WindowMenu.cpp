// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Editor/WindowMenu.h"

#include "Editor/ContextMenuKeys.h"
#include "Editor/PluginEditor.h"
#include "Settings/UserSettings.h"

#include <algorithm>

namespace
{
bool isZoomInKey (const juce::KeyPress& key)
{
    // "+" is a shifted "=" on many layouts; browsers take both.
    const auto code = key.getKeyCode();
    return code == '+' || code == '=';
}

bool isZoomOutKey (const juce::KeyPress& key)
{
    // The keypad's minus arrives as a soft hyphen.
    const auto code = key.getKeyCode();
    return code == '-' || code == '_' || code == 0xad || code == 0x2212;
}

bool isZoomResetKey (const juce::KeyPress& key) { return key.getKeyCode() == '0'; }
} // namespace

// The preset folder and the opener are copied in here; the menu's folder action uses those copies.
WindowMenu::WindowMenu (KorvaneAudioProcessorEditor& editorToServe, juce::File userPresetFolder, FolderOpener folderOpener)
    : editor (editorToServe),
      presetFolder (std::move (userPresetFolder)),
      openFolder (std::move (folderOpener))
{
    // Every click inside the window passes here; mouseDown keeps those that
    // land on no control.
    editor.addMouseListener (this, true);
}

// keySource is a SafePointer, so a top-level component that was already deleted is skipped here
// and not touched.
WindowMenu::~WindowMenu()
{
    if (keySource != nullptr)
        keySource->removeKeyListener (this);

    editor.removeMouseListener (this);
}

//==============================================================================
juce::PopupMenu WindowMenu::build()
{
    // The editor supplies the undo and redo items with their own actions; the window size, update
    // check and folder entries follow, separated from them.
    juce::PopupMenu menu;
    for (auto& item : editor.getUndoRedoMenuItems())
        menu.addItem (std::move (item));
    menu.addSeparator();
    addWindowSizeEntries (menu);
    menu.addSeparator();
    addUpdateCheckEntry (menu);
    addPresetFolderEntry (menu);
    return menu;
}

void WindowMenu::addWindowSizeEntries (juce::PopupMenu& menu)
{
    juce::PopupMenu sizes;
    const auto current = editor.getWindowSizePercent();

    for (const auto percent : UserSettings::windowSizesPercent)
    {
        // Each size is ticked when it is the current one and greyed out when it would not fit the
        // screen.
        juce::PopupMenu::Item item (sizeText (percent));
        item.setTicked (percent == current);
        // The current size stays available even where it does not fit.
        item.setEnabled (percent == current || editor.windowSizeFitsScreen (percent));
        // The action runs after the asynchronous menu closes, when the editor may already be gone;
        // the SafePointer makes that a no-op.
        item.setAction ([safeEditor = juce::Component::SafePointer<KorvaneAudioProcessorEditor> (&editor), percent]
                        {
                            if (safeEditor != nullptr)
                                safeEditor->setWindowSizePercent (percent);
                        });
        sizes.addItem (std::move (item));
    }

    menu.addSubMenu (windowSizeTitle, sizes);
}

void WindowMenu::addUpdateCheckEntry (juce::PopupMenu& menu)
{
    // Where the build or the environment turns checks off, the user's switch
    // changes nothing: the entry says so by being off and unavailable.
    const auto possible = editor.canCheckForUpdates();
    // When checks are impossible, the entry shows unticked whatever the stored switch says.
    juce::PopupMenu::Item item (updateCheckTitle);
    item.setTicked (possible && editor.isUpdateCheckWhenOpening());
    item.setEnabled (possible);
    item.setAction ([safeEditor = juce::Component::SafePointer<KorvaneAudioProcessorEditor> (&editor)]
                    {
                        if (safeEditor != nullptr)
                            safeEditor->setUpdateCheckWhenOpening (! safeEditor->isUpdateCheckWhenOpening());
                    });
    menu.addItem (std::move (item));
}

void WindowMenu::addPresetFolderEntry (juce::PopupMenu& menu)
{
    juce::PopupMenu::Item item (openPresetFolderTitle);
    // Captures copies of the folder and the opener rather than this, so the action still works if
    // this object is destroyed before the menu closes.
    item.setAction ([folder = presetFolder, opener = openFolder]
                    {
                        // Saving creates the folder too; opening shows it even before the first save.
                        if (! folder.isDirectory())
                            folder.createDirectory();

                        // If creating the folder failed, nothing is opened; a null opener also
                        // leaves the action doing nothing.
                        if (folder.isDirectory() && opener != nullptr)
                            opener (folder);
                    });
    menu.addItem (std::move (item));
}

//==============================================================================
juce::String WindowMenu::sizeText (int percent)
{
    // Writes the number followed by a space and a percent sign, for example 150 becomes "150 %".
    return juce::String (percent) + " %";
}

int WindowMenu::neighbouringSize (int current, int direction)
{
    const auto& sizes = UserSettings::windowSizesPercent;

    if (direction > 0)
    {
        // This finds the nearest neighbour only because windowSizesPercent is in ascending order;
        // for a list 100, 125, 150 and a current size of 110, a step up gives 125 and a step down
        // gives 100.
        const auto next = std::find_if (sizes.begin(), sizes.end(), [current] (int size) { return size > current; });
        return next != sizes.end() ? *next : current;
    }

    const auto previous = std::find_if (sizes.rbegin(), sizes.rend(), [current] (int size) { return size < current; });
    return previous != sizes.rend() ? *previous : current;
}

void WindowMenu::stepWindowSize (int direction)
{
    const auto current = editor.getWindowSizePercent();
    // At either end of the list target equals current, so nothing changes.
    const auto target = neighbouringSize (current, direction);

    // A step up stops where the menu would show the size disabled.
    if (target != current && (direction < 0 || editor.windowSizeFitsScreen (target)))
        editor.setWindowSizePercent (target);
}

//==============================================================================
void WindowMenu::show (juce::Rectangle<int> screenArea)
{
    // A menu is a window of its own: it takes the window's look-and-feel
    // along, and targeting the window gives it the window's scale.
    auto menu = build();
    menu.setLookAndFeel (&editor.getLookAndFeel());
    // The one-pixel area from showAt places the menu at a point; a control's bounds place it next
    // to that control.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor).withTargetScreenArea (screenArea));
}

void WindowMenu::showAt (juce::Point<int> screenPosition)
{
    // A one-by-one rectangle makes show open the menu at a single point.
    show ({ screenPosition.x, screenPosition.y, 1, 1 });
}

void WindowMenu::showFromKeyboard()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus in another window or dialog does not count; the menu then opens at the window's top
    // left.
    if (focused != nullptr && editor.isParentOf (focused))
        show (focused->getScreenBounds());
    else
        showAt (editor.getScreenPosition());
}

//==============================================================================
void WindowMenu::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        return;

    // The window's own background, or a title's tooltip area over it.
    auto* target = event.eventComponent;
    // Right-clicks on controls have the control as eventComponent and are ignored here.
    if (target == &editor || dynamic_cast<KorvaneAudioProcessorEditor::TitleTooltip*> (target) != nullptr)
        showAt (event.getScreenPosition());
}

void WindowMenu::listenToKeysOf (juce::Component& topLevel)
{
    // Calling this again with the same component does nothing, so the listener is never added
    // twice.
    if (keySource.getComponent() == &topLevel)
        return;

    if (keySource != nullptr)
        keySource->removeKeyListener (this);

    keySource = &topLevel;
    topLevel.addKeyListener (this);
}

bool WindowMenu::handleKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Ctrl combined with Alt is left alone, because that is how AltGr reports on Windows and it
    // still has to type characters.
    if (mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (isZoomInKey (key))
        {
            stepWindowSize (+1);
            return true;
        }

        if (isZoomOutKey (key))
        {
            stepWindowSize (-1);
            return true;
        }

        if (isZoomResetKey (key))
        {
            editor.setWindowSizePercent (UserSettings::defaultWindowSizePercent);
            return true;
        }
    }

    // Shift+F10 is checked whatever other modifiers are held, after the zoom keys.
    if (ContextMenuKeys::isShiftF10 (key))
    {
        showFromKeyboard();
        return true;
    }

    return false;
}

bool WindowMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return handleKey (key);
}

bool WindowMenu::keyStateChanged (bool isKeyDown, juce::Component*)
{
    const auto down = isKeyDown && ContextMenuKeys::isMenuKeyDown();
    // menuKeyDown remembers the last state, so a menu key that stays held opens the menu once, at
    // the moment it goes down, and not on every later state change.
    const auto pressedNow = down && ! menuKeyDown;
    menuKeyDown = down;

    if (pressedNow)
        showFromKeyboard();

    return pressedNow;
}
