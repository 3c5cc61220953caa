#pragma once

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

    // Saves the present settings as a new user preset under a name that no
    // preset has yet: the name, else the name with the first free " (k)",
    // k = 2, 3, ..., free in the lists and in the folder alike. Only a preset
    // whose file was written is listed and made current; on failure nothing
    // changes and the result says why.
    SaveResult saveUserPreset (const juce::String& name);

    bool isDirty() const;

    // Recognises the current preset from the values alone (a new window).
    void identifyCurrentPreset();

    // Largest normalised difference that still counts as unchanged.
    static constexpr float modifiedTolerance = 0.0015f;

private:
    std::optional<float> currentRawValue (const juce::String& id) const;
    bool matchesCurrentValues (const PresetValues& preset, const PresetValueList& current) const;
    bool isPresetNameTaken (const juce::String& name) const;
    void makeCurrent (const juce::String& name, const PresetValueList& values);

    KorvaneAudioProcessor& processor;
    UserPresetFolder folder;
    std::vector<PresetValues> userPresets;
    PresetValueList referenceValues;
    juce::String currentPresetName;
    bool hasReferenceValues = false;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
