// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BenchCommon.h"
#include "Core/TapIds.h"
#include "Engine/TapValues.h"
#include "Core/ValueEntries.h"
#include "HostedPlugin.h"

// The same states as the in-process benchmark, run through the built VST3
// bundle as a host runs it, so that the wrapper's share shows beside them.
namespace
{
using namespace Bench;

// Every call to load, pluginBlobIn and hostStateWith goes through this one entry, so the blob read
// out of the host state and the one written back are wrapped by the same format.
const Hosting::ShippedFormat& vst3Format() { return Hosting::shippedFormats()[0]; }

// Searches only the direct children of parent and returns the first entry whose id matches, or
// null. Tap entries sit one level down, so callers pass the TapStates element for them.
juce::XmlElement* entryIn (juce::XmlElement& parent, const juce::String& id)
{
    for (auto* child : parent.getChildIterator())
        if (ValueEntries::isEntry (*child) && ValueEntries::idOf (*child) == id)
            return child;
    return nullptr;
}

struct HostedBenchProcessor
{
    // Members initialise in declaration order, so the plug-in is loaded before anything else; a
    // failed load leaves it null.
    std::unique_ptr<juce::AudioPluginInstance> plugin = vst3Format().load (sampleRate, blockSize);
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;
    MaterialReader reader;

    HostedBenchProcessor()
    {
        // A null plugin is left unprepared here; runHosted sees it and skips the benchmark with an
        // error.
        if (plugin == nullptr)
            return;
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    // The plug-in's own state document, inside the host state it fills in.
    std::unique_ptr<juce::XmlElement> currentDocument (juce::MemoryBlock& hostState)
    {
        // hostState is filled here and kept by the caller, because apply needs it again to rebuild
        // the host state around the edited document.
        plugin->getStateInformation (hostState);
        return Hosting::documentOf (Hosting::pluginBlobIn (vst3Format(), hostState));
    }

    // Parameters and taps alike go in through the plug-in's own state, as a
    // host restores a session: taps are not host parameters.
    bool apply (const Bench::State& state)
    {
        juce::MemoryBlock hostState;
        const auto document = currentDocument (hostState);
        // A null document means the state blob could not be read as a document, and the benchmark
        // is skipped.
        if (document == nullptr)
            return false;

        for (const auto& [id, rawValue] : state.parameters)
        {
            // An identifier the document lacks fails the whole apply, so a misspelt parameter
            // skips the run instead of measuring a default.
            auto* entry = entryIn (*document, id);
            if (entry == nullptr)
                return false;
            entry->setAttribute (ValueEntries::valueAttribute, rawValue);
        }

        if (state.allTapsEnabled.has_value())
        {
            auto* taps = document->getChildByName ("TapStates");
            if (taps == nullptr)
                return false;
            // Taps are numbered from 1 to numTaps inclusive, and each is looked up under TapStates
            // by the id that TapIds builds with "Enabled".
            for (int tap = 1; tap <= numTaps; ++tap)
            {
                auto* entry = entryIn (*taps, TapIds::tapId (tap, "Enabled"));
                if (entry == nullptr)
                    return false;
                entry->setAttribute (ValueEntries::valueAttribute, *state.allTapsEnabled ? 1.0 : 0.0);
            }
        }

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*document, blob);
        // The host state is rebuilt with the edited blob in place of the one read out, so the
        // plug-in receives it as a host would deliver a restored session.
        const auto changed = Hosting::hostStateWith (vst3Format(), hostState, blob);
        plugin->setStateInformation (changed.getData(), (int) changed.getSize());
        // apply succeeds only when reading the state back gives every value set.
        return holds (state);
    }

    // Whether the plug-in reports back the values the state set.
    bool holds (const Bench::State& state)
    {
        juce::MemoryBlock hostState;
        const auto document = currentDocument (hostState);
        if (document == nullptr)
            return false;

        const auto holdsValue = [] (juce::XmlElement* parent, const juce::String& id, float rawValue)
        {
            auto* entry = parent != nullptr ? entryIn (*parent, id) : nullptr;
            // The stored value is read as a double and cast to float before an exact comparison. A
            // plug-in that clamps or snaps a value therefore fails the check.
            return entry != nullptr && (float) entry->getDoubleAttribute (ValueEntries::valueAttribute) == rawValue;
        };

        for (const auto& [id, rawValue] : state.parameters)
            if (! holdsValue (document.get(), id, rawValue))
                return false;

        if (state.allTapsEnabled.has_value())
            for (int tap = 1; tap <= numTaps; ++tap)
                if (! holdsValue (document->getChildByName ("TapStates"), TapIds::tapId (tap, "Enabled"), *state.allTapsEnabled ? 1.0f : 0.0f))
                    return false;

        return true;
    }

    void processOneBlock()
    {
        reader.fill (block);
        plugin->processBlock (block, midi);
        // Keeps the output in use, so the compiler cannot drop the processing as dead work.
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
};

void runHosted (benchmark::State& state, const Bench::State& benchState, bool fillLinesFirst)
{
    HostedBenchProcessor bench;
    if (bench.plugin == nullptr)
    {
        const auto message = "cannot load " + Hosting::vst3Bundle().toStdString();
        state.SkipWithError (message.c_str());
        return;
    }
    // This ordering serves the freeze state: one block of material enters the lines before freeze
    // is set, so the frozen lines have something to replay.
    if (fillLinesFirst)
        bench.processOneBlock(); // some content in the lines
    if (! bench.apply (benchState))
    {
        state.SkipWithError ("the plug-in did not take the state set through its state blob");
        return;
    }
    runBlocks (state, bench);
}

void BM_HostedComparableState (benchmark::State& state) { runHosted (state, comparableState, false); }
BENCHMARK (BM_HostedComparableState);

void BM_HostedDefaultState (benchmark::State& state) { runHosted (state, defaultState, false); }
BENCHMARK (BM_HostedDefaultState);

void BM_HostedHeaviestState (benchmark::State& state) { runHosted (state, heaviestState, false); }
BENCHMARK (BM_HostedHeaviestState);

// Only the freeze run fills the lines first; the other states are set on a freshly prepared
// instance.
void BM_HostedFreezeState (benchmark::State& state) { runHosted (state, freezeState, true); }
BENCHMARK (BM_HostedFreezeState);
} // namespace
