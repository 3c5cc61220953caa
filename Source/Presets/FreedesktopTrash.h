// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// The user's trash as desktops keep it: a file moved into Trash/files with a
// Trash/info/NAME.trashinfo beside it holding its original path and the
// deletion date, so the desktop lists the file and can put it back.
class FreedesktopTrash
{
public:
    explicit FreedesktopTrash (juce::File trashFolder);

    // $XDG_DATA_HOME/Trash, or ~/.local/share/Trash without that variable.
    static FreedesktopTrash homeTrash();

    struct Outcome
    {
        juce::Result result = juce::Result::ok();
        juce::File trashedFile; // where the file now lies
        juce::File infoFile;
    };

    // Moves the file into the trash. Nothing is removed unless its trash
    // entry (the info file and the file itself) is complete; otherwise the
    // result says why.
    Outcome moveToTrash (const juce::File& file) const;

    juce::File getFolder() const { return folder; }

    // The text of a .trashinfo file.
    static juce::String trashInfoText (const juce::File& originalFile, juce::Time deletionTime);

private:
    juce::File folder;
};
