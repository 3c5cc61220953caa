#pragma once

#include "Presets/PresetManager.h"

namespace RenderTool
{
// The factory presets, then the user's, one a line, each marked by its source.
juce::String listPresets (const PresetManager& presets);

// Loads a preset by name as the plug-in window would (factory first). Returns
// an empty string, or a one-line message naming the closest presets.
juce::String loadPresetByName (PresetManager& presets, const juce::String& name);
} // namespace RenderTool
