// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Presets/PresetManager.h"

namespace RenderTool
{
// The factory presets, then the user's, one a line, each marked by its source.
juce::String listPresets (const PresetManager& presets);

// Loads a preset by name as the plug-in window would (factory first). Returns
// an empty string, or a one-line message naming the closest presets.
juce::String loadPresetByName (PresetManager& presets, const juce::String& name);
// What a change to the user presets did: a line to print, or why nothing
// changed and whether the request itself was at fault (exit 2) or the files (exit 1).
struct PresetChange
{
    juce::String report; // its first line says what was done, indented lines add where
    juce::String error;
    bool isUsageError = false;

    bool succeeded() const noexcept { return error.isEmpty(); }
};

// Renames a user preset as the window's "Rename" does.
PresetChange renamePresetByName (PresetManager& presets, const juce::String& oldName, const juce::String& newName);

// Moves a user preset to the user's trash as the window's "Delete" does.
PresetChange deletePresetByName (PresetManager& presets, const juce::String& name, const FreedesktopTrash& trash);
} // namespace RenderTool
