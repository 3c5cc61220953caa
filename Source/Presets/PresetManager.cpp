#include "Presets/PresetManager.h"

#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Core/ValueEntries.h"

namespace
{
// Full width of the tap timeline: tap times are compared as a share of it.
constexpr float tapTimelineWidthMs = 1500.0f;

const juce::String untitledName { "Untitled" };

} // namespace

PresetManager::PresetManager (KorvaneAudioProcessor& processorToUse)
    : PresetManager (processorToUse, UserPresetFolder::defaultDirectory())
{
}

PresetManager::PresetManager (KorvaneAudioProcessor& processorToUse, const juce::File& presetDirectory)
    : processor (processorToUse),
      folder (presetDirectory),
      userPresets (folder.readPresets())
{
}

juce::File PresetManager::getPresetDirectory() const
{
    return folder.getDirectory();
}

float PresetManager::normalizedValue (const juce::String& id, float value) const
{
    if (const auto tap = TapIds::parse (id))
    {
        // As the store holds it: a preset's out-of-range tap still matches
        // the clamped value it loaded.
        const auto stored = clampedFieldValue (tap->field, value);
        if (tap->field == TapField::timeMs)
            return stored / tapTimelineWidthMs;
        if (tap->field == TapField::pan)
            return (stored + 1.0f) * 0.5f;
        return stored;
    }

    if (auto* parameter = processor.parameters.getParameter (id))
        return parameter->convertTo0to1 (value);

    return value;
}

const PresetManager::PresetValues* PresetManager::findFactoryPreset (const juce::String& name) const
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name == name)
            return &preset;

    return nullptr;
}

const PresetManager::PresetValues* PresetManager::findPreset (const juce::String& name) const
{
    if (auto* factoryPreset = findFactoryPreset (name))
        return factoryPreset;

    for (const auto& preset : userPresets)
        if (preset.name == name)
            return &preset;

    return nullptr;
}

void PresetManager::applyValues (const PresetValueList& values)
{
    for (const auto& [id, value] : values)
    {
        // Whatever the source, a value that is not a finite number never
        // reaches a parameter or a tap.
        if (! ValueEntries::isFiniteFloat (value))
            continue;

        if (TapIds::parse (id))
            processor.setTapRawValue (id, value);
        else if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

std::optional<float> PresetManager::currentRawValue (const juce::String& id) const
{
    if (TapIds::parse (id))
        return processor.getTapRawValue (id);

    if (auto* rawValue = processor.parameters.getRawParameterValue (id))
        return rawValue->load();

    return std::nullopt;
}

PresetValueList PresetManager::captureCurrentValues() const
{
    // Every factory preset lists the same identifiers in the same order.
    PresetValueList values;

    for (const auto& [id, unused] : getFactoryPresets().front().values)
        values.emplace_back (id, currentRawValue (id).value_or (0.0f));

    return values;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    const auto* preset = findPreset (name);

    if (preset == nullptr)
        return false;

    applyValues (preset->values);
    makeCurrent (name, preset->values);
    return true;
}

void PresetManager::makeCurrent (const juce::String& name, const PresetValueList& values)
{
    referenceValues = values;
    currentPresetName = name;
    hasReferenceValues = true;
}

bool PresetManager::isDirty() const
{
    if (! hasReferenceValues)
        return true;

    for (const auto& [id, stored] : referenceValues)
    {
        // Entries that name neither a parameter nor a tap field cannot differ.
        const auto current = currentRawValue (id);

        if (current.has_value() && std::abs (normalizedValue (id, *current) - normalizedValue (id, stored)) > modifiedTolerance)
            return true;
    }

    return false;
}

bool PresetManager::matchesCurrentValues (const PresetValues& preset, const PresetValueList& current) const
{
    if (preset.values.size() < current.size())
        return false;

    for (size_t k = 0; k < current.size(); ++k)
    {
        const auto& id = current[k].first;
        if (std::abs (normalizedValue (id, current[k].second) - normalizedValue (id, preset.values[k].second)) > modifiedTolerance)
            return false;
    }

    return true;
}

void PresetManager::identifyCurrentPreset()
{
    const auto current = captureCurrentValues();

    using PresetList = const std::vector<PresetValues>*;

    for (const auto* presets : { PresetList (&getFactoryPresets()), PresetList (&userPresets) })
    {
        for (const auto& preset : *presets)
        {
            if (matchesCurrentValues (preset, current))
            {
                makeCurrent (preset.name, preset.values);
                return;
            }
        }
    }

    hasReferenceValues = false;
    currentPresetName.clear();
}

bool PresetManager::isPresetNameTaken (const juce::String& name) const
{
    if (findFactoryPreset (name) != nullptr)
        return true;

    return std::any_of (userPresets.begin(), userPresets.end(), [&name] (const auto& preset) { return preset.name == name; });
}

PresetManager::SaveResult PresetManager::saveUserPreset (const juce::String& name)
{
    auto trimmedName = name.trim();

    if (trimmedName.isEmpty())
        trimmedName = untitledName;

    // A name the lists hold, or a file name another instance has just taken,
    // moves on to the next " (k)".
    auto values = captureCurrentValues();
    const auto written = folder.writeNewPreset (trimmedName, values, [this] (const juce::String& candidate) { return isPresetNameTaken (candidate); });

    if (written.result.failed())
        return { written.name, written.result, written.file };

    makeCurrent (written.name, values);
    userPresets.push_back ({ written.name, std::move (values), {} });
    return { written.name, juce::Result::ok(), written.file };
}
