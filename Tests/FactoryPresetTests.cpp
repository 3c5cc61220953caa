// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetTestSupport.h"

namespace
{
using Bank = std::vector<PresetManager::PresetValues>;

// All the bank tests read the one bank the preset manager returns.
const Bank& bank()
{
    return PresetManager::getFactoryPresets();
}

// This is a linear search by exact name. It throws when the name is missing, so a misspelt name
// shows up with its name rather than as a bad reference.
const PresetManager::PresetValues& factoryPreset (const juce::String& name)
{
    for (const auto& preset : bank())
        if (preset.name == name)
            return preset;
    throw std::runtime_error ("no factory preset " + name.toStdString());
}

// These are the 65 names in the order the bank must hold them, sorted without regard to case;
// "Default" sits at index 11.
const std::vector<const char*> expectedNames {
    "Amp Shop Reverb", "Analog Rockers", "Bandpass Riddim", "Barely There", "Basement Wash", "Bass Bin Church",
    "Boing Chamber", "Breathing Chamber", "Cascade Runner", "Concrete Hall", "Congo Drums", "Default", "Desert Twang",
    "Diner Jukebox", "Dotted Eighth Dub", "Dread Beat", "Dub Spring Siren", "Frozen Dub", "Garage Combo", "Garvel's Crib",
    "Ghost Siren", "Ghost Tape Loop", "Glitch Chatter", "Herbsman Echo", "Highpass Haunt", "Kingston Slapback",
    "Knocked Tank", "Lawn Selector", "Melting Delay", "Midnight Dread", "Notch Doctor", "One Drop Delay", "Open Air Session",
    "Ormisk's Lab", "Pump Room", "Reverse Tunnel", "Riddim Section", "Rockers Springline", "Room Tone", "Rub-A-Dub Session",
    "Selector's Stack", "Sidechain Skank", "Sixteenth Skitter", "Slow Roll Tide", "Soft Focus", "Sound Clash",
    "Space Invaders", "Steppers Bounce", "Straight Steppers", "Surf Tank", "Tape Slap", "Tape Wobble", "Triplet Trouble",
    "Twang Tremolo", "Twin Reverb", "Uvrin's Chamber", "Version Excursion", "Vintage Console", "Warehouse Echo",
    "Warped Cassette", "Wax Cylinder", "Whisper Trail", "Whole Note Wash", "Wide Bounce", "Yard Dance",
};

// Tap is the 1-based tap number; time is in ms, and level and pan are raw values.
struct TapRow
{
    int tap;
    float timeMs, level, pan;
};

// One pattern may be shared by several presets, which then all carry the same taps.
struct PatternRow
{
    std::vector<const char*> presets;
    std::vector<TapRow> taps;
};

// The ten tap patterns and the presets that use them.
const std::vector<PatternRow> tapPatternTable {
    { { "Default", "Version Excursion" },
      { { 1, 150, 0.7f, -0.3f }, { 2, 350, 0.6f, 0.3f }, { 3, 550, 0.5f, -0.2f }, { 4, 800, 0.4f, 0.2f }, { 5, 1050, 0.32f, -0.1f },
        { 6, 1300, 0.25f, 0.1f }, { 7, 1500, 0.18f, 0 } } },
    { { "Rockers Springline", "Steppers Bounce" }, { { 1, 125, 0.7f, -0.6f }, { 2, 250, 0.55f, 0.6f }, { 3, 375, 0.4f, -0.3f }, { 4, 500, 0.3f, 0.3f } } },
    { { "Selector's Stack", "Space Invaders", "Wide Bounce" },
      { { 1, 180, 0.6f, -0.95f }, { 2, 360, 0.55f, 0.95f }, { 3, 540, 0.5f, -0.95f }, { 4, 720, 0.45f, 0.95f }, { 5, 900, 0.4f, -0.95f } } },
    { { "Bass Bin Church", "Congo Drums", "Dread Beat" },
      { { 1, 250, 0.35f, -0.2f }, { 2, 500, 0.75f, 0.1f }, { 3, 750, 0.3f, -0.1f }, { 4, 1000, 0.55f, 0.15f } } },
    { { "Pump Room", "Triplet Trouble", "Yard Dance" }, { { 1, 200, 0.6f, -0.2f }, { 2, 400, 0.65f, 0.2f }, { 3, 600, 0.55f, -0.2f } } },
    { { "Bandpass Riddim", "Melting Delay" }, { { 1, 220, 0.65f, 0.4f }, { 2, 680, 0.5f, -0.4f }, { 3, 1150, 0.4f, 0.2f } } },
    { { "Glitch Chatter", "Sixteenth Skitter" },
      { { 1, 20, 0.6f, -0.3f }, { 2, 60, 0.7f, 0.5f }, { 3, 110, 0.45f, -0.5f }, { 4, 170, 0.65f, 0.2f }, { 5, 230, 0.35f, -0.2f },
        { 6, 290, 0.5f, 0.4f } } },
    { { "Cascade Runner" },
      { { 1, 30, 0.8f, 0 }, { 2, 70, 0.65f, 0.15f }, { 3, 120, 0.52f, -0.15f }, { 4, 180, 0.4f, 0.1f }, { 5, 250, 0.3f, -0.1f },
        { 6, 320, 0.22f, 0.05f }, { 7, 390, 0.15f, -0.05f }, { 8, 450, 0.1f, 0 } } },
    { { "Slow Roll Tide" }, { { 1, 300, 0.5f, -0.3f }, { 2, 850, 0.4f, 0 }, { 3, 1400, 0.3f, 0.3f } } },
    { { "Straight Steppers" }, { { 1, 300, 0.5f, 0 }, { 2, 600, 0.5f, 0 }, { 3, 900, 0.5f, 0 }, { 4, 1200, 0.5f, 0 } } },
};

// springCount is the stored value, which the parameter may clamp; Surf Tank stores 3.
struct SpringRow
{
    const char* preset;
    float springCount, springTension, springMix;
};

// These are the nine presets that use spring reverb. Every other preset must carry the non-spring
// defaults that EverySpringRow checks.
const std::vector<SpringRow> springTable {
    { "Amp Shop Reverb", 2, 0.55f, 0.4f }, { "Boing Chamber", 1, 0.2f, 0.6f },     { "Desert Twang", 2, 0.5f, 0.5f },
    { "Dub Spring Siren", 3, 0.35f, 0.6f }, { "Garage Combo", 3, 0.3f, 0.55f },     { "Knocked Tank", 3, 0.15f, 0.65f },
    { "Rockers Springline", 2, 0.45f, 0.4f }, { "Surf Tank", 3, 0.45f, 0.5f },    { "Twang Tremolo", 2, 0.6f, 0.45f },
};

// Rows of the main table: the values given per preset, in table column order.
struct MainRow
{
    const char* name;
    float sync, timeMs, division, feedback, toneHz, drive, pingPong, size, damp, reverbMix, dryWet, outDb, filter, wow, reverse, freeze,
        duck, character;
};

// These are only sampled rows, not one per preset; the columns follow the order of MainRow.
const std::vector<MainRow> mainTableSamples {
    { "Amp Shop Reverb", 0, 60, 4, 0.15f, 2800, 0.15f, 0, 0.5f, 0.5f, 0.25f, 0.3f, 0, 0, 0, 0, 0, 0, 1 },
    { "Bandpass Riddim", 1, 350, 0, 0.5f, 1200, 0.35f, 1, 0.5f, 0.5f, 0.3f, 0.45f, 0, 2, 0, 0, 0, 0, 1 },
    { "Default", 1, 350, 4, 0.5f, 2000, 0.2f, 0, 0.5f, 0.5f, 0.25f, 0.35f, 0, 0, 0.2f, 0, 0, 0, 0 },
    { "Frozen Dub", 1, 350, 4, 0.4f, 1200, 0.3f, 0, 0.6f, 0.4f, 0.4f, 0.5f, 0, 0, 0.15f, 0, 1, 0, 1 },
    { "Ghost Tape Loop", 1, 350, 4, 0.45f, 900, 0.35f, 0, 0.55f, 0.4f, 0.35f, 0.45f, 0, 0, 0.4f, 1, 0, 0, 1 },
    { "Ormisk's Lab", 0, 666, 4, 0.8f, 1500, 0.8f, 1, 0.8f, 0.35f, 0.5f, 0.75f, -4, 3, 0, 1, 0, 0, 1 },
    { "Pump Room", 1, 350, 5, 0.45f, 1800, 0.25f, 1, 0.5f, 0.45f, 0.3f, 0.45f, 0, 0, 0, 0, 0, 0.65f, 1 },
    { "Selector's Stack", 1, 350, 8, 0.5f, 3000, 0.25f, 1, 0.8f, 0.25f, 0.5f, 0.5f, -1.5f, 0, 0, 0, 0, 0.2f, 1 },
    { "Wax Cylinder", 0, 100, 4, 0.3f, 1400, 0.35f, 0, 0.3f, 0.45f, 0.2f, 0.35f, -1, 1, 0.5f, 0, 0, 0, 1 },
    { "Yard Dance", 1, 350, 0, 0.55f, 900, 0.35f, 1, 0.5f, 0.4f, 0.3f, 0.45f, -1, 0, 0, 0, 0, 0, 1 },
};

// Returns a pointer into the static table, so the caller can branch on whether the preset is a
// spring preset; nullptr when it is not.
const SpringRow* springRowFor (const juce::String& name)
{
    for (const auto& row : springTable)
        if (name == row.preset)
            return &row;
    return nullptr;
}

// The first pattern that names the preset is returned; nullptr means the preset has no tap
// pattern.
const std::vector<TapRow>* tapPatternFor (const juce::String& name)
{
    for (const auto& pattern : tapPatternTable)
        for (const auto* preset : pattern.presets)
            if (name == preset)
                return &pattern.taps;
    return nullptr;
}

// This fixture adds nothing to PresetFixture; it gives the loading tests their own suite name.
struct FactoryPresetLoading : PresetFixture
{
};

// Builds tap ids, for example tapId (3, "Level") gives "tap3Level".
juce::String tapId (int tap, const char* field)
{
    return "tap" + juce::String (tap) + field;
}
} // namespace

