// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A dialog is a window of its own, not a child of the plug-in's window: it
// takes the window's scale (the user's size times the host's) along, so it
// is drawn at the size of the window it belongs to.
class ScaledDialog : public juce::AlertWindow
{
public:
    ScaledDialog (const juce::String& title, const juce::String& message, const juce::Component& owner)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr),
          scale (juce::Component::getApproximateScaleFactorForComponent (&owner))
    {
    }

    float getDesktopScaleFactor() const override { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

private:
    const float scale;
};
