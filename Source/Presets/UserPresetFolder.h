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
    // it shows up later as no files read and saves that fail.
    juce::File getDirectory() const;

    // Every readable preset file in the order the file system lists them;
    // foreign, broken and nameless files are skipped.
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

    static std::optional<PresetValues> readPresetFile (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> createPresetDocument (const PresetValues& preset);

private:
    juce::File directory;
};
