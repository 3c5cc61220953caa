// SPDX-License-Identifier: AGPL-3.0-or-later
// korvane-preset-table: prints the factory bank as the Markdown table of the
// README, straight from the code that builds the bank, so the two can be
// compared by a test. The values are in the units korvane-render's --set takes.

#include "ValueParser.h"

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Presets/PresetManager.h"

#include <cmath>
#include <cstdio>

namespace
{
using RenderTool::formatNumber;

// Reads one factory preset's values by identifier, using the processor's parameter list to turn
// stored indices into choice names.
class PresetReader
{
public:
    PresetReader (const PresetValues& presetToRead, const RenderTool::ParameterList& parametersToUse)
        : preset (presetToRead), parameters (parametersToUse)
    {
    }

    // A linear search that returns the first matching entry. A missing identifier asserts in debug
    // builds and gives 0.
    float value (const juce::String& id) const
    {
        for (const auto& [entryId, entryValue] : preset.values)
            if (entryId == id)
                return entryValue;
        jassertfalse; // every factory preset holds every identifier
        return 0.0f;
    }

    // Switch values above half count as on, so a stored 1 is on and a stored 0 is off.
    bool isOn (const juce::String& id) const { return value (id) > 0.5f; }

    juce::String number (const juce::String& id) const { return formatNumber (value (id)); }

    juce::String choice (const juce::String& id) const
    {
        // A stored index beyond the last choice selects the last, as the parameter clamps it.
        const auto choices = RenderTool::choicesOf (*RenderTool::findParameter (parameters, id));
        // The value is rounded, then clamped into the choice range. With three choices, 3.6 rounds
        // to 4 and is clamped to index 2. A negative value gives the first choice.
        return choices[juce::jlimit (0, choices.size() - 1, juce::roundToInt (value (id)))];
    }

private:
    const PresetValues& preset;
    const RenderTool::ParameterList& parameters;
};

// A synced delay shows its note division, and a free one shows milliseconds.
juce::String delayText (const PresetReader& preset)
{
    if (preset.isOn (ParamIDs::syncEnabled))
        return preset.choice (ParamIDs::noteDivision);
    return preset.number (ParamIDs::delayTimeMs) + " ms";
}

juce::String filterText (const PresetReader& preset)
{
    return preset.choice (ParamIDs::filterType) + " " + preset.number (ParamIDs::toneHz) + " Hz";
}

juce::String reverbText (const PresetReader& preset)
{
    if (preset.isOn (ParamIDs::reverbMode))
    {
        const auto springs = preset.choice (ParamIDs::springCount);
        // Only the choice named "1" takes the singular "spring".
        return "Spring, " + springs + (springs == "1" ? " spring" : " springs") + ", mix " + preset.number (ParamIDs::springMix);
    }
    return "Normal, mix " + preset.number (ParamIDs::reverbMix);
}

juce::String tapsText (const PresetReader& preset)
{
    int tapsOn = 0;
    // Tap identifiers count from 1 to numTaps inclusive.
    for (int tap = 1; tap <= numTaps; ++tap)
        if (preset.isOn (TapIds::tapId (tap, TapField::enabled)))
            ++tapsOn;
    return juce::String (tapsOn);
}

// What departs from the usual: the switches and amounts most presets leave alone.
juce::String extrasText (const PresetReader& preset)
{
    juce::StringArray extras;
    if (preset.isOn (ParamIDs::pingPong))
        extras.add ("ping pong");
    if (preset.isOn (ParamIDs::reverseEnabled))
        extras.add ("reverse");
    if (preset.isOn (ParamIDs::freeze))
        extras.add ("freeze");
    // Ducking is listed only when the amount is above zero.
    if (preset.value (ParamIDs::duckAmount) > 0.0f)
        extras.add ("duck " + preset.number (ParamIDs::duckAmount));
    if (! preset.isOn (ParamIDs::characterOn))
        extras.add ("character off");
    // Any non-zero output gain is listed, whether it is a cut or a boost.
    if (std::abs (preset.value (ParamIDs::outputGainDb)) > 0.0f)
        extras.add ("output " + preset.number (ParamIDs::outputGainDb) + " dB");
    return extras.joinIntoString (", ");
}

// A header row and a separator row come first, then one row per factory preset in bank order. Each
// row has ten cells, matching the ten header columns, joined with " | " and framed by "| " and "
// |".
juce::String presetTable (const RenderTool::ParameterList& parameters)
{
    juce::String text;
    text << "| Preset | Delay | Feedback | Filter | Drive | Wow/flutter | Reverb | Dry/wet | Taps on | Also |\n"
         << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& values : PresetManager::getFactoryPresets())
    {
        const PresetReader preset (values, parameters);
        const juce::StringArray cells { values.name,
                                        delayText (preset),
                                        preset.number (ParamIDs::feedback),
                                        filterText (preset),
                                        preset.number (ParamIDs::drive),
                                        preset.number (ParamIDs::wowFlutterAmount),
                                        reverbText (preset),
                                        preset.number (ParamIDs::dryWet),
                                        tapsText (preset),
                                        extrasText (preset) };
        text << "| " << cells.joinIntoString (" | ") << " |\n";
    }
    return text;
}
} // namespace

int main()
{
    // The parameter tree needs the message manager.
    juce::ScopedJuceInitialiser_GUI framework;
    // The processor is built only for its parameter list, which supplies the choice names.
    KorvaneAudioProcessor processor;
    std::fputs (presetTable (processor.getParameters()).toRawUTF8(), stdout);
    return 0;
}
