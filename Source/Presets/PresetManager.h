// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Presets/FreedesktopTrash.h"
#include "Presets/PresetValues.h"
#include "Presets/UserPresetFolder.h"

class KorvaneAudioProcessor;

// The factory bank and the user's presets: applies a preset to the processor,
// captures the processor's settings as a preset, and tells whether the settings
// still equal the preset last loaded, saved or recognised. Message thread only.
class PresetManager
{
public:
    using PresetValues = ::PresetValues;

    struct SaveResult
    {
        juce::String name;                         // the final name, also when the write failed
        juce::Result result = juce::Result::ok();  // why the file could not be written
        juce::File file;

        bool wasSaved() const noexcept { return result.wasOk(); }
    };

    // Reads the user presets from Korvane/Presets in the application-data folder.
    explicit PresetManager (KorvaneAudioProcessor& processorToUse);

    // Reads and writes the user presets in another folder instead.
    PresetManager (KorvaneAudioProcessor& processorToUse, const juce::File& presetDirectory);

    // The 65 factory presets sorted by name, built once per process.
    static const std::vector<PresetValues>& getFactoryPresets();

    juce::File getPresetDirectory() const;
    const std::vector<PresetValues>& getUserPresets() const noexcept { return userPresets; }
    juce::String getCurrentPresetName() const { return currentPresetName; }

    // A value on the 0..1 scale used to compare settings.
    float normalizedValue (const juce::String& id, float value) const;

    const PresetValues* findFactoryPreset (const juce::String& name) const;

    // The preset that loadPreset would load: factory presets win over user
    // presets of the same name. Null when neither list has the name.
    const PresetValues* findPreset (const juce::String& name) const;

    void applyValues (const PresetValueList& values);
    PresetValueList captureCurrentValues() const;

    // Applies the preset and makes it current; false (and no change at all)
    // when no preset has that name.
    bool loadPreset (const juce::String& name);

    // The presets as the window lists them: the factory bank, then the user
    // presets sorted by name. An entry is a position in that list, so two
    // presets of the same name are still two entries.
    size_t getNumEntries() const noexcept;
    const PresetValues& getEntry (size_t entry) const;
    bool isUserEntry (size_t entry) const noexcept;
    std::optional<size_t> getCurrentEntry() const;

    // Applies that entry's preset and makes it current; false when there is no such entry.
    bool loadEntry (size_t entry);

    // Saves the present settings as a new user preset under a name that no
    // preset has yet: the name, else the name with the first free " (k)",
    // k = 2, 3, ..., free in the lists and in the folder alike. Only a preset
    // whose file was written is listed and made current; on failure (also a
    // name holding control characters) nothing changes and the result says why.
    SaveResult saveUserPreset (const juce::String& name);

    // Gives the user preset of that entry a new name (trimmed): its new file is
    // complete before the old one goes. Refused, with nothing changed, for a
    // factory entry, an empty or unchanged name, a name another preset has,
    // or one with control characters.
    SaveResult renameUserPreset (size_t entry, const juce::String& newName);

    // Moves the user preset's file to the trash; nothing is removed when the
    // trash cannot take it. The current preset is forgotten when it goes.
    juce::Result deleteUserPreset (size_t entry, const FreedesktopTrash& trash = FreedesktopTrash::homeTrash());

    // Reads a preset file as the folder's files are read and, when it is one
    // with only finite values, saves it as a new user preset under a free name
    // (the result's). The current preset stays as it is.
    SaveResult importPresetFile (const juce::File& file);

    // Writes the present settings to any file as a user preset named after it.
    juce::Result exportCurrentSettings (const juce::File& target) const;

    // Reads the folder again, for what another window or program changed. A
    // current user preset whose file has gone is looked for anew by its values.
    void rereadUserPresets();

    // The first user preset of that name, as an entry.
    std::optional<size_t> findUserEntry (const juce::String& name) const;

    // Why a user preset could not take this (trimmed) name; empty when it can.
    juce::String problemWithNewName (const juce::String& trimmedName) const;

    bool isDirty() const;

    // Recognises the current preset from the values alone (a new window).
    void identifyCurrentPreset();

    // Largest normalised difference that still counts as unchanged.
    static constexpr float modifiedTolerance = 0.0015f;

private:
    std::optional<float> currentRawValue (const juce::String& id) const;
    bool matchesCurrentValues (const PresetValues& preset) const;
    bool isPresetNameTaken (const juce::String& name) const;
    void makeCurrent (size_t entry);
    void forgetCurrent();
    size_t addUserPreset (PresetValues preset);
    std::optional<size_t> userEntryOfFile (const juce::File& file) const;

    KorvaneAudioProcessor& processor;
    UserPresetFolder folder;
    std::vector<PresetValues> userPresets;
    PresetValueList referenceValues;
    juce::String currentPresetName;
    bool hasReferenceValues = false;

    // Which entry is current: a factory index, or a user preset's file (its
    // position moves as presets are added, renamed and deleted).
    std::optional<size_t> currentFactoryIndex;
    juce::File currentUserFile;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
