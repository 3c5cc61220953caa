// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Presets/PresetManager.h"

#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Core/ValueEntries.h"
#include "Presets/PresetNames.h"

#include <algorithm>

namespace
{
// Full width of the tap timeline: tap times are compared as a share of it.
constexpr float tapTimelineWidthMs = 1500.0f;

const juce::String untitledName { "Untitled" };

// The values a preset leaves behind when applied: for an identifier listed
// twice, the later value, at the place of the first.
PresetValueList effectiveValues (const PresetValueList& values)
{
    PresetValueList effective;

    for (const auto& [id, value] : values)
    {
        // Each entry is looked up among those kept so far, so an identifier keeps the position
        // where it first appears and takes its last value. For example, (a, 1), (b, 2), (a, 3)
        // gives (a, 3), (b, 2), which is what applying the list in order leaves behind.
        const auto existing = std::find_if (effective.begin(), effective.end(), [&id] (const auto& pair) { return pair.first == id; });

        if (existing != effective.end())
            existing->second = value;
        else
            effective.emplace_back (id, value);
    }

    return effective;
}

} // namespace

PresetManager::PresetManager (KorvaneAudioProcessor& processorToUse)
    : PresetManager (processorToUse, UserPresetFolder::defaultDirectory())
{
}

// The user presets are read once here. This relies on folder being declared before userPresets, so
// that it is built before readPresets is called.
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

// Tap times are a share of the timeline: 750 ms gives 0.5, so the tolerance of 0.0015 is 2.25 ms.
// Pan is shifted from -1..1 to 0..1, so pan -0.5 gives 0.25. Other tap fields keep their clamped
// value.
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

    // An identifier that names neither a tap nor a parameter comes back unchanged.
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
    // The factory bank is searched first, so a user preset with the same name as a factory preset
    // is never returned here.
    if (auto* factoryPreset = findFactoryPreset (name))
        return factoryPreset;

    for (const auto& preset : userPresets)
        if (preset.name == name)
            return &preset;

    return nullptr;
}

