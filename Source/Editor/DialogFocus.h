// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A dialog asking for a name opens with its text field focused and the text
// selected, so that typing replaces the proposal at once.
inline void focusNameField (juce::AlertWindow& dialog, const juce::String& editorName)
{
    if (auto* editor = dialog.getTextEditor (editorName))
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
    }
}
