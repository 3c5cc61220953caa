// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Presets/PresetManager.h"

#include "Core/ParamIDs.h"
#include "Core/TapIds.h"
#include "Core/TapState.h"
#include "Engine/EngineChoices.h"

// The factory bank, built in code once per process.

namespace
{
using enum NoteDivision;
using enum FilterType;

// Switch parameters are stored as 1 for on and 0 for off.
float flag (bool on)
{
    return on ? 1.0f : 0.0f;
}

// Taps 1, 2, ... as listed; the taps beyond the list are off, spread over the
// timeline at 150 ms steps.
PresetValueList buildTapValues (const std::vector<TapValues>& taps)
{
    PresetValueList values;

    // Emits numTaps taps in order, every field of tap 1 before tap 2, so the list order is the
    // order withTaps relies on later.
    for (int tap = 1; tap <= numTaps; ++tap)
    {
        const auto listed = (size_t) tap <= taps.size();
        // A listed tap is copied as given; taps past the list become off, tap n at n times 150 ms.
        // A four-tap pattern thus leaves tap 5 at 750 ms and tap 6 at 900 ms. Entries past numTaps
        // in the list are never read.
        const auto tapValues = listed ? taps[(size_t) tap - 1] : TapValues { false, (float) tap * 150.0f, 0.5f, 0.0f };

        for (const auto field : tapFields)
            values.emplace_back (TapIds::tapId (tap, field), fieldValue (tapValues, field));
    }

    return values;
}

// The parameters in the declaration order of ParamIDs, then every tap off.
PresetManager::PresetValues makePreset (juce::String name, bool syncEnabled, float delayTimeMs, NoteDivision noteDivision, float feedback,
                                        float toneHz, float drive, bool pingPong, float reverbSize, float reverbDamp, float reverbMix,
                                        float dryWet, float outputGainDb, FilterType filterType, float wowFlutterAmount, bool reverseEnabled,
                                        bool freeze, float duckAmount, bool toneOn, bool characterOn, bool reverbOn)
{
    PresetManager::PresetValues preset;
    preset.name = std::move (name);
    // These values are the same in every factory preset: repitch time mode, a 30 ms glide, reverb
    // mode 0, one spring at tension 0.5 and mix 0.35, and multi-tap sync on. The spring settings
    // later override the spring entries for the presets they list.
    preset.values = {
        { ParamIDs::syncEnabled, flag (syncEnabled) },
        { ParamIDs::delayTimeMs, delayTimeMs },
        { ParamIDs::noteDivision, choiceValue (noteDivision) },
        { ParamIDs::delayTimeMode, choiceValue (DelayTimeMode::repitch) },
        { ParamIDs::delayGlideMs, 30.0f },
        { ParamIDs::feedback, feedback },
        { ParamIDs::toneHz, toneHz },
        { ParamIDs::drive, drive },
        { ParamIDs::pingPong, flag (pingPong) },
        { ParamIDs::reverbSize, reverbSize },
        { ParamIDs::reverbDamp, reverbDamp },
        { ParamIDs::reverbMix, reverbMix },
        { ParamIDs::dryWet, dryWet },
        { ParamIDs::outputGainDb, outputGainDb },
        { ParamIDs::filterType, choiceValue (filterType) },
        { ParamIDs::wowFlutterAmount, wowFlutterAmount },
        { ParamIDs::reverseEnabled, flag (reverseEnabled) },
        { ParamIDs::freeze, flag (freeze) },
        { ParamIDs::duckAmount, duckAmount },
        { ParamIDs::toneOn, flag (toneOn) },
        { ParamIDs::characterOn, flag (characterOn) },
        { ParamIDs::reverbOn, flag (reverbOn) },
        { ParamIDs::reverbMode, 0.0f },
        { ParamIDs::springCount, 1.0f },
        { ParamIDs::springTension, 0.5f },
        { ParamIDs::springMix, 0.35f },
        { ParamIDs::multiTapSync, 1.0f },
    };

    // Every preset starts with all taps off, so a preset named in no tap pattern keeps them off.
    const auto taps = buildTapValues ({});
    preset.values.insert (preset.values.end(), taps.begin(), taps.end());
    return preset;
}

// Walks the preset in order and hands out the rebuilt tap values one by one to each id
// TapIds::parse accepts. Both lists come from buildTapValues, so the ids and values line up entry
// for entry. The check on next keeps the walk from running past the rebuilt list.
void withTaps (PresetManager::PresetValues& preset, const std::vector<TapValues>& pattern)
{
    const auto taps = buildTapValues (pattern);
    auto next = taps.begin();

    for (auto& [id, value] : preset.values)
        if (TapIds::parse (id) && next != taps.end())
            value = (next++)->second;
}

// Overwrites every entry with that id; an id not in the preset changes nothing and reports
// nothing.
void setValue (PresetManager::PresetValues& preset, const juce::String& id, float value)
{
    for (auto& pair : preset.values)
        if (pair.first == id)
            pair.second = value;
}

// Linear search by exact name, returning the first match. The name must be in the bank, which
// debug builds assert; with duplicate names only the first would be edited.
PresetManager::PresetValues& presetNamed (std::vector<PresetManager::PresetValues>& presets, const juce::String& name)
{
    const auto found = std::find_if (presets.begin(), presets.end(), [&name] (const auto& preset) { return preset.name == name; });
    jassert (found != presets.end());
    return *found;
}

// One tap layout and the names of every preset that takes it, so a layout shared by several
// presets is written once.
struct TapPattern
{
    std::vector<TapValues> taps; // taps 1, 2, ... in order
    juce::StringArray presets;
};

const std::vector<TapPattern>& tapPatterns()
{
    // Built on first call and kept; a preset may be named by at most one pattern's list for its
    // taps to be unambiguous, as a later pattern would overwrite an earlier one.
    static const std::vector<TapPattern> patterns {
        { std::vector<TapValues> (defaultTapPattern.begin(), defaultTapPattern.end()),
          { "Default", "Version Excursion" } },
        { { { true, 125, 0.7f, -0.6f }, { true, 250, 0.55f, 0.6f }, { true, 375, 0.4f, -0.3f }, { true, 500, 0.3f, 0.3f } },
          { "Rockers Springline", "Steppers Bounce" } },
        { { { true, 180, 0.6f, -0.95f }, { true, 360, 0.55f, 0.95f }, { true, 540, 0.5f, -0.95f }, { true, 720, 0.45f, 0.95f }, { true, 900, 0.4f, -0.95f } },
          { "Selector's Stack", "Space Invaders", "Wide Bounce" } },
        { { { true, 250, 0.35f, -0.2f }, { true, 500, 0.75f, 0.1f }, { true, 750, 0.3f, -0.1f }, { true, 1000, 0.55f, 0.15f } },
          { "Bass Bin Church", "Congo Drums", "Dread Beat" } },
        { { { true, 200, 0.6f, -0.2f }, { true, 400, 0.65f, 0.2f }, { true, 600, 0.55f, -0.2f } },
          { "Pump Room", "Triplet Trouble", "Yard Dance" } },
        { { { true, 220, 0.65f, 0.4f }, { true, 680, 0.5f, -0.4f }, { true, 1150, 0.4f, 0.2f } },
          { "Bandpass Riddim", "Melting Delay" } },
        { { { true, 20, 0.6f, -0.3f }, { true, 60, 0.7f, 0.5f }, { true, 110, 0.45f, -0.5f }, { true, 170, 0.65f, 0.2f },
            { true, 230, 0.35f, -0.2f }, { true, 290, 0.5f, 0.4f } },
          { "Glitch Chatter", "Sixteenth Skitter" } },
        { { { true, 30, 0.8f, 0.0f }, { true, 70, 0.65f, 0.15f }, { true, 120, 0.52f, -0.15f }, { true, 180, 0.4f, 0.1f },
            { true, 250, 0.3f, -0.1f }, { true, 320, 0.22f, 0.05f }, { true, 390, 0.15f, -0.05f }, { true, 450, 0.1f, 0.0f } },
          { "Cascade Runner" } },
        { { { true, 300, 0.5f, -0.3f }, { true, 850, 0.4f, 0.0f }, { true, 1400, 0.3f, 0.3f } },
          { "Slow Roll Tide" } },
        { { { true, 300, 0.5f, 0.0f }, { true, 600, 0.5f, 0.0f }, { true, 900, 0.5f, 0.0f }, { true, 1200, 0.5f, 0.0f } },
          { "Straight Steppers" } },
    };
    return patterns;
}

// The spring-tank presets. springCount is stored as given; the parameter
// clamps indices beyond its last choice when the preset is applied.
struct SpringSetting
{
    // Must match a name in the bank exactly, case included, or presetNamed's lookup fails.
    const char* preset;
    float springCount;
    float springTension;
    float springMix;
};

// "Rockers Springline" is also in a tap pattern; both edits apply because they touch different
// parameters.
constexpr SpringSetting springSettings[] {
    { "Amp Shop Reverb", 2, 0.55f, 0.4f },
    { "Boing Chamber", 1, 0.2f, 0.6f },
    { "Desert Twang", 2, 0.5f, 0.5f },
    { "Dub Spring Siren", 3, 0.35f, 0.6f },
    { "Garage Combo", 3, 0.3f, 0.55f },
    { "Knocked Tank", 3, 0.15f, 0.65f },
    { "Rockers Springline", 2, 0.45f, 0.4f },
    { "Surf Tank", 3, 0.45f, 0.5f },
    { "Twang Tremolo", 2, 0.6f, 0.45f },
};

// Presets are listed by hand, then patched with taps and spring settings, then sorted; the lookups
// by name run before the sort, so the order written here does not matter.
std::vector<PresetManager::PresetValues> buildFactoryPresets()
{
    // Arguments: name, sync, time ms, division, feedback, tone Hz, drive, ping pong, reverb size, damp, reverb mix,
    // dry/wet, output dB, filter, wow/flutter, reverse, freeze, duck, tone on, character on, reverb on.
    std::vector<PresetManager::PresetValues> presets {
        makePreset ("Amp Shop Reverb", false, 60.0f, div8, 0.15f, 2800.0f, 0.15f, false, 0.5f, 0.5f, 0.25f, 0.3f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Analog Rockers", false, 280.0f, div8, 0.5f, 2200.0f, 0.5f, true, 0.35f, 0.45f, 0.2f, 0.4f, 0.0f, lowPass, 0.4f, false, false, 0.0f, true, true, true),
        makePreset ("Bandpass Riddim", true, 350.0f, div16T, 0.5f, 1200.0f, 0.35f, true, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, bandPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Barely There", false, 65.0f, div8, 0.12f, 4500.0f, 0.05f, false, 0.25f, 0.7f, 0.1f, 0.18f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Basement Wash", true, 350.0f, div1, 0.25f, 2500.0f, 0.1f, false, 0.9f, 0.2f, 0.7f, 0.5f, -1.0f, lowPass, 0.0f, false, false, 0.3f, true, true, true),
        makePreset ("Bass Bin Church", true, 350.0f, div16, 0.5f, 500.0f, 0.3f, false, 0.85f, 0.2f, 0.6f, 0.5f, -1.5f, lowPass, 0.0f, false, false, 0.25f, true, true, true),
        makePreset ("Boing Chamber", false, 300.0f, div8, 0.3f, 1200.0f, 0.25f, false, 0.5f, 0.5f, 0.25f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Breathing Chamber", true, 350.0f, div16D, 0.4f, 1500.0f, 0.2f, false, 0.6f, 0.4f, 0.4f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.4f, true, true, true),
        makePreset ("Cascade Runner", true, 350.0f, div8, 0.3f, 3000.0f, 0.2f, false, 0.4f, 0.5f, 0.2f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Concrete Hall", true, 350.0f, div16D, 0.45f, 1000.0f, 0.2f, false, 0.75f, 0.3f, 0.5f, 0.45f, -1.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Congo Drums", true, 350.0f, div16, 0.35f, 800.0f, 0.25f, false, 0.4f, 0.55f, 0.2f, 0.35f, 0.0f, lowPass, 0.0f, false, false, 0.1f, true, true, true),
        makePreset ("Default", true, 350.0f, div8, 0.5f, 2000.0f, 0.2f, false, 0.5f, 0.5f, 0.25f, 0.35f, 0.0f, lowPass, 0.2f, false, false, 0.0f, true, false, true),
        makePreset ("Desert Twang", false, 260.0f, div8, 0.35f, 2600.0f, 0.2f, false, 0.5f, 0.5f, 0.25f, 0.38f, 0.0f, highPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Diner Jukebox", false, 140.0f, div8, 0.25f, 2600.0f, 0.15f, false, 0.35f, 0.5f, 0.18f, 0.3f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Dotted Eighth Dub", true, 350.0f, div8D, 0.5f, 1600.0f, 0.3f, false, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Dread Beat", true, 350.0f, div16, 0.4f, 1800.0f, 0.25f, false, 0.5f, 0.5f, 0.3f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.2f, true, true, true),
        makePreset ("Dub Spring Siren", false, 220.0f, div8, 0.75f, 1000.0f, 0.55f, false, 0.5f, 0.5f, 0.25f, 0.55f, -2.0f, bandPass, 0.2f, false, false, 0.0f, true, true, true),
        makePreset ("Frozen Dub", true, 350.0f, div8, 0.4f, 1200.0f, 0.3f, false, 0.6f, 0.4f, 0.4f, 0.5f, 0.0f, lowPass, 0.15f, false, true, 0.0f, true, true, true),
        makePreset ("Garage Combo", true, 350.0f, div8, 0.4f, 2000.0f, 0.3f, false, 0.5f, 0.5f, 0.25f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Garvel's Crib", true, 350.0f, div2, 0.4f, 2000.0f, 0.2f, false, 0.6f, 0.35f, 0.4f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Ghost Siren", false, 180.0f, div8, 0.8f, 900.0f, 0.6f, false, 0.6f, 0.3f, 0.2f, 0.6f, -3.0f, bandPass, 0.3f, false, false, 0.0f, true, true, true),
        makePreset ("Ghost Tape Loop", true, 350.0f, div8, 0.45f, 900.0f, 0.35f, false, 0.55f, 0.4f, 0.35f, 0.45f, 0.0f, lowPass, 0.4f, true, false, 0.0f, true, true, true),
        makePreset ("Glitch Chatter", false, 200.0f, div8, 0.4f, 2600.0f, 0.3f, false, 0.4f, 0.5f, 0.2f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Herbsman Echo", false, 420.0f, div8, 0.45f, 1600.0f, 0.3f, false, 0.45f, 0.5f, 0.25f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Highpass Haunt", false, 320.0f, div8, 0.55f, 3200.0f, 0.4f, false, 0.55f, 0.4f, 0.35f, 0.5f, -0.5f, highPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Kingston Slapback", false, 90.0f, div8, 0.15f, 4000.0f, 0.1f, false, 0.2f, 0.6f, 0.08f, 0.25f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Knocked Tank", false, 200.0f, div8, 0.5f, 1600.0f, 0.4f, true, 0.5f, 0.5f, 0.25f, 0.5f, -1.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Lawn Selector", true, 350.0f, div8, 0.3f, 3200.0f, 0.15f, false, 0.35f, 0.6f, 0.2f, 0.3f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Melting Delay", true, 350.0f, div8T, 0.5f, 1100.0f, 0.4f, false, 0.5f, 0.45f, 0.3f, 0.45f, 0.0f, lowPass, 0.6f, false, false, 0.0f, true, true, true),
        makePreset ("Midnight Dread", true, 350.0f, div16T, 0.5f, 600.0f, 0.4f, false, 0.55f, 0.6f, 0.35f, 0.4f, -1.5f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Notch Doctor", true, 350.0f, div8, 0.5f, 1400.0f, 0.35f, false, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, notch, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("One Drop Delay", true, 350.0f, div4, 0.35f, 2200.0f, 0.2f, false, 0.4f, 0.55f, 0.25f, 0.35f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Open Air Session", true, 350.0f, div2, 0.4f, 2400.0f, 0.2f, true, 0.7f, 0.3f, 0.4f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Ormisk's Lab", false, 666.0f, div8, 0.8f, 1500.0f, 0.8f, true, 0.8f, 0.35f, 0.5f, 0.75f, -4.0f, notch, 0.0f, true, false, 0.0f, true, true, true),
        makePreset ("Pump Room", true, 350.0f, div8D, 0.45f, 1800.0f, 0.25f, true, 0.5f, 0.45f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.65f, true, true, true),
        makePreset ("Reverse Tunnel", true, 350.0f, div8, 0.45f, 1500.0f, 0.25f, false, 0.6f, 0.4f, 0.35f, 0.45f, 0.0f, lowPass, 0.2f, true, false, 0.0f, true, true, true),
        makePreset ("Riddim Section", true, 350.0f, div16D, 0.5f, 1500.0f, 0.3f, true, 0.5f, 0.45f, 0.3f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.15f, true, true, true),
        makePreset ("Rockers Springline", true, 350.0f, div8D, 0.5f, 1800.0f, 0.3f, true, 0.5f, 0.5f, 0.25f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Room Tone", false, 45.0f, div8, 0.15f, 3600.0f, 0.05f, false, 0.3f, 0.65f, 0.12f, 0.2f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Rub-A-Dub Session", true, 350.0f, div8D, 0.5f, 1300.0f, 0.3f, true, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Selector's Stack", true, 350.0f, div1, 0.5f, 3000.0f, 0.25f, true, 0.8f, 0.25f, 0.5f, 0.5f, -1.5f, lowPass, 0.0f, false, false, 0.2f, true, true, true),
        makePreset ("Sidechain Skank", true, 350.0f, div16, 0.4f, 2000.0f, 0.25f, false, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.55f, true, true, true),
        makePreset ("Sixteenth Skitter", true, 350.0f, div16, 0.45f, 2200.0f, 0.25f, true, 0.45f, 0.5f, 0.25f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Slow Roll Tide", true, 350.0f, div8, 0.35f, 1400.0f, 0.2f, false, 0.55f, 0.45f, 0.35f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Soft Focus", true, 350.0f, div8, 0.25f, 2400.0f, 0.1f, false, 0.35f, 0.6f, 0.15f, 0.25f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Sound Clash", true, 350.0f, div2, 0.55f, 2500.0f, 0.3f, true, 0.85f, 0.2f, 0.55f, 0.5f, -1.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Space Invaders", true, 350.0f, div2, 0.65f, 5500.0f, 0.25f, true, 0.75f, 0.25f, 0.45f, 0.55f, -2.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Steppers Bounce", true, 350.0f, div8D, 0.45f, 3000.0f, 0.15f, true, 0.3f, 0.5f, 0.15f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Straight Steppers", true, 350.0f, div8, 0.45f, 1700.0f, 0.25f, true, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Surf Tank", false, 130.0f, div8, 0.25f, 3200.0f, 0.2f, false, 0.5f, 0.5f, 0.25f, 0.35f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Tape Slap", false, 70.0f, div8, 0.2f, 3800.0f, 0.15f, false, 0.2f, 0.6f, 0.1f, 0.28f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Tape Wobble", true, 350.0f, div8, 0.4f, 1800.0f, 0.3f, false, 0.5f, 0.5f, 0.3f, 0.4f, 0.0f, lowPass, 0.55f, false, false, 0.0f, true, true, true),
        makePreset ("Triplet Trouble", true, 350.0f, div8T, 0.5f, 1800.0f, 0.3f, true, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Twang Tremolo", false, 90.0f, div8, 0.2f, 3400.0f, 0.2f, false, 0.5f, 0.5f, 0.25f, 0.32f, 0.0f, lowPass, 0.35f, false, false, 0.0f, true, true, true),
        makePreset ("Twin Reverb", false, 60.0f, div8, 0.18f, 4200.0f, 0.1f, false, 0.25f, 0.65f, 0.12f, 0.25f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Uvrin's Chamber", true, 350.0f, div8, 0.55f, 1200.0f, 0.35f, false, 0.45f, 0.4f, 0.3f, 0.4f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Version Excursion", true, 350.0f, div8D, 0.6f, 1100.0f, 0.4f, false, 0.55f, 0.5f, 0.35f, 0.45f, -0.5f, lowPass, 0.15f, false, false, 0.0f, true, true, true),
        makePreset ("Vintage Console", false, 110.0f, div8, 0.3f, 3000.0f, 0.2f, false, 0.3f, 0.55f, 0.15f, 0.3f, 0.0f, highPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Warehouse Echo", true, 350.0f, div16T, 0.6f, 700.0f, 0.35f, false, 0.9f, 0.15f, 0.65f, 0.55f, -1.5f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Warped Cassette", false, 240.0f, div8, 0.35f, 1600.0f, 0.35f, false, 0.4f, 0.5f, 0.25f, 0.4f, -0.5f, lowPass, 0.75f, false, false, 0.0f, true, true, true),
        makePreset ("Wax Cylinder", false, 100.0f, div8, 0.3f, 1400.0f, 0.35f, false, 0.3f, 0.45f, 0.2f, 0.35f, -1.0f, highPass, 0.5f, false, false, 0.0f, true, true, true),
        makePreset ("Whisper Trail", true, 350.0f, div8, 0.3f, 2800.0f, 0.15f, false, 0.4f, 0.55f, 0.2f, 0.28f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Whole Note Wash", true, 350.0f, div1, 0.35f, 2000.0f, 0.15f, false, 0.7f, 0.35f, 0.45f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Wide Bounce", true, 350.0f, div8, 0.4f, 1900.0f, 0.25f, false, 0.5f, 0.5f, 0.3f, 0.45f, 0.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
        makePreset ("Yard Dance", true, 350.0f, div16T, 0.55f, 900.0f, 0.35f, true, 0.5f, 0.4f, 0.3f, 0.45f, -1.0f, lowPass, 0.0f, false, false, 0.0f, true, true, true),
    };

    // Patterns go first, springs second; the two touch disjoint ids, so swapping them would give
    // the same bank.
    for (const auto& pattern : tapPatterns())
        for (const auto& name : pattern.presets)
            withTaps (presetNamed (presets, name), pattern.taps);

    for (const auto& spring : springSettings)
    {
        auto& preset = presetNamed (presets, spring.preset);
        // Reverb mode 1 replaces the 0 that makePreset set for every preset.
        setValue (preset, ParamIDs::reverbMode, 1.0f);
        setValue (preset, ParamIDs::springCount, spring.springCount);
        setValue (preset, ParamIDs::springTension, spring.springTension);
        setValue (preset, ParamIDs::springMix, spring.springMix);
    }

    // Case-insensitive by name, so "Ghost Siren" sorts before "Ghost Tape Loop" and case never
    // splits neighbours. std::sort is not stable, which matters only for names equal apart from
    // case.
    std::sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return presets;
}
} // namespace

const std::vector<PresetManager::PresetValues>& PresetManager::getFactoryPresets()
{
    // A function-local static: built once, on the first call from any thread, and the reference
    // stays valid for the rest of the process.
    static const auto bank = buildFactoryPresets();
    return bank;
}