TEST (FactoryBank, HoldsTheSixtyFivePresetsSortedByName)
{
    // The size is asserted first, so the index loops below never run past expectedNames or the
    // bank.
    ASSERT_EQ (bank().size(), 65u);
    EXPECT_EQ (bank().front().name, "Amp Shop Reverb");
    EXPECT_EQ (bank()[11].name, "Default");
    EXPECT_EQ (bank().back().name, "Yard Dance");

    for (size_t i = 0; i < bank().size(); ++i)
        EXPECT_EQ (bank()[i].name, expectedNames[i]) << "position " << i;

    // A strictly negative case-insensitive compare between neighbours also rules out duplicate
    // names.
    for (size_t i = 1; i < bank().size(); ++i)
        EXPECT_LT (bank()[i - 1].name.compareIgnoreCase (bank()[i].name), 0) << bank()[i].name;
}

TEST (FactoryBank, IsBuiltOnceAndShared)
{
    // The same address on a second call shows that the bank is built once and handed out by
    // reference.
    EXPECT_EQ (&PresetManager::getFactoryPresets(), &bank());
}

TEST (FactoryBank, EveryPresetListsTheFiftyNinePairsInTheFixedOrder)
{
    const auto expected = completePresetIdentifiers();
    // Every preset stores all 59 identifier/value pairs in this fixed order, so the same index
    // means the same parameter in every preset.
    ASSERT_EQ (expected.size(), 59u);

    for (const auto& preset : bank())
    {
        ASSERT_EQ (preset.values.size(), expected.size()) << preset.name;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (preset.values[i].first, expected[i]) << preset.name << " position " << i;
    }
}

