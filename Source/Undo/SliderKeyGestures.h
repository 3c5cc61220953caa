// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider stepped with the arrow keys sets its value without the drag
// notifications that its mouse, wheel and typed edits send, so its parameter
// attachment would tell the host of no gesture and the undo history would see
// none. Listening on a slider, this wraps each arrow-key step in one.
class SliderKeyGestures : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* component) override
    {
        auto* slider = dynamic_cast<juce::Slider*> (component);
        if (slider == nullptr || ! isStepKey (key))
            return false;

        const juce::Slider::ScopedDragNotification gesture (*slider);
        return slider->keyPressed (key);
    }

    // The keys a slider steps its value with.
    static bool isStepKey (const juce::KeyPress& key)
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return false;

        const auto code = key.getKeyCode();
        return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
            || code == juce::KeyPress::downKey;
    }
};
