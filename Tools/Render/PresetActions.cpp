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
    // The plug-in skips entries whose values are not numbers; a render asked
    // for this preset would not be the sound it names, so it is refused.
    if (const auto* preset = presets.findPreset (name); preset != nullptr && ! preset->skippedIds.isEmpty())
        return "preset '" + name + "' holds values that are not finite numbers for " + preset->skippedIds.joinIntoString (", ")
               + "; correct or remove those entries in its file in " + presets.getPresetDirectory().getFullPathName();

    if (presets.loadPreset (name))
        return {};

    auto message = "unknown preset '" + name + "'";
    if (const auto suggestion = nearestName (name, allPresetNames (presets)); suggestion.isNotEmpty())
        message << "; did you mean '" << suggestion << "'?";
    return message + " (--list-presets lists them; names are exact)";
}
} // namespace RenderTool