TEST (FactoryBank, SampledRowsOfTheMainTable)
{
    for (const auto& row : mainTableSamples)
    {
        SCOPED_TRACE (row.name);
        const auto& values = factoryPreset (row.name).values;
        // The 18 MainRow columns are mapped to their parameter ids and compared exactly.
        const std::pair<const char*, float> expected[] {
            { "syncEnabled", row.sync },           { "delayTimeMs", row.timeMs },     { "noteDivision", row.division },
            { "feedback", row.feedback },          { "toneHz", row.toneHz },          { "drive", row.drive },
            { "pingPong", row.pingPong },          { "reverbSize", row.size },        { "reverbDamp", row.damp },
            { "reverbMix", row.reverbMix },        { "dryWet", row.dryWet },          { "outputGainDb", row.outDb },
            { "filterType", row.filter },          { "wowFlutterAmount", row.wow },   { "reverseEnabled", row.reverse },
            { "freeze", row.freeze },              { "duckAmount", row.duck },        { "characterOn", row.character },
        };
        for (const auto& [id, value] : expected)
            EXPECT_EQ (valueIn (values, id), value) << id;
    }
}

TEST (FactoryBank, ValuesSharedByEveryPreset)
{
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name);
        const auto& values = preset.values;
        EXPECT_EQ (valueIn (values, "delayTimeMode"), 0.0f);
        EXPECT_EQ (valueIn (values, "delayGlideMs"), 30.0f);
        EXPECT_EQ (valueIn (values, "toneOn"), 1.0f);
        EXPECT_EQ (valueIn (values, "reverbOn"), 1.0f);
        EXPECT_EQ (valueIn (values, "multiTapSync"), 1.0f);
        // characterOn is the one shared value with an exception: it is 0 only in Default.
        EXPECT_EQ (valueIn (values, "characterOn"), preset.name == "Default" ? 0.0f : 1.0f);
    }
}