void PresetManager::applyValues (const PresetValueList& values)
{
    // Values are applied in list order, so for a repeated identifier the last finite value is the
    // one that stays. Identifiers that name neither a tap nor a parameter are ignored.
    for (const auto& [id, value] : values)
    {
        // Whatever the source, a value that is not a finite number never
        // reaches a parameter or a tap.
        if (! ValueEntries::isFiniteFloat (value))
            continue;

        // Parameters go through setValueNotifyingHost, so the host sees the change. Taps are set
        // by their raw value.
        if (TapIds::parse (id))
            processor.setTapRawValue (id, value);
        else if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

std::optional<float> PresetManager::currentRawValue (const juce::String& id) const
{
    // A tap identifier always yields a value. A parameter's value is read from its atomic raw
    // value. Unknown identifiers yield nullopt, which the comparisons skip.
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

    // front() needs a non-empty factory bank. Any identifier the processor does not know is
    // captured as 0.
    for (const auto& [id, unused] : getFactoryPresets().front().values)
        values.emplace_back (id, currentRawValue (id).value_or (0.0f));

    return values;
}

size_t PresetManager::getNumEntries() const noexcept
{
    return getFactoryPresets().size() + userPresets.size();
}

const PresetValues& PresetManager::getEntry (size_t entry) const
{
    const auto numFactory = getFactoryPresets().size();
    jassert (entry < getNumEntries());
    // User entries follow the factory bank. With 65 factory presets, entry 65 is userPresets[0]
    // and entry 67 is userPresets[2].
    return entry < numFactory ? getFactoryPresets()[entry] : userPresets[entry - numFactory];
}

bool PresetManager::isUserEntry (size_t entry) const noexcept
{
    return entry >= getFactoryPresets().size() && entry < getNumEntries();
}

std::optional<size_t> PresetManager::userEntryOfFile (const juce::File& file) const
{
    // The lookup goes by file, not by name, because two user presets can share a name but not a
    // file.
    for (size_t j = 0; j < userPresets.size(); ++j)
        if (userPresets[j].file == file)
            return getFactoryPresets().size() + j;

    return std::nullopt;
}

std::optional<size_t> PresetManager::getCurrentEntry() const
{
    if (currentFactoryIndex.has_value())
        return currentFactoryIndex;

    // A user preset's position is found again on each call, since adding, renaming and deleting
    // presets moves it. The result is nullopt once its file is no longer listed.
    if (currentUserFile != juce::File())
        return userEntryOfFile (currentUserFile);

    return std::nullopt;
}

std::optional<size_t> PresetManager::findUserEntry (const juce::String& name) const
{
    for (size_t j = 0; j < userPresets.size(); ++j)
        if (userPresets[j].name == name)
            return getFactoryPresets().size() + j;

    return std::nullopt;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    // Factory names are checked before user names, matching findPreset. Among user presets, the
    // first with that name is loaded.
    for (size_t i = 0; i < getFactoryPresets().size(); ++i)
        if (getFactoryPresets()[i].name == name)
            return loadEntry (i);

    if (const auto entry = findUserEntry (name))
        return loadEntry (*entry);

    return false;
}

bool PresetManager::loadEntry (size_t entry)
{
    // The bounds are checked here because getEntry only asserts them.
    if (entry >= getNumEntries())
        return false;

    // The values are applied before makeCurrent, so the stored reference is the preset as loaded.
    applyValues (getEntry (entry).values);
    makeCurrent (entry);
    return true;
}

void PresetManager::makeCurrent (size_t entry)
{
    const auto& preset = getEntry (entry);
    // The reference is deduplicated so that isDirty compares each identifier once, against the
    // value loading left behind.
    referenceValues = effectiveValues (preset.values);
    currentPresetName = preset.name;
    hasReferenceValues = true;

    // The current preset is held either by a factory index or by a user file, never both: the
    // other is always cleared.
    if (isUserEntry (entry))
    {
        currentFactoryIndex.reset();
        currentUserFile = preset.file;
    }
    else
    {
        currentFactoryIndex = entry;
        currentUserFile = juce::File();
    }
}

void PresetManager::forgetCurrent()
{
    // With hasReferenceValues false, isDirty reports true until a preset is loaded, saved or
    // recognised.
    referenceValues.clear();
    currentPresetName.clear();
    hasReferenceValues = false;
    currentFactoryIndex.reset();
    currentUserFile = juce::File();
}

bool PresetManager::isDirty() const
{
    if (! hasReferenceValues)
        return true;

    for (const auto& [id, stored] : referenceValues)
    {
        // Entries that name neither a parameter nor a tap field cannot differ.
        const auto current = currentRawValue (id);

        // Both sides are normalised before comparing. A tap time of 1000 ms against 1002 ms
        // differs by 2/1500 ≈ 0.00133, which counts as unchanged; 1003 ms differs by 0.002, which
        // makes the settings dirty.
        if (current.has_value() && std::abs (normalizedValue (id, *current) - normalizedValue (id, stored)) > modifiedTolerance)
            return true;
    }

    return false;
}

// By identifier, over the entries the preset holds: a preset from an older
// version, or one whose file lists its entries in another order, is still
// recognised. A preset naming nothing the plug-in has matches nothing.
bool PresetManager::matchesCurrentValues (const PresetValues& preset) const
{
    // Counting compared entries keeps a preset that names nothing known from matching vacuously.
    int numCompared = 0;

    for (const auto& [id, stored] : effectiveValues (preset.values))
    {
        const auto current = currentRawValue (id);

        if (! current.has_value())
            continue;

        if (std::abs (normalizedValue (id, *current) - normalizedValue (id, stored)) > modifiedTolerance)
            return false;

        ++numCompared;
    }

    return numCompared > 0;
}

void PresetManager::identifyCurrentPreset()
{
    // The first match in entry order wins, so a user preset equal to a factory preset is
    // recognised as the factory one.
    for (size_t entry = 0; entry < getNumEntries(); ++entry)
    {
        if (matchesCurrentValues (getEntry (entry)))
        {
            makeCurrent (entry);
            return;
        }
    }

    forgetCurrent();
}

void PresetManager::rereadUserPresets()
{
    userPresets = folder.readPresets();

    // A current factory preset, or a user preset whose file is still listed, stays current without
    // another comparison.
    if (currentUserFile != juce::File() && ! userEntryOfFile (currentUserFile).has_value())
        identifyCurrentPreset();
}

bool PresetManager::isPresetNameTaken (const juce::String& name) const
{
    if (findFactoryPreset (name) != nullptr)
        return true;

    // The comparison is exact and case-sensitive, so "Pad" and "pad" are both allowed.
    return std::any_of (userPresets.begin(), userPresets.end(), [&name] (const auto& preset) { return preset.name == name; });
}

size_t PresetManager::addUserPreset (PresetValues preset)
{
    // upper_bound keeps the list in the order readPresets sorts by, and places the new preset
    // after any equal names. The returned value is its entry.
    const auto position = std::upper_bound (userPresets.begin(), userPresets.end(), preset,
                                            [] (const auto& a, const auto& b) { return PresetNames::listsBefore (a.name, b.name); });
    const auto index = (size_t) std::distance (userPresets.begin(), position);
    userPresets.insert (position, std::move (preset));
    return getFactoryPresets().size() + index;
}

PresetManager::SaveResult PresetManager::saveUserPreset (const juce::String& name)
{
    auto trimmedName = name.trim();

    // A blank or all-space name is saved as "Untitled", then numbered like any other name.
    if (trimmedName.isEmpty())
        trimmedName = untitledName;

    if (const auto problem = PresetNames::problemWith (trimmedName); problem.isNotEmpty())
        return { trimmedName, juce::Result::fail (problem), {} };

    // A name the lists hold, or a file name another instance has just taken,
    // moves on to the next " (k)".
    auto values = captureCurrentValues();
    // The callback lets the folder skip a candidate name that either list already holds, as well
    // as one whose file exists.
    const auto written = folder.writeNewPreset (trimmedName, values, [this] (const juce::String& candidate) { return isPresetNameTaken (candidate); });

    if (written.result.failed())
        return { written.name, written.result, written.file };

    // The listed values are the same ones written to the file, so the new current preset starts
    // out not dirty.
    makeCurrent (addUserPreset ({ written.name, std::move (values), {}, written.file }));
    return { written.name, juce::Result::ok(), written.file };
}

juce::String PresetManager::problemWithNewName (const juce::String& trimmedName) const
{
    if (const auto problem = PresetNames::problemWith (trimmedName); problem.isNotEmpty())
        return problem;

    // This is checked before isPresetNameTaken, which also covers factory names, so that the
    // message can name the factory case.
    if (findFactoryPreset (trimmedName) != nullptr)
        return "\"" + trimmedName + "\" is the name of a factory template.";

    if (isPresetNameTaken (trimmedName))
        return "A template named \"" + trimmedName + "\" exists already.";

    return {};
}

PresetManager::SaveResult PresetManager::renameUserPreset (size_t entry, const juce::String& newName)
{
    const auto trimmedName = newName.trim();

    if (! isUserEntry (entry))
        return { trimmedName, juce::Result::fail ("Factory templates cannot be renamed."), {} };

    // A copy, not a reference, because the list is erased from and inserted into below.
    const auto preset = getEntry (entry);

    // An unchanged name is refused before the name checks, so the user gets a specific message.
    if (trimmedName == preset.name)
        return { trimmedName, juce::Result::fail ("The template has that name already."), preset.file };

    if (const auto problem = problemWithNewName (trimmedName); problem.isNotEmpty())
        return { trimmedName, juce::Result::fail (problem), preset.file };

    const auto written = folder.renamePreset (preset, trimmedName);

    // renamePreset can report failure after the new file is complete, when the old file could not
    // be removed. The new file's existence, not the result, decides whether to list it.
    if (written.file == juce::File() || ! written.file.existsAsFile())
        return { trimmedName, written.result, {} };

    // The new file exists: list it. The old one goes from the list once its
    // file has gone; if it could not be removed, both stay, as on disk.
    const auto wasCurrent = getCurrentEntry() == std::optional<size_t> (entry);
    const auto oldFileRemains = preset.file.existsAsFile();

    if (! oldFileRemains)
        userPresets.erase (userPresets.begin() + (std::ptrdiff_t) (entry - getFactoryPresets().size()));

    // The renamed preset keeps the values and skippedIds it had in the list.
    const auto newEntry = addUserPreset ({ written.name, preset.values, preset.skippedIds, written.file });

    if (wasCurrent)
        makeCurrent (newEntry);

    // The result can be a failure here even though the new file is listed, when the old file
    // remained.
    return { written.name, written.result, written.file };
}

juce::Result PresetManager::deleteUserPreset (size_t entry, const FreedesktopTrash& trash)
{
    if (! isUserEntry (entry))
        return juce::Result::fail ("Factory templates cannot be deleted.");

    const auto file = getEntry (entry).file;
    // This must be known before the entry is erased, since the current entry is found by its
    // file's position.
    const auto wasCurrent = getCurrentEntry() == std::optional<size_t> (entry);
    // The file goes to the trash first. If that fails, the early return leaves both the list and
    // the current preset as they were.
    const auto trashed = trash.moveToTrash (file);

    if (trashed.result.failed())
        return trashed.result;

    if (wasCurrent)
        forgetCurrent();

    userPresets.erase (userPresets.begin() + (std::ptrdiff_t) (entry - getFactoryPresets().size()));
    return juce::Result::ok();
}

PresetManager::SaveResult PresetManager::importPresetFile (const juce::File& file)
{
    const auto reading = UserPresetFolder::inspectPresetFile (file);
    const auto refusal = [&file] (const juce::String& why)
    { return SaveResult { {}, juce::Result::fail (file.getFileName() + " cannot be imported: " + why + "."), {} }; };

    if (! reading.preset.has_value())
        return refusal (reading.problem);

    const auto& preset = *reading.preset;

    // One skipped entry refuses the whole file, so an imported preset always lists every value it
    // names.
    if (! preset.skippedIds.isEmpty())
        return refusal ("the values of " + preset.skippedIds.joinIntoString (", ") + " are not finite numbers");

    const auto trimmedName = preset.name.trim();

    // The trailing period of the message is dropped so it fits inside the parentheses, before the
    // full stop that refusal adds.
    if (const auto problem = PresetNames::problemWith (trimmedName); problem.isNotEmpty())
        return refusal ("its name is not one a template can have (" + problem.trimCharactersAtEnd (".") + ")");

    // The values are written as read, in file order, under the first name that is free in the
    // lists and in the folder.
    const auto written = folder.writeNewPreset (trimmedName, preset.values, [this] (const juce::String& candidate) { return isPresetNameTaken (candidate); });

    if (written.result.failed())
        return { written.name, written.result, written.file };

    // The current preset is held by its file, so it stays current wherever
    // the new one lands in the list.
    addUserPreset ({ written.name, preset.values, {}, written.file });
    return { written.name, juce::Result::ok(), written.file };
}

juce::Result PresetManager::exportCurrentSettings (const juce::File& target) const
{
    // The preset is named after the target file without its extension, or "Untitled" when that
    // trims to nothing. writePresetFile renames its temporary file onto the target, so an existing
    // file there is replaced.
    const auto name = target.getFileNameWithoutExtension().trim();
    return UserPresetFolder::writePresetFile ({ name.isNotEmpty() ? name : untitledName, captureCurrentValues(), {}, {} }, target);
}
