// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keys that open a context menu from the keyboard, as in every desktop
// toolkit: Shift+F10, and the menu key.
namespace ContextMenuKeys
{
inline bool isShiftF10 (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::F10Key && mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// The menu key has no character, so the framework never reports it as a key
// press; it only reports that some key went down. On X11 it names such a key
// by the low byte of its keysym (XK_Menu, 0xff67) with its extended-key flag,
// which is what asking whether the key is down takes. Elsewhere: none.
#if JUCE_LINUX || JUCE_BSD
constexpr int menuKeyCode = 0x67 | 0x10000000;
#else
constexpr int menuKeyCode = 0;
#endif

inline bool isMenuKeyDown() { return menuKeyCode != 0 && juce::KeyPress::isKeyCurrentlyDown (menuKeyCode); }
} // namespace ContextMenuKeys
