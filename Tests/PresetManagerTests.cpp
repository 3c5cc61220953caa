// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetTestSupport.h"

namespace
{
// Fixture whose preset folder exists from the start, so tests can drop hand-written files into it
// before building a manager.
struct PresetManagerTest : PresetFixture
{
    // Creates the folder before each test body. A failure stops the test.
    void SetUp() override
    {
        ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    }

    // A hand-written preset file in the preset folder.
    void writePresetFile (const juce::String& fileName, const juce::String& body)
    {
        writeTextFile (presetFolder().getChildFile (fileName), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body + "\n");
    }

    // Every parameter (normalised) and tap field, to see that nothing moved.
    std::vector<float> snapshot()
    {
        // Parameters are recorded normalised and tap fields raw. The whole vector is compared,
        // relying on both loops walking the same lists in the same order each call.
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        // Only identifiers starting with "tap" are tap fields. The rest are already covered by the
        // parameter loop.
        for (const auto& id : completePresetIdentifiers())
            if (id.startsWith ("tap"))
                values.push_back (processor.getTapRawValue (id));
        return values;
    }
};
} // namespace

TEST_F (PresetManagerTest, NormalizedValueRules)
{
    struct Case { const char* id; float value; float expected; const char* why; };
    // Tap times divide by 1500 without clamping the result to 1, but are first clamped at 2000:
    // 750 gives 0.5, 1800 gives 1.2, and 3000 becomes 2000, giving about 1.333. Pans map -1..1 to
    // 0..1 as (p + 1) / 2, so -1 gives 0 and 7 clamps to 1. Feedback divides by its 1.3 range, so
    // 0.65 gives 0.5. Unknown identifiers pass through unchanged.
    const Case cases[] {
        { "tap1TimeMs", 750.0f, 0.5f, "tap times over the 1500 ms timeline" },
        { "tap2TimeMs", 1800.0f, 1.2f, "tap times beyond the timeline exceed 1" },
        { "tap2TimeMs", 3000.0f, 2000.0f / 1500.0f, "as the store holds them: clamped to 2000 ms" },
        { "tap4Level", 12.0f, 1.0f, "levels as stored: clamped to 1" },
        { "tap3Pan", 7.0f, 1.0f, "pans as stored: clamped to full right" },
        { "tap3Pan", -1.0f, 0.0f, "full left" },
        { "tap3Pan", 1.0f, 1.0f, "full right" },
        { "tap4Level", 0.3f, 0.3f, "levels unchanged" },
        { "tap5Enabled", 1.0f, 1.0f, "switches unchanged" },
        { "tapSomething", 7.0f, 7.0f, "other tap identifiers unchanged" },
        { "delayTimeMs", 2000.0f, 1.0f, "top of the range" },
        { "delayTimeMs", 5000.0f, 1.0f, "beyond the range clamps" },
        { "feedback", 0.65f, 0.5f, "linear range" },
        { "noteDivision", 4.0f, 0.5f, "choice index" },
        { "springCount", 3.0f, 1.0f, "choice index beyond the last clamps" },
        { "outputGainDb", -24.0f, 0.0f, "bottom of the range" },
        { "notAParameter", 7.0f, 7.0f, "unknown identifiers unchanged" },
    };

    auto manager = makeManager();
    for (const auto& c : cases)
        EXPECT_NEAR (manager->normalizedValue (c.id, c.value), c.expected, 1.0e-6) << c.id << ": " << c.why;

    // The skew of 0.3 gives the low end of the delay time most of the travel.
    EXPECT_GT (manager->normalizedValue ("delayTimeMs", 350.0f), 0.5f);
}

