// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/PluginProcessor.h"
#include "Presets/PresetManager.h"

#include <gtest/gtest.h>

// A fresh folder under the system's temporary directory, removed with
// everything in it afterwards; the user's own preset folder is never used.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-presets-test-" + juce::Uuid().toString()))
    {
        EXPECT_TRUE (root.createDirectory().wasOk()) << root.getFullPathName();
    }

    ~TemporaryFolder() { root.deleteRecursively(); }

    juce::File getChildFile (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    const juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

inline void writeTextFile (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
}

// Names of the files directly inside a folder, sorted.
inline std::vector<juce::String> fileNamesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.push_back (file.getFileName());
    std::sort (names.begin(), names.end());
    return names;
}

inline void setRawParameter (KorvaneAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* p = processor.parameters.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
}

inline float rawParameter (const KorvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline float valueIn (const PresetValueList& values, const juce::String& id)
{
    for (const auto& [candidate, value] : values)
        if (candidate == id)
            return value;
    ADD_FAILURE() << "no value for " << id;
    return 0.0f;
}

// The identifiers of a complete preset in their fixed order, typed out here
// rather than taken from the code under test.
inline std::vector<juce::String> completePresetIdentifiers()
{
    std::vector<juce::String> ids {
        "syncEnabled", "delayTimeMs", "noteDivision", "delayTimeMode", "delayGlideMs", "feedback", "toneHz",
        "drive", "pingPong", "reverbSize", "reverbDamp", "reverbMix", "dryWet", "outputGainDb",
        "filterType", "wowFlutterAmount", "reverseEnabled", "freeze", "duckAmount", "toneOn", "characterOn",
        "reverbOn", "reverbMode", "springCount", "springTension", "springMix", "multiTapSync",
    };
    for (int tap = 1; tap <= 8; ++tap)
        for (const auto* field : { "Enabled", "TimeMs", "Level", "Pan" })
            ids.push_back ("tap" + juce::String (tap) + field);
    return ids;
}

// A processor and a preset manager whose user presets live in a temporary folder.
struct PresetFixture : public testing::Test
{
    juce::File presetFolder() const { return folder.getChildFile ("Presets"); }

    std::unique_ptr<PresetManager> makeManager() { return std::make_unique<PresetManager> (processor, presetFolder()); }

    TemporaryFolder folder;
    KorvaneAudioProcessor processor;
};
