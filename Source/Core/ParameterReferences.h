// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/ParamIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Direct references to the parameters' raw values, looked up once so that the
// audio thread never searches for a parameter by its identifier.
struct ParameterReferences
{
    // Each identifier is looked up once, here. The members are references into the tree's storage,
    // so the tree must outlive this object.
    explicit ParameterReferences (juce::AudioProcessorValueTreeState& tree)
        : syncEnabled (rawValue (tree, ParamIDs::syncEnabled)),
          delayTimeMs (rawValue (tree, ParamIDs::delayTimeMs)),
          noteDivision (rawValue (tree, ParamIDs::noteDivision)),
          delayTimeMode (rawValue (tree, ParamIDs::delayTimeMode)),
          delayGlideMs (rawValue (tree, ParamIDs::delayGlideMs)),
          feedback (rawValue (tree, ParamIDs::feedback)),
          toneHz (rawValue (tree, ParamIDs::toneHz)),
          drive (rawValue (tree, ParamIDs::drive)),
          pingPong (rawValue (tree, ParamIDs::pingPong)),
          reverbSize (rawValue (tree, ParamIDs::reverbSize)),
          reverbDamp (rawValue (tree, ParamIDs::reverbDamp)),
          reverbMix (rawValue (tree, ParamIDs::reverbMix)),
          dryWet (rawValue (tree, ParamIDs::dryWet)),
          outputGainDb (rawValue (tree, ParamIDs::outputGainDb)),
          filterType (rawValue (tree, ParamIDs::filterType)),
          wowFlutterAmount (rawValue (tree, ParamIDs::wowFlutterAmount)),
          reverseEnabled (rawValue (tree, ParamIDs::reverseEnabled)),
          freeze (rawValue (tree, ParamIDs::freeze)),
          duckAmount (rawValue (tree, ParamIDs::duckAmount)),
          toneOn (rawValue (tree, ParamIDs::toneOn)),
          characterOn (rawValue (tree, ParamIDs::characterOn)),
          reverbOn (rawValue (tree, ParamIDs::reverbOn)),
          reverbMode (rawValue (tree, ParamIDs::reverbMode)),
          springCount (rawValue (tree, ParamIDs::springCount)),
          springTension (rawValue (tree, ParamIDs::springTension)),
          springMix (rawValue (tree, ParamIDs::springMix))
    {
    }

    // Raw values are the parameters' real values, not normalised: ms, Hz and dB as shown, a
    // choice's index as a float, and 0 or 1 for a switch.
    const std::atomic<float>& syncEnabled;
    const std::atomic<float>& delayTimeMs;
    // Holds the choice index, for example 4.0 for "1/8"; DelayTime::delayMs receives it as a
    // float.
    const std::atomic<float>& noteDivision;
    const std::atomic<float>& delayTimeMode;
    const std::atomic<float>& delayGlideMs;
    const std::atomic<float>& feedback;
    const std::atomic<float>& toneHz;
    const std::atomic<float>& drive;
    const std::atomic<float>& pingPong;
    const std::atomic<float>& reverbSize;
    const std::atomic<float>& reverbDamp;
    const std::atomic<float>& reverbMix;
    const std::atomic<float>& dryWet;
    const std::atomic<float>& outputGainDb;
    const std::atomic<float>& filterType;
    const std::atomic<float>& wowFlutterAmount;
    const std::atomic<float>& reverseEnabled;
    const std::atomic<float>& freeze;
    const std::atomic<float>& duckAmount;
    const std::atomic<float>& toneOn;
    const std::atomic<float>& characterOn;
    const std::atomic<float>& reverbOn;
    const std::atomic<float>& reverbMode;
    const std::atomic<float>& springCount;
    const std::atomic<float>& springTension;
    const std::atomic<float>& springMix;

    // A switch counts as on above 0.5, so 1.0 reads true and 0.0 false. The load is relaxed
    // because each value is read on its own, with no ordering needed against other memory.
    static bool isOn (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed) > 0.5f; }
    // A relaxed load of the raw value, used for every continuous and choice parameter the
    // processor reads.
    static float get (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed); }

private:
    // Every identifier must name a parameter in the layout; the assertion checks that only in
    // debug builds.
    static const std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        // Runs on the constructing thread only, never per block.
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }
};
