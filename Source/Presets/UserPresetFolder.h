#pragma once

#include "Presets/PresetValues.h"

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
    };

    // Writes the preset to a file of its own, named after the preset. A file
    // that already exists is never replaced or truncated: a taken name gets a
    // numeric suffix, and the name is claimed atomically so that another
    // instance saving at the same moment cannot replace it either.
    WriteResult writeNewPresetFile (const PresetValues& preset) const;

    static std::optional<PresetValues> readPresetFile (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> createPresetDocument (const PresetValues& preset);

private:
    juce::File directory;
};
