// SPDX-License-Identifier: AGPL-3.0-or-later
// The window's size and the user's settings that go with every window: the
// framework's own editor scaling carries the size into the drawing, the mouse
// and the host's frame.

#include "Editor/PluginEditor.h"
#include "Editor/ScaledDialog.h"

#include "Core/PluginProcessor.h"

void KorvaneAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    applyWindowScale();
}

void KorvaneAudioProcessorEditor::applyWindowScale()
{
    // The base class keeps the transform it sets as its own, so the host's
    // wrapper finds the window at the size it expects.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * (float) userSettings.windowSizePercent / 100.0f);
}

void KorvaneAudioProcessorEditor::setWindowSizePercent (int percent)
{
    if (! UserSettings::isWindowSize (percent) || percent == userSettings.windowSizePercent)
        return;

    userSettings.windowSizePercent = percent;
    applyWindowScale();

    // The other wrappers and the Standalone follow the new scale by themselves.
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        askLv2HostToFollow();

    saveSettings ([percent] (UserSettings& settings) { settings.windowSizePercent = percent; });
}

void KorvaneAudioProcessorEditor::askLv2HostToFollow()
{
    // The LV2 wrapper asks its host for a new frame only when the window's own
    // size changes, which a new scale leaves as it was: step the size away and
    // back. Meanwhile the wrapper maps each frame back into the window and may
    // round a pixel up; with the fixed limits back in place, that pixel goes
    // again, and the wrapper's last request is for the window's true size.
    setConstrainer (nullptr);
    setSize (windowWidth, windowHeight + 1);
    setSize (windowWidth, windowHeight);
    setResizeLimits (windowWidth, windowHeight, windowWidth, windowHeight);
}

bool KorvaneAudioProcessorEditor::windowSizeFitsScreen (int percent) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return true;

    const auto scale = hostScale * (float) percent / 100.0f;
    return (float) windowWidth * scale <= (float) display->userArea.getWidth() && (float) windowHeight * scale <= (float) display->userArea.getHeight();
}

void KorvaneAudioProcessorEditor::setUpdateCheckWhenOpening (bool shouldCheck)
{
    userSettings.checkForUpdates = shouldCheck;
    saveSettings ([shouldCheck] (UserSettings& settings) { settings.checkForUpdates = shouldCheck; });
}

void KorvaneAudioProcessorEditor::saveSettings (const std::function<void (UserSettings&)>& change)
{
    // Only the value changed here: another window may have changed the other
    // one since this window opened. A failed write goes unreported; this
    // window keeps the choice until it closes.
    auto settings = settingsFile.read();
    change (settings);
    settingsFile.write (settings);
}

std::unique_ptr<juce::AlertWindow> KorvaneAudioProcessorEditor::createDialog (const juce::String& title, const juce::String& message)
{
    return std::make_unique<ScaledDialog> (title, message, *this);
}
