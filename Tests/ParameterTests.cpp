// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Picks which concrete JUCE parameter class a row must have, and so which of the row's fields the
// table check reads; Bool rows are checked only for their class.
enum class Kind { Bool, Float, Choice };

// Expected shape of one host parameter; the table check compares every field against the live
// processor, so a row here and the parameter layout must change together.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew; // floats only
    float defaultValue;               // raw: 0/1, units, or choice index
    const char* label;
    // Compared entry by entry and in order, with the count required to match exactly; the list
    // stays empty for Bool and Float rows.
    std::vector<const char*> choices;
};

// The whole parameter set in host order.
const std::vector<ParameterRow> parameterTable {
    { "syncEnabled", "Tempo Sync", Kind::Bool, 0, 1, 1, 1, 1.0f, "", {} },
    { "delayTimeMs", "Delay Time", Kind::Float, 1, 2000, 0.1f, 0.3f, 350.0f, "ms", {} },
    { "noteDivision", "Note Division", Kind::Choice, 0, 8, 1, 1, 4.0f, "", { "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4", "1/2", "1/1" } },
    { "multiTapSync", "Multi-Tap Sync Lock", Kind::Bool, 0, 1, 1, 1, 1.0f, "", {} },
    { "delayTimeMode", "Delay Mode", Kind::Choice, 0, 2, 1, 1, 0.0f, "", { "Repitch", "Fade", "Jump" } },
    { "delayGlideMs", "Delay Glide", Kind::Float, 1, 2000, 1, 0.3f, 30.0f, "ms", {} },
    { "feedback", "Feedback", Kind::Float, 0, 1.3f, 0.001f, 1, 0.5f, "", {} },
    { "toneHz", "Tone", Kind::Float, 200, 8000, 1, 0.3f, 2000.0f, "Hz", {} },
    { "drive", "Drive", Kind::Float, 0, 1, 0.001f, 1, 0.2f, "", {} },
    { "pingPong", "Ping Pong", Kind::Bool, 0, 1, 1, 1, 0.0f, "", {} },
    { "reverbSize", "Reverb Size", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "", {} },
    { "reverbDamp", "Reverb Damping", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "", {} },
    { "reverbMix", "Reverb Mix", Kind::Float, 0, 1, 0.001f, 1, 0.25f, "", {} },
    { "dryWet", "Dry/Wet", Kind::Float, 0, 1, 0.001f, 1, 0.35f, "", {} },
    { "outputGainDb", "Output Gain", Kind::Float, -24, 12, 0.01f, 1, 0.0f, "dB", {} },
    { "filterType", "Filter Type", Kind::Choice, 0, 3, 1, 1, 0.0f, "", { "Low Pass", "High Pass", "Band Pass", "Notch" } },
    { "wowFlutterAmount", "Wow/Flutter", Kind::Float, 0, 1, 0.001f, 1, 0.2f, "", {} },
    { "reverseEnabled", "Reverse", Kind::Bool, 0, 1, 1, 1, 0.0f, "", {} },
    { "freeze", "Freeze", Kind::Bool, 0, 1, 1, 1, 0.0f, "", {} },
    { "duckAmount", "Duck", Kind::Float, 0, 1, 0.001f, 1, 0.0f, "", {} },
    { "toneOn", "Tone On", Kind::Bool, 0, 1, 1, 1, 1.0f, "", {} },
    { "characterOn", "Character On", Kind::Bool, 0, 1, 1, 1, 0.0f, "", {} },
    { "reverbOn", "Reverb On", Kind::Bool, 0, 1, 1, 1, 1.0f, "", {} },
    { "reverbMode", "Reverb Mode", Kind::Bool, 0, 1, 1, 1, 0.0f, "", {} },
    { "springCount", "Springs", Kind::Choice, 0, 2, 1, 1, 1.0f, "", { "1", "2", "3" } },
    { "springTension", "Spring Tension", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "", {} },
    { "springMix", "Spring Mix", Kind::Float, 0, 1, 0.001f, 1, 0.35f, "", {} },
};

// Looks a parameter up by its identifier and throws instead of returning null, so a mistyped
// identifier ends the test with an exception rather than a null dereference.
juce::RangedAudioParameter& parameter (KorvaneAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}
} // namespace

TEST (Parameters, HostSeesTheWholeTableInOrder)
{
    KorvaneAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // Asserted first because the loop below indexes both the host list and the table by the same
    // position.
    ASSERT_EQ (hostParameters.size(), (int) parameterTable.size());

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        // Every failure reported in this iteration is labelled with the row's identifier.
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[(int) i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // 100 is the longest name asked for, so a full name such as "Multi-Tap Sync Lock" is
        // compared without shortening.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The default is checked twice: once as the normalised default turned back into raw units,
        // and once as the raw value the parameter tree holds just after construction.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);

        switch (row.kind)
        {
            case Kind::Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case Kind::Float:
            {
                auto* asFloat = dynamic_cast<juce::AudioParameterFloat*> (ranged);
                ASSERT_NE (asFloat, nullptr);
                EXPECT_FLOAT_EQ (asFloat->range.start, row.start);
                EXPECT_FLOAT_EQ (asFloat->range.end, row.end);
                EXPECT_FLOAT_EQ (asFloat->range.interval, row.interval);
                EXPECT_FLOAT_EQ (asFloat->range.skew, row.skew);
                // Only false is accepted, so a range that bends both halves around its middle
                // fails here even with the same skew value.
                EXPECT_FALSE (asFloat->range.symmetricSkew);
                break;
            }
            case Kind::Choice:
            {
                auto* asChoice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (asChoice, nullptr);
                // Asserted so the loop below never indexes past the shorter of the two lists.
                ASSERT_EQ (asChoice->choices.size(), (int) row.choices.size());
                for (size_t c = 0; c < row.choices.size(); ++c)
                    EXPECT_EQ (asChoice->choices[(int) c], row.choices[c]);
                break;
            }
        }
    }
}

