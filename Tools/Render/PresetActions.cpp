#include "PresetActions.h"

#include "NearestName.h"

namespace RenderTool
{
namespace
{
juce::StringArray allPresetNames (const PresetManager& presets)
{
    juce::StringArray names;
    for (const auto& preset : PresetManager::getFactoryPresets())
        names.add (preset.name);
    for (const auto& preset : presets.getUserPresets())
        names.add (preset.name);
    return names;
}
} // namespace

juce::String listPresets (const PresetManager& presets)
{
    juce::String text;
    for (const auto& preset : PresetManager::getFactoryPresets())
        text << "factory  " << preset.name << "\n";
    for (const auto& preset : presets.getUserPresets())
        text << "user     " << preset.name << "\n";
    return text;
}

juce::String loadPresetByName (PresetManager& presets, const juce::String& name)
{
    if (presets.loadPreset (name))
        return {};

    auto message = "unknown preset '" + name + "'";
    if (const auto suggestion = nearestName (name, allPresetNames (presets)); suggestion.isNotEmpty())
        message << "; did you mean '" << suggestion << "'?";
    return message + " (--list-presets lists them; names are exact)";
}
} // namespace RenderTool
