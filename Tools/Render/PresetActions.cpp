// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetActions.h"

#include "NearestName.h"

namespace RenderTool
{
namespace
{
// Factory names come first, so when nearestName meets a tie, a factory name beats a user name.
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

// The two labels have the same width, so the names line up in one column.
juce::String listPresets (const PresetManager& presets)
{
    juce::String text;
    for (const auto& preset : PresetManager::getFactoryPresets())
        text << "factory  " << preset.name << "\n";
    for (const auto& preset : presets.getUserPresets())
        text << "user     " << preset.name << "\n";
    return text;
}

namespace
{
// The user preset of that name, or the reason there is none to change.
std::optional<size_t> findUserPresetToChange (const PresetManager& presets, const juce::String& name, PresetChange& change)
{
    // Every path that finds no entry sets isUsageError, because the name in the request is what
    // was wrong.
    if (const auto entry = presets.findUserEntry (name))
        return entry;

    change.isUsageError = true;

    // A factory name is reported as such, rather than as unknown with a suggestion.
    if (presets.findFactoryPreset (name) != nullptr)
    {
        change.error = "'" + name + "' is a factory preset; only your user presets can be renamed or deleted";
        return std::nullopt;
    }

    change.error = "no user preset is named '" + name + "'";
    // Suggestions are drawn from factory and user names alike.
    if (const auto suggestion = nearestName (name, allPresetNames (presets)); suggestion.isNotEmpty())
        change.error << "; did you mean '" << suggestion << "'?";
    change.error << " (--list-presets lists them; names are exact)";
    return std::nullopt;
}
} // namespace

PresetChange renamePresetByName (PresetManager& presets, const juce::String& oldName, const juce::String& newName)
{
    PresetChange change;
    const auto entry = findUserPresetToChange (presets, oldName, change);

    if (! entry.has_value())
        return change;

    // Captured before renaming so the outcome can be judged by whether the file changed.
    const auto oldFile = presets.getEntry (*entry).file;
    const auto renamed = presets.renameUserPreset (*entry, newName);

    if (renamed.wasSaved())
    {
        // Reports the name renameUserPreset returned rather than newName as typed.
        change.report = "renamed preset '" + oldName + "' to '" + renamed.name + "'\n  its file is now " + renamed.file.getFullPathName();
        return change;
    }

    // Refused before any file was written: the request was at fault. A new
    // file whose old one stayed is a failure of the files.
    const auto newFileWritten = renamed.file != juce::File() && renamed.file != oldFile && renamed.file.existsAsFile();
    // An unchanged file means the rename was refused before any file was written, so it is a usage
    // error (exit 2). A different, existing file means the new one was written but a later step
    // failed, and the message from the result stands alone.
    change.isUsageError = renamed.file == oldFile;
    change.error = newFileWritten ? renamed.result.getErrorMessage()
                                  : "preset '" + oldName + "' was not renamed: " + renamed.result.getErrorMessage();
    return change;
}

PresetChange deletePresetByName (PresetManager& presets, const juce::String& name, const FreedesktopTrash& trash)
{
    PresetChange change;
    const auto entry = findUserPresetToChange (presets, name, change);

    if (! entry.has_value())
        return change;

    // Captured before deletion so the report can name the file that was moved.
    const auto file = presets.getEntry (*entry).file;

    if (const auto deleted = presets.deleteUserPreset (*entry, trash); deleted.failed())
        change.error = deleted.getErrorMessage() + "; nothing was removed";
    else
        change.report = "moved preset '" + name + "' to the trash\n  " + file.getFullPathName() + " went to " + trash.getFolder().getFullPathName();

    return change;
}

// Checks the preset for skipped values before loading it, so a preset with non-numeric entries is
// never applied. A name findPreset does not know goes on to loadPreset.
juce::String loadPresetByName (PresetManager& presets, const juce::String& name)
{
    // The plug-in skips entries whose values are not numbers; a render asked
    // for this preset would not be the sound it names, so it is refused.
    if (const auto* preset = presets.findPreset (name); preset != nullptr && ! preset->skippedIds.isEmpty())
        return "preset '" + name + "' holds values that are not finite numbers for " + preset->skippedIds.joinIntoString (", ")
               + "; correct or remove those entries in its file in " + presets.getPresetDirectory().getFullPathName();

    // A false return here is reported as an unknown name, with the nearest factory or user name as
    // a hint.
    if (presets.loadPreset (name))
        return {};

    auto message = "unknown preset '" + name + "'";
    if (const auto suggestion = nearestName (name, allPresetNames (presets)); suggestion.isNotEmpty())
        message << "; did you mean '" << suggestion << "'?";
    return message + " (--list-presets lists them; names are exact)";
}
} // namespace RenderTool
