// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The user's own choices for every window of Korvane, whatever the host
// project: kept apart from the plug-in state, shared by every instance and
// format on the machine.
struct UserSettings
{
    // The window sizes on offer, in percent of the window's own size.
    static constexpr std::array<int, 6> windowSizesPercent { 75, 100, 125, 150, 175, 200 };
    static constexpr int defaultWindowSizePercent = 100;

    int windowSizePercent = defaultWindowSizePercent;
    bool checkForUpdates = true;

    static bool isWindowSize (int percent);

    bool operator== (const UserSettings&) const = default;
};

// One small XML file holding the settings. Reading never fails: a missing,
// unreadable or malformed file, or a value that is not one of the choices,
// reads as the default of that value. Writing replaces the whole file
// atomically, so a reader sees either the old settings or the new ones.
class UserSettingsFile
{
public:
    // An empty file keeps the settings nowhere: reads give the defaults and
    // writes do nothing (for windows that must not touch the user's files).
    explicit UserSettingsFile (juce::File fileToUse);

    // Korvane/Settings.xml in the user's application-data folder, beside the
    // folder of the user presets.
    static juce::File defaultFile();

    const juce::File& getFile() const noexcept { return file; }

    UserSettings read() const;

    // Creates the folder when missing. Fails when the file cannot be written;
    // the file on disk is then unchanged.
    juce::Result write (const UserSettings&) const;

    static std::unique_ptr<juce::XmlElement> createDocument (const UserSettings&);
    static UserSettings fromDocument (const juce::XmlElement&);

    // Anything larger is not a settings file of ours.
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

private:
    juce::File file;
};