TEST (Parameters, IdentifierConstantsEqualTheirNames)
{
    // The pairs need not follow host order (multiTapSync is last here but fourth in the table);
    // only their count is tied to the table.
    const std::vector<std::pair<juce::String, const char*>> ids {
        { ParamIDs::syncEnabled, "syncEnabled" }, { ParamIDs::delayTimeMs, "delayTimeMs" },
        { ParamIDs::noteDivision, "noteDivision" }, { ParamIDs::delayTimeMode, "delayTimeMode" },
        { ParamIDs::delayGlideMs, "delayGlideMs" }, { ParamIDs::feedback, "feedback" },
        { ParamIDs::toneHz, "toneHz" }, { ParamIDs::drive, "drive" }, { ParamIDs::pingPong, "pingPong" },
        { ParamIDs::reverbSize, "reverbSize" }, { ParamIDs::reverbDamp, "reverbDamp" },
        { ParamIDs::reverbMix, "reverbMix" }, { ParamIDs::dryWet, "dryWet" },
        { ParamIDs::outputGainDb, "outputGainDb" }, { ParamIDs::filterType, "filterType" },
        { ParamIDs::wowFlutterAmount, "wowFlutterAmount" }, { ParamIDs::reverseEnabled, "reverseEnabled" },
        { ParamIDs::freeze, "freeze" }, { ParamIDs::duckAmount, "duckAmount" }, { ParamIDs::toneOn, "toneOn" },
        { ParamIDs::characterOn, "characterOn" }, { ParamIDs::reverbOn, "reverbOn" },
        { ParamIDs::reverbMode, "reverbMode" }, { ParamIDs::springCount, "springCount" },
        { ParamIDs::springTension, "springTension" }, { ParamIDs::springMix, "springMix" },
        { ParamIDs::multiTapSync, "multiTapSync" },
    };
    // 27 pairs for 27 rows, so a parameter added to the table without a constant fails here.
    ASSERT_EQ (ids.size(), parameterTable.size());
    for (const auto& [constant, name] : ids)
        EXPECT_EQ (constant, name);
}

TEST (Parameters, FeedbackReadsAndParsesAsPercent)
{
    KorvaneAudioProcessor processor;
    auto& feedback = parameter (processor, ParamIDs::feedback);

    struct Case { float raw; const char* text; };
    // Each raw value is normalised and then formatted; every expected text is longer than the
    // length argument 2, so the formatter must give its full text whatever length is asked for.
    for (const auto& c : { Case { 0.5f, "50.0%" }, Case { 1.3f, "130.0%" }, Case { 0.0f, "0.0%" }, Case { 0.75f, "75.0%" } })
        EXPECT_EQ (feedback.getText (feedback.convertTo0to1 (c.raw), 2), c.text) << c.raw;

    struct Parse { const char* text; float raw; };
    // Parsing takes a number as a percent and divides it by 100, skips spaces and trailing text
    // such as " % wet", reads "abc" as 0, and clamps to the range: "500" gives 1.3 and "-20" gives
    // 0.
    for (const auto& p : { Parse { "75", 0.75f }, Parse { "75%", 0.75f }, Parse { " 12.5 % wet", 0.125f },
                           Parse { "abc", 0.0f }, Parse { "500", 1.3f }, Parse { "-20", 0.0f } })
        EXPECT_NEAR (feedback.convertFrom0to1 (feedback.getValueForText (p.text)), p.raw, 1.0e-6f) << p.text;
}

TEST (Parameters, SkewedKnobsGiveMostTravelToTheLowEnd)
{
    KorvaneAudioProcessor processor;
    for (const auto* id : { "delayTimeMs", "delayGlideMs", "toneHz" })
    {
        auto& p = parameter (processor, id);
        const auto& range = p.getNormalisableRange();
        const auto arithmeticMiddle = (range.start + range.end) * 0.5f;
        // For delayTimeMs with skew 0.3, the knob's middle is 1 + 1999 × 0.5^(1/0.3), about 1 +
        // 1999 × 0.0992 ≈ 199 ms, which is below the bound of a quarter of 1000.5, about 250 ms;
        // toneHz gives about 974 Hz against about 1025.
        EXPECT_LT (p.convertFrom0to1 (0.5f), arithmeticMiddle * 0.25f) << id;
    }
}

TEST (Parameters, ChoiceDefaultsAreTheirNamedEntries)
{
    KorvaneAudioProcessor processor;
    struct Case { const char* id; const char* text; };
    for (const auto& c : { Case { "noteDivision", "1/8" }, Case { "springCount", "2" },
                           Case { "delayTimeMode", "Repitch" }, Case { "filterType", "Low Pass" } })
    {
        auto& p = parameter (processor, c.id);
        // The text is the choice at the default index: noteDivision's default index 4 is "1/8",
        // and springCount's index 1 is "2".
        EXPECT_EQ (p.getCurrentValueAsText(), c.text) << c.id;
    }
    // reverbMode is a switch, not a choice, so it has no named entry to compare and is checked for
    // its class instead.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "reverbMode")), nullptr);
}
