// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Presets/PresetValues.h"

#include <functional>
#include <memory>
#include <optional>

// The user's preset files: one XML document with the root "KorvanePreset" per
// file, all "*.xml" files directly inside one folder.
class UserPresetFolder
{
public:
    explicit UserPresetFolder (juce::File directoryToUse);

    // Korvane/Presets inside the user's application-data folder.
    static juce::File defaultDirectory();

    // The folder, created (with its parents) when missing; a failure to create
    // it shows up later as saves that fail.
    juce::File getDirectory() const;

    // Every readable preset file, sorted by name as the lists show them
    // (PresetNames::listsBefore); foreign, broken and nameless files are
    // skipped. Reading creates nothing: a missing folder holds no presets.
    std::vector<PresetValues> readPresets() const;

    struct WriteResult
    {
        juce::Result result = juce::Result::ok();
        juce::File file;
        juce::String name; // the name stored in the file, also when the write failed
    };

    // Writes the values as a new preset in a file of its own. The name is
    // baseName, or baseName + " (k)" for the first k = 2, 3, ... that
    // isNameTaken does not refuse and whose file does not exist yet; the file
    // name carries the same suffix. The document is written completely to a
    // temporary file in the folder and only then claimed under its final name,
    // atomically and never replacing a file: the folder only ever holds
    // complete presets, and another instance saving at the same moment gets
    // the next name, in its file and in its preset alike.
    WriteResult writeNewPreset (const juce::String& baseName, const PresetValueList& values,
                                const std::function<bool (const juce::String&)>& isNameTaken) const;

    // The preset under its new name in a new file, written as writeNewPreset
    // writes (only the file name takes a " (k)" when taken); then the old file
    // is removed. Until the new file is complete the old one stays, so an
    // interruption leaves both presets, never neither.
    WriteResult renamePreset (const PresetValues& preset, const juce::String& newName) const;

    // The first step of renamePreset alone: the preset, under the new name, in
    // a file of its own beside the old one.
    WriteResult writeRenamedCopy (const PresetValues& preset, const juce::String& newName) const;

    // A preset file or why it is not one: read exactly as the folder's files are.
    struct FileReading
    {
        std::optional<PresetValues> preset;
        juce::String problem;
    };

    static FileReading inspectPresetFile (const juce::File& file);
    static std::optional<PresetValues> readPresetFile (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> createPresetDocument (const PresetValues& preset);

    // Writes the preset to any file, replacing it (the caller asked the user)
    // only once the new document is complete beside it.
    static juce::Result writePresetFile (const PresetValues& preset, const juce::File& target);

private:
    juce::File directory;
};
