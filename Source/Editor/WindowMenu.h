// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KorvaneAudioProcessorEditor;

// The window's own menu: undo and redo, and what concerns the window as a
// whole rather than one control. It opens on a right-click where there is no control (the header,
// the section backgrounds and titles, the logo), and on the menu key or
// Shift+F10 while the window has the keyboard. Ctrl with "+", "-" and "0"
// steps the window size up, down and back to 100 % without opening it.
class WindowMenu : private juce::MouseListener, private juce::KeyListener
{
public:
    using FolderOpener = std::function<void (const juce::File&)>;

    WindowMenu (KorvaneAudioProcessorEditor&, juce::File userPresetFolder, FolderOpener openFolder);
    ~WindowMenu() override;

    // Every entry, in order, each with its action. What else the window
    // offers as a whole belongs here too.
    juce::PopupMenu build();

    // Opens the menu with its top left at a point on the screen.
    void showAt (juce::Point<int> screenPosition);

    // Opens the menu at the control that has the keyboard, or at the window's
    // top left when none has.
    void showFromKeyboard();

    // Keys go to the focused component and up through its parents, or to the
    // top-level component when nothing inside has the focus: listening there
    // sees them in both cases, whatever holds the window.
    void listenToKeysOf (juce::Component& topLevel);

    // The shortcuts; true when the key was one of them.
    bool handleKey (const juce::KeyPress&);

    // The text of a size in the menu, such as "150 %".
    static juce::String sizeText (int percent);

    // The size a step up (+1) or down (-1) leads to from current, or current
    // when there is none in that direction.
    static int neighbouringSize (int current, int direction);

    static constexpr const char* windowSizeTitle = "Window size";
    static constexpr const char* updateCheckTitle = "Check for updates when the window opens";
    static constexpr const char* openPresetFolderTitle = "Open the user presets folder";

private:
    void addWindowSizeEntries (juce::PopupMenu&);
    void addUpdateCheckEntry (juce::PopupMenu&);
    void addPresetFolderEntry (juce::PopupMenu&);

    void stepWindowSize (int direction);
    void show (juce::Rectangle<int> screenArea);

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    KorvaneAudioProcessorEditor& editor;
    const juce::File presetFolder;
    const FolderOpener openFolder;

    juce::Component::SafePointer<juce::Component> keySource;
    bool menuKeyDown = false;

    JUCE_DECLARE_NON_COPYABLE (WindowMenu)
};
