// SPDX-License-Identifier: AGPL-3.0-or-later
// Loads the built VST3 and LV2 bundles through the framework's own plug-in
// hosting, as a host application would, and runs audio through them.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using Hosting::load;
using Hosting::lv2Bundle;
using Hosting::parameterNamed;
using Hosting::vst3Bundle;

float peakBetween (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    return buffer.getMagnitude (channel, from, to - from);
}

void runSilentBlock (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    plugin.releaseResources();
}

// Default settings: synced 1/8 at the 120 bpm assumed without a host tempo,
// so the main echo of a click lands 250 ms (12000 samples) later.
void expectDefaultEcho (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    constexpr int blockSize = 512;
    juce::AudioBuffer<float> signal (2, blockSize * 94); // just over a second
    signal.clear();
    signal.setSample (0, 0, 1.0f);
    signal.setSample (1, 0, 1.0f);

    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
        plugin.processBlock (block, midi);
    }
    plugin.releaseResources();

    for (int c = 0; c < 2; ++c)
    {
        const auto aroundEcho = peakBetween (signal, c, 11995, 12005);
        const auto beforeEcho = peakBetween (signal, c, 11900, 11990);
        EXPECT_GT (aroundEcho, 0.2f) << "channel " << c;
        EXPECT_GT (aroundEcho, 2.0f * beforeEcho) << "channel " << c;
    }
}

void expectParametersAndState (juce::AudioPluginFormat& format, const juce::String& path)
{
    auto first = load (format, path);
    ASSERT_NE (first.instance, nullptr) << first.error;
    EXPECT_EQ (first.instance->getName(), "Korvane");

    for (const auto* name : { "Tempo Sync", "Delay Time", "Feedback", "Dry/Wet", "Spring Mix", "Multi-Tap Sync Lock" })
        EXPECT_NE (parameterNamed (*first.instance, name), nullptr) << name;

    auto* feedback = parameterNamed (*first.instance, "Feedback");
    ASSERT_NE (feedback, nullptr);
    feedback->setValueNotifyingHost (0.25f);
    runSilentBlock (*first.instance); // some formats hand parameter changes over on the audio thread

    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (format, path);
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    runSilentBlock (*second.instance); // some formats report restored values from the audio thread
    EXPECT_NEAR (parameterNamed (*second.instance, "Feedback")->getValue(), 0.25f, 1.0e-3f);

    expectDefaultEcho (*load (format, path).instance);
}
} // namespace

TEST (PluginLoads, Vst3BundleInTheFrameworksHost)
{
    juce::VST3PluginFormat format;
    expectParametersAndState (format, vst3Bundle());
}

TEST (PluginLoads, Lv2BundleInTheFrameworksHost)
{
    juce::LV2PluginFormat format;
    expectParametersAndState (format, lv2Bundle());
}

// What hosts store in their sessions to find the plug-in again: fixed values,
// whatever vendor address the build was given.
TEST (PluginLoads, IdentifiersThatHostsStoreAreFixed)
{
    juce::LV2PluginFormat lv2;
    juce::OwnedArray<juce::PluginDescription> lv2Types;
    lv2.findAllTypesForFile (lv2Types, lv2Bundle());
    ASSERT_EQ (lv2Types.size(), 1);
    EXPECT_EQ (lv2Types[0]->fileOrIdentifier, Hosting::lv2PluginUri);

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> vst3Types;
    vst3.findAllTypesForFile (vst3Types, vst3Bundle());
    ASSERT_EQ (vst3Types.size(), 1);
    EXPECT_EQ (vst3Types[0]->uniqueId, -1121721049);
    EXPECT_EQ (vst3Types[0]->deprecatedUid, 859228478);
}

// What hosts read from the LV2 bundle: the maintainer without an empty e-mail
// (the framework writes "foaf:mbox <>" when there is none, which lv2info shows
// as a file path), and the host program interface's single nameless program
// as one preset without a label.
TEST (PluginLoads, Lv2MetadataNamesNoEmptyContact)
{
    const juce::File bundle (lv2Bundle());
    const auto plugin = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (plugin.contains ("doap:maintainer"));

    EXPECT_FALSE (plugin.contains ("foaf:mbox"));
    EXPECT_TRUE (plugin.contains ("foaf:name \"Korvane\""));
    EXPECT_TRUE (plugin.contains ("foaf:homepage <https://korvane.audio>"));
    EXPECT_TRUE (manifest.contains ("a pset:Preset"));
    EXPECT_TRUE (manifest.contains ("rdfs:label \"\""));
}

// The tests host the bundles under test, whatever copies are installed where
// hosts look (installed-copies-check.sh installs renamed copies there and runs
// this): the VST3 host reports the file it loaded, the LV2 host the name the
// bundle's own description gives.
TEST (PluginLoads, TheBundlesUnderTestAreTheOnesHosted)
{
    juce::VST3PluginFormat vst3;
    const auto vst3Plugin = load (vst3, vst3Bundle());
    ASSERT_NE (vst3Plugin.instance, nullptr) << vst3Plugin.error;
    const juce::File vst3Loaded (vst3Plugin.instance->getPluginDescription().fileOrIdentifier);
    EXPECT_TRUE (vst3Loaded.isAChildOf (juce::File (vst3Bundle()))) << vst3Loaded.getFullPathName();
    EXPECT_EQ (vst3Plugin.instance->getName(), "Korvane");

    juce::LV2PluginFormat lv2;
    const auto lv2Plugin = load (lv2, lv2Bundle());
    ASSERT_NE (lv2Plugin.instance, nullptr) << lv2Plugin.error;
    EXPECT_EQ (lv2Plugin.instance->getPluginDescription().fileOrIdentifier, Hosting::lv2PluginUri);
    EXPECT_EQ (lv2Plugin.instance->getName(), "Korvane");
}