TEST_F (PresetManagerTest, ApplyValuesWritesParametersAndTapsAndSkipsTheRest)
{
    auto manager = makeManager();
    // Each value is clamped or rounded to what its parameter allows: drive 5 lands at 1.0 and
    // noteDivision 2.4 at choice 2. tap9Level and notAParameter name nothing and are skipped. Of
    // the two toneHz entries, the later one, 1500, is applied.
    manager->applyValues ({ { "feedback", 0.8f },
                            { "drive", 5.0f },
                            { "noteDivision", 2.4f },
                            { "tap2Level", 0.9f },
                            { "tap9Level", 0.9f },
                            { "notAParameter", 1.0f },
                            { "toneHz", 1000.0f },
                            { "toneHz", 1500.0f } });

    EXPECT_FLOAT_EQ (rawParameter (processor, "feedback"), 0.8f);
    EXPECT_FLOAT_EQ (rawParameter (processor, "drive"), 1.0f);
    EXPECT_FLOAT_EQ (rawParameter (processor, "noteDivision"), 2.0f);
    EXPECT_FLOAT_EQ (processor.getTapRawValue ("tap2Level"), 0.9f);
    EXPECT_FLOAT_EQ (rawParameter (processor, "toneHz"), 1500.0f);
}

TEST_F (PresetManagerTest, CaptureListsTheFiftyNineCurrentValuesInOrder)
{
    setRawParameter (processor, "feedback", 1.2f);
    setRawParameter (processor, "springCount", 2.0f);
    processor.setTapRawValue ("tap6Pan", -0.75f);
    processor.setTapRawValue ("tap8Enabled", 1.0f);

    auto manager = makeManager();
    const auto captured = manager->captureCurrentValues();
    const auto ids = completePresetIdentifiers();

    // The captured list has one entry for each identifier from completePresetIdentifiers, in the
    // same order, with nothing extra.
    ASSERT_EQ (captured.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (captured[i].first, ids[i]);

    // Values set before the manager was built come back raw: feedback as 1.2 and springCount as a
    // choice index.
    EXPECT_FLOAT_EQ (valueIn (captured, "feedback"), 1.2f);
    EXPECT_FLOAT_EQ (valueIn (captured, "springCount"), 2.0f);
    EXPECT_FLOAT_EQ (valueIn (captured, "tap6Pan"), -0.75f);
    EXPECT_EQ (valueIn (captured, "tap8Enabled"), 1.0f);
}

TEST_F (PresetManagerTest, NewManagerWithoutARecognisedPresetReportsModified)
{
    setRawParameter (processor, "feedback", 1.2f);
    auto manager = makeManager();
    // With feedback changed, a new manager recognises no preset, so it reports modified.
    EXPECT_TRUE (manager->isDirty());

    manager->identifyCurrentPreset();
    EXPECT_TRUE (manager->getCurrentPresetName().isEmpty());
    EXPECT_TRUE (manager->isDirty());

    // Loading a factory preset makes the state clean.
    manager->loadPreset ("Sound Clash");
    EXPECT_FALSE (manager->isDirty());
}

// Each change is made on top of "Default" just loaded; the tolerance is 0.0015
// of the normalised travel.
TEST_F (PresetManagerTest, ModifiedTestTolerance)
{
    struct Case { const char* id; float value; bool modified; const char* why; };
    // For tap fields, the threshold follows from each field's span. Pan spans -1..1, so 0.0029 is
    // 0.00145 of the travel and 0.0031 is 0.00155, either side of 0.0015. For times, 2.2/1500 ≈
    // 0.00147 and 2.3/1500 ≈ 0.00153. The switch and the note division are discrete, so any change
    // counts.
    const Case cases[] {
        { "delayTimeMs", 352.0f, false, "about 0.00102 of the skewed travel" },
        { "delayTimeMs", 353.0f, true, "about 0.00152 of the skewed travel" },
        { "feedback", 0.501f, false, "one step of 0.001 is 0.00077 of the 1.3 range" },
        { "feedback", 0.502f, true, "two steps are 0.00154 of the 1.3 range" },
        { "tap1TimeMs", 152.2f, false, "2.2 ms of the 1500 ms timeline" },
        { "tap1TimeMs", 152.3f, true, "2.3 ms of the 1500 ms timeline" },
        { "tap2Pan", 0.3f + 0.0029f, false, "pan within 0.003" },
        { "tap2Pan", 0.3f + 0.0031f, true, "pan beyond 0.003" },
        { "tap3Level", 0.5f - 0.0014f, false, "level within 0.0015" },
        { "tap3Level", 0.5f - 0.0016f, true, "level beyond 0.0015" },
        { "tap8Enabled", 1.0f, true, "a tap switched on" },
        { "noteDivision", 5.0f, true, "another note division" },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new processor and manager, so no earlier change carries over.
        KorvaneAudioProcessor instance;
        PresetManager manager (instance, presetFolder());
        ASSERT_TRUE (manager.loadPreset ("Default"));
        ASSERT_FALSE (manager.isDirty());

        // Tap fields are set through the processor's tap store, everything else as a parameter.
        if (juce::String (c.id).startsWith ("tap"))
            instance.setTapRawValue (c.id, c.value);
        else
            setRawParameter (instance, c.id, c.value);

        EXPECT_EQ (manager.isDirty(), c.modified) << c.id << " = " << c.value << ": " << c.why;
    }
}

TEST_F (PresetManagerTest, LoadingAnUnknownNameChangesNothing)
{
    auto manager = makeManager();
    // The preset is loaded and then changed, so the manager has a current name and is modified
    // before the failed loads.
    ASSERT_TRUE (manager->loadPreset ("Tape Slap"));
    setRawParameter (processor, "feedback", 0.9f);
    const auto before = snapshot();

    // Names must match exactly, so another case, a trailing space or an empty name finds nothing.
    for (const auto* name : { "No Such Preset", "tape slap", "Tape Slap ", "" })
    {
        EXPECT_FALSE (manager->loadPreset (name)) << name;
        EXPECT_EQ (manager->findPreset (name), nullptr) << name;
        // A failed load leaves every parameter and tap as it was, and keeps the current name and
        // the modified state.
        EXPECT_EQ (snapshot(), before) << name;
        EXPECT_EQ (manager->getCurrentPresetName(), "Tape Slap") << name;
        EXPECT_TRUE (manager->isDirty()) << name;
    }
}

TEST_F (PresetManagerTest, FactoryPresetWinsOverAUserPresetOfTheSameName)
{
    // A user file named like a factory preset, holding feedback 1.1.
    writePresetFile ("mine.xml", "<KorvanePreset name=\"Tape Slap\"><PARAM id=\"feedback\" value=\"1.1\"/></KorvanePreset>");
    auto manager = makeManager();
    // The user file is listed, so only the lookup decides which preset loads.
    ASSERT_EQ (manager->getUserPresets().size(), 1u);

    EXPECT_EQ (manager->findPreset ("Tape Slap"), manager->findFactoryPreset ("Tape Slap"));
    ASSERT_TRUE (manager->loadPreset ("Tape Slap"));
    // The factory values load, feedback 0.2 and tone 3800 Hz, not the file's 1.1.
    EXPECT_FLOAT_EQ (rawParameter (processor, "feedback"), 0.2f);
    EXPECT_FLOAT_EQ (rawParameter (processor, "toneHz"), 3800.0f);
}

TEST_F (PresetManagerTest, PartialUserPresetLoadsItsValuesOnly)
{
    writePresetFile ("partial.xml", "<KorvanePreset name=\"Partial\">"
                                    "<PARAM id=\"feedback\" value=\"0.9\"/>"
                                    "<PARAM id=\"tap3TimeMs\" value=\"777\"/>"
                                    "<PARAM id=\"notAParameter\" value=\"4\"/>"
                                    "<PARAM id=\"tap12Level\" value=\"0.9\"/>"
                                    "</KorvanePreset>");
    // toneHz is set to a value the file does not hold, to check that it is left alone.
    setRawParameter (processor, "toneHz", 4321.0f);
    auto manager = makeManager();

    ASSERT_TRUE (manager->loadPreset ("Partial"));
    EXPECT_FLOAT_EQ (rawParameter (processor, "feedback"), 0.9f);
    EXPECT_EQ (processor.getTapRawValue ("tap3TimeMs"), 777.0f);
    // Parameters the file omits keep their current values, and tap3Level, also omitted, keeps 0.5.
    EXPECT_FLOAT_EQ (rawParameter (processor, "toneHz"), 4321.0f);
    EXPECT_EQ (processor.getTapRawValue ("tap3Level"), 0.5f);

    // Entries naming neither a parameter nor one of the 32 tap fields cannot
    // make the preset read as modified.
    EXPECT_FALSE (manager->isDirty());
    // Changing a value the preset does hold makes the state modified.
    setRawParameter (processor, "feedback", 0.5f);
    EXPECT_TRUE (manager->isDirty());
}

// A shared preset file can hold any number; the taps take the nearest value
// in range, and the preset still reads as loaded (no Save button).
TEST_F (PresetManagerTest, TapValuesOutOfRangeAreClampedAndThePresetStaysRecognised)
{
    writePresetFile ("wild.xml", "<KorvanePreset name=\"Wild\">"
                                 "<PARAM id=\"tap5Level\" value=\"12\"/>"
                                 "<PARAM id=\"tap1Level\" value=\"-3\"/>"
                                 "<PARAM id=\"tap1TimeMs\" value=\"99999\"/>"
                                 "<PARAM id=\"tap4TimeMs\" value=\"-50\"/>"
                                 "<PARAM id=\"tap2Pan\" value=\"7\"/>"
                                 "</KorvanePreset>");
    auto manager = makeManager();
    ASSERT_TRUE (manager->loadPreset ("Wild"));

    // Levels clamp to 0..1, times to 0..2000 ms and pans to at most 1, so each out-of-range entry
    // takes the nearest end.
    const std::pair<const char*, float> expected[] {
        { "tap5Level", 1.0f }, { "tap1Level", 0.0f }, { "tap1TimeMs", 2000.0f }, { "tap4TimeMs", 0.0f }, { "tap2Pan", 1.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_EQ (processor.getTapRawValue (id), value) << id;

    // The preset reads as unchanged right after loading its out-of-range values. Moving a tap
    // afterwards makes it modified.
    EXPECT_FALSE (manager->isDirty());
    processor.setTapRawValue ("tap5Level", 0.5f);
    EXPECT_TRUE (manager->isDirty());
}

TEST_F (PresetManagerTest, IdentifyFindsAUserPresetWhenNoFactoryPresetMatches)
{
    {
        // The saving manager lives only in this block, so the second manager finds the preset from
        // the file alone.
        auto saver = makeManager();
        saver->loadPreset ("Wide Bounce");
        // duckAmount is changed after loading "Wide Bounce", so the settings match no factory
        // preset.
        setRawParameter (processor, "duckAmount", 0.42f);
        ASSERT_TRUE (saver->saveUserPreset ("Ducked Bounce").wasSaved());
    }

    auto manager = makeManager();
    manager->identifyCurrentPreset();
    EXPECT_EQ (manager->getCurrentPresetName(), "Ducked Bounce");
    EXPECT_FALSE (manager->isDirty());
}

// Values that are not finite numbers never reach a parameter or a tap, from
// whatever list they come.
TEST_F (PresetManagerTest, ApplyValuesSkipsValuesThatAreNotFiniteNumbers)
{
    auto manager = makeManager();
    const auto before = snapshot();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    PresetValueList values;
    // Each identifier gets four non-finite values: NaN of both signs and both infinities.
    for (const auto& id : completePresetIdentifiers())
        for (const auto value : { nan, -nan, inf, -inf })
            values.emplace_back (id, value);
    manager->applyValues (values);

    // Nothing changed, so no non-finite value reached the state.
    EXPECT_EQ (snapshot(), before);
}

namespace
{
// Counts notifications per parameter index, so a test can tell both which parameters were reported
// and how often.
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    // A required override. Other processor changes are not counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, int> changes;
};
} // namespace

// Loading a preset tells the host about every parameter, once each, so that a
// host's automation and undo see the new values.
TEST_F (PresetManagerTest, LoadingAPresetNotifiesTheHostOncePerParameter)
{
    auto manager = makeManager();
    ParameterChangeCounter counter;
    // The counter is registered before the loads and removed at the end, since it lives on this
    // stack frame.
    processor.addListener (&counter);

    // A named factory preset and the first in the factory list, each checked on its own counts.
    for (const auto& name : { juce::String ("Tape Slap"), PresetManager::getFactoryPresets().front().name })
    {
        // The counts are cleared for each preset, so they do not add up across loads.
        counter.changes.clear();
        ASSERT_TRUE (manager->loadPreset (name));

        // One key per parameter means every parameter was reported, and a count of 1 for each
        // means none was reported twice.
        EXPECT_EQ ((int) counter.changes.size(), processor.getParameters().size()) << name;
        for (const auto& [index, count] : counter.changes)
            EXPECT_EQ (count, 1) << name << ": parameter " << index;
    }

    processor.removeListener (&counter);
}