TEST (FactoryBank, EverySpringRow)
{
    int springPresets = 0;
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name);
        const auto& values = preset.values;
        if (const auto* row = springRowFor (preset.name))
        {
            ++springPresets;
            EXPECT_EQ (valueIn (values, "reverbMode"), 1.0f);
            EXPECT_EQ (valueIn (values, "springCount"), row->springCount);
            EXPECT_EQ (valueIn (values, "springTension"), row->springTension);
            EXPECT_EQ (valueIn (values, "springMix"), row->springMix);
        }
        else
        {
            // A preset outside the spring table must still store spring values: the defaults 1,
            // 0.5 and 0.35, with reverbMode 0.
            EXPECT_EQ (valueIn (values, "reverbMode"), 0.0f);
            EXPECT_EQ (valueIn (values, "springCount"), 1.0f);
            EXPECT_EQ (valueIn (values, "springTension"), 0.5f);
            EXPECT_EQ (valueIn (values, "springMix"), 0.35f);
        }
    }
    // Nine presets match, the same number as the rows in springTable.
    EXPECT_EQ (springPresets, 9);
}

TEST (FactoryBank, EveryTapPatternAndTheTapsOfPresetsWithout)
{
    int presetsWithPattern = 0;
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name);
        const auto* pattern = tapPatternFor (preset.name);
        presetsWithPattern += pattern != nullptr ? 1 : 0;

        // All eight taps are checked even for presets with a pattern; taps the pattern does not
        // list must hold the defaults.
        for (int tap = 1; tap <= 8; ++tap)
        {
            SCOPED_TRACE (tap);
            const TapRow* row = nullptr;
            if (pattern != nullptr)
                for (const auto& candidate : *pattern)
                    if (candidate.tap == tap)
                        row = &candidate;

            EXPECT_EQ (valueIn (preset.values, tapId (tap, "Enabled")), row != nullptr ? 1.0f : 0.0f);
            // A tap outside the pattern keeps its default time of 150 ms times its number, so tap
            // 8 of "Default" is disabled at 1200 ms.
            EXPECT_EQ (valueIn (preset.values, tapId (tap, "TimeMs")), row != nullptr ? row->timeMs : 150.0f * (float) tap);
            EXPECT_EQ (valueIn (preset.values, tapId (tap, "Level")), row != nullptr ? row->level : 0.5f);
            EXPECT_EQ (valueIn (preset.values, tapId (tap, "Pan")), row != nullptr ? row->pan : 0.0f);
        }
    }
    // Twenty is the total number of preset names in tapPatternTable.
    EXPECT_EQ (presetsWithPattern, 20);
}

TEST_F (FactoryPresetLoading, DefaultEqualsANewInstance)
{
    // A fresh processor behind this manager stands for a new plug-in instance.
    auto manager = makeManager();
    const auto current = manager->captureCurrentValues();
    const auto& stored = factoryPreset ("Default").values;

    ASSERT_EQ (current.size(), stored.size());
    for (size_t i = 0; i < current.size(); ++i)
    {
        const auto& id = current[i].first;
        // Both sides go through normalizedValue, so captured and stored raw values are compared on
        // one 0..1 scale. The index-by-index pairing relies on the fixed order checked above.
        EXPECT_NEAR (manager->normalizedValue (id, current[i].second), manager->normalizedValue (id, stored[i].second), 1.0e-6) << id;
    }

    manager->identifyCurrentPreset();
    EXPECT_EQ (manager->getCurrentPresetName(), "Default");
    EXPECT_FALSE (manager->isDirty());
}

