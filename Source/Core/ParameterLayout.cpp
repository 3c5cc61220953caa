// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// The version hint that every parameter's ParameterID carries; all twenty-seven parameters built
// here share it.
constexpr int parameterVersionHint = 1;

// Pairs an identifier with the shared hint, so no parameter can be built with a different one.
juce::ParameterID idFor (const juce::String& id)
{
    return { id, parameterVersionHint };
}

// The bool's raw value is 1 when on and 0 when off, which is what ParameterReferences::isOn
// compares against 0.5.
std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (idFor (id), name, defaultValue);
}

// With no attributes given, the framework's own conversion between value and text is used.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id,
                                                      const juce::String& name,
                                                      juce::NormalisableRange<float> range,
                                                      float defaultValue,
                                                      FloatAttributes attributes = {})
{
    return std::make_unique<juce::AudioParameterFloat> (idFor (id), name, range, defaultValue, attributes);
}

// The choice's raw value is the index into choices, so reordering a list changes what every stored
// index means.
std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id,
                                                        const juce::String& name,
                                                        const juce::StringArray& choices,
                                                        int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (idFor (id), name, choices, defaultIndex);
}

// The interval is the step values snap to. A skew of 1 is linear, and a skew below 1 gives more of
// the control's travel to the low end: with 0.3 on 1..2000 ms, the middle of the travel lies far
// below 1000 ms.
juce::NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew };
}

// Only adds a unit suffix such as "ms" to the displayed value.
FloatAttributes withLabel (const juce::String& label)
{
    return FloatAttributes().withLabel (label);
}

// Feedback reads as a percentage with one decimal place; typed text is taken
// as a percentage too, with any suffix such as "%" ignored.
FloatAttributes feedbackAttributes()
{
    // For example, 0.5 shows as "50.0%" and the top of the range, 1.3, as "130.0%". Typing "75%"
    // reads 75 through getDoubleValue and stores 0.75.
    return FloatAttributes()
        .withStringFromValueFunction ([] (float value, int) { return juce::String (value * 100.0f, 1) + "%"; })
        .withValueFromStringFunction ([] (const juce::String& text) { return (float) text.getDoubleValue() * 0.01f; });
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KorvaneAudioProcessor::createParameterLayout()
{
    // Parameters are added in push order, which is the order the layout lists them in.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (makeBool (ParamIDs::syncEnabled, "Tempo Sync", true));
    // Defaults to 350 ms with 0.1 ms steps; the skew of 0.3 puts fine control at short times.
    params.push_back (makeFloat (ParamIDs::delayTimeMs, "Delay Time", range (1.0f, 2000.0f, 0.1f, 0.3f), 350.0f, withLabel ("ms")));
    // Default index 4 selects "1/8".
    params.push_back (makeChoice (ParamIDs::noteDivision, "Note Division",
                                  { "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4", "1/2", "1/1" }, 4));
    params.push_back (makeBool (ParamIDs::multiTapSync, "Multi-Tap Sync Lock", true));
    // The index is cast straight to DelayTimeMode in readDelaySettings, so this order must match
    // that enum's order.
    params.push_back (makeChoice (ParamIDs::delayTimeMode, "Delay Mode", { "Repitch", "Fade", "Jump" }, 0));
    params.push_back (makeFloat (ParamIDs::delayGlideMs, "Delay Glide", range (1.0f, 2000.0f, 1.0f, 0.3f), 30.0f, withLabel ("ms")));
    // The range runs past 1.0, to 1.3.
    params.push_back (makeFloat (ParamIDs::feedback, "Feedback", range (0.0f, 1.3f, 0.001f), 0.5f, feedbackAttributes()));
    params.push_back (makeFloat (ParamIDs::toneHz, "Tone", range (200.0f, 8000.0f, 1.0f, 0.3f), 2000.0f, withLabel ("Hz")));
    params.push_back (makeFloat (ParamIDs::drive, "Drive", range (0.0f, 1.0f, 0.001f), 0.2f));
    params.push_back (makeBool (ParamIDs::pingPong, "Ping Pong", false));
    params.push_back (makeFloat (ParamIDs::reverbSize, "Reverb Size", range (0.0f, 1.0f, 0.001f), 0.5f));
    params.push_back (makeFloat (ParamIDs::reverbDamp, "Reverb Damping", range (0.0f, 1.0f, 0.001f), 0.5f));
    params.push_back (makeFloat (ParamIDs::reverbMix, "Reverb Mix", range (0.0f, 1.0f, 0.001f), 0.25f));
    params.push_back (makeFloat (ParamIDs::dryWet, "Dry/Wet", range (0.0f, 1.0f, 0.001f), 0.35f));
    params.push_back (makeFloat (ParamIDs::outputGainDb, "Output Gain", range (-24.0f, 12.0f, 0.01f), 0.0f, withLabel ("dB")));
    // Cast by index to FilterType in readDelaySettings, so the order must match that enum.
    params.push_back (makeChoice (ParamIDs::filterType, "Filter Type", { "Low Pass", "High Pass", "Band Pass", "Notch" }, 0));
    params.push_back (makeFloat (ParamIDs::wowFlutterAmount, "Wow/Flutter", range (0.0f, 1.0f, 0.001f), 0.2f));
    params.push_back (makeBool (ParamIDs::reverseEnabled, "Reverse", false));
    params.push_back (makeBool (ParamIDs::freeze, "Freeze", false));
    params.push_back (makeFloat (ParamIDs::duckAmount, "Duck", range (0.0f, 1.0f, 0.001f), 0.0f));
    params.push_back (makeBool (ParamIDs::toneOn, "Tone On", true));
    params.push_back (makeBool (ParamIDs::characterOn, "Character On", false));
    params.push_back (makeBool (ParamIDs::reverbOn, "Reverb On", true));
    params.push_back (makeBool (ParamIDs::reverbMode, "Reverb Mode", false));
    // Default index 1 is "2". The output stage receives the raw index (0..2) as springCountIndex,
    // not the spring count.
    params.push_back (makeChoice (ParamIDs::springCount, "Springs", { "1", "2", "3" }, 1));
    params.push_back (makeFloat (ParamIDs::springTension, "Spring Tension", range (0.0f, 1.0f, 0.001f), 0.5f));
    params.push_back (makeFloat (ParamIDs::springMix, "Spring Mix", range (0.0f, 1.0f, 0.001f), 0.35f));

    // The layout takes ownership of every parameter in the vector.
    return { params.begin(), params.end() };
}