// Loading "Default" must leave every parameter and every tap raw value equal to those of an
// instance nobody touched.
TEST_F (FactoryPresetLoading, LoadingDefaultIntoANewInstanceChangesNothing)
{
    KorvaneAudioProcessor untouched;
    auto manager = makeManager();
    ASSERT_TRUE (manager->loadPreset ("Default"));

    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        EXPECT_NEAR (p->getValue(), untouched.parameters.getParameter (id)->getValue(), 1.0e-6) << id;
    }
    for (const auto& id : completePresetIdentifiers())
        if (id.startsWith ("tap"))
            EXPECT_EQ (processor.getTapRawValue (id), untouched.getTapRawValue (id)) << id;
}

// Every factory preset loads clean and is recognised by a new window again,
// including values the parameters snap or clamp (springCount 3).
TEST_F (FactoryPresetLoading, EveryFactoryPresetLoadsUnmodifiedAndIsRecognised)
{
    auto manager = makeManager();
    for (const auto& preset : bank())
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (manager->loadPreset (preset.name));
        EXPECT_EQ (manager->getCurrentPresetName(), preset.name);
        EXPECT_FALSE (manager->isDirty());

        // A second manager on the same processor plays a newly opened window. It must recognise
        // the preset from the processor's values alone, even after the parameters have snapped or
        // clamped them.
        auto newWindow = makeManager();
        newWindow->identifyCurrentPreset();
        EXPECT_EQ (newWindow->getCurrentPresetName(), preset.name);
    }
}

TEST_F (FactoryPresetLoading, SpringPresetsSelectTheirSprings)
{
    struct Case { const char* preset; float springIndex; const char* springsHeard; };
    // The stored springCount is taken as a choice index whose text is one higher: Boing Chamber
    // stores 1, giving index 1 and "2". Surf Tank stores 3, which is clamped to index 2 and "3".
    const Case cases[] {
        { "Boing Chamber", 1, "2" },
        { "Amp Shop Reverb", 2, "3" },
        { "Surf Tank", 2, "3" }, // stored 3, clamped to the last choice
    };

    auto manager = makeManager();
    for (const auto& c : cases)
    {
        manager->loadPreset (c.preset);
        EXPECT_EQ (rawParameter (processor, "springCount"), c.springIndex) << c.preset;
        EXPECT_EQ (processor.parameters.getParameter ("springCount")->getCurrentValueAsText(), c.springsHeard) << c.preset;
        EXPECT_EQ (rawParameter (processor, "reverbMode"), 1.0f) << c.preset;
        // The clamped Surf Tank still counts as unmodified.
        EXPECT_FALSE (manager->isDirty()) << c.preset;
    }
}

TEST_F (FactoryPresetLoading, PresetWithoutTapPatternSwitchesEveryTapOff)
{
    auto manager = makeManager();
    // "Tape Slap" has no tap pattern, so every tap is switched off and reset to its default
    // values.
    manager->loadPreset ("Tape Slap");

    for (int tap = 1; tap <= 8; ++tap)
    {
        EXPECT_EQ (processor.getTapRawValue (tapId (tap, "Enabled")), 0.0f) << tap;
        EXPECT_EQ (processor.getTapRawValue (tapId (tap, "TimeMs")), 150.0f * (float) tap) << tap;
        EXPECT_EQ (processor.getTapRawValue (tapId (tap, "Level")), 0.5f) << tap;
        EXPECT_EQ (processor.getTapRawValue (tapId (tap, "Pan")), 0.0f) << tap;
    }

    // Cascade Runner's pattern lists all eight taps, so loading it switches every one back on.
    manager->loadPreset ("Cascade Runner");
    for (int tap = 1; tap <= 8; ++tap)
        EXPECT_EQ (processor.getTapRawValue (tapId (tap, "Enabled")), 1.0f) << tap;

    manager->loadPreset ("Glitch Chatter");
    // Glitch Chatter's first tap time replaces the previous preset's value.
    EXPECT_EQ (processor.getTapRawValue ("tap1TimeMs"), 20.0f);
}
