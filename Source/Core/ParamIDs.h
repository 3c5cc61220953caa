// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// Parameter identifiers, each equal to its own name. The declaration order is
// also the order of the parameter values in every factory preset.
namespace ParamIDs
{
// Each string is the parameter's identifier in the layout and also the key ParameterReferences
// uses to look up its raw value, so the two must stay in step.
inline const juce::String syncEnabled { "syncEnabled" };
inline const juce::String delayTimeMs { "delayTimeMs" };
inline const juce::String noteDivision { "noteDivision" };
inline const juce::String delayTimeMode { "delayTimeMode" };
inline const juce::String delayGlideMs { "delayGlideMs" };
inline const juce::String feedback { "feedback" };
inline const juce::String toneHz { "toneHz" };
inline const juce::String drive { "drive" };
inline const juce::String pingPong { "pingPong" };
inline const juce::String reverbSize { "reverbSize" };
inline const juce::String reverbDamp { "reverbDamp" };
inline const juce::String reverbMix { "reverbMix" };
inline const juce::String dryWet { "dryWet" };
inline const juce::String outputGainDb { "outputGainDb" };
inline const juce::String filterType { "filterType" };
inline const juce::String wowFlutterAmount { "wowFlutterAmount" };
// Read as a switch, which is on when its raw value exceeds 0.5.
inline const juce::String reverseEnabled { "reverseEnabled" };
inline const juce::String freeze { "freeze" };
// Reaches the output stage only while characterOn is on; otherwise the processor passes 0 as the
// duck amount.
inline const juce::String duckAmount { "duckAmount" };
inline const juce::String toneOn { "toneOn" };
inline const juce::String characterOn { "characterOn" };
inline const juce::String reverbOn { "reverbOn" };
// A switch rather than a choice; the processor passes it to the output stage as springMode.
inline const juce::String reverbMode { "reverbMode" };
inline const juce::String springCount { "springCount" };
inline const juce::String springTension { "springTension" };
inline const juce::String springMix { "springMix" };
// The tap timeline's Sync Lock switch, which the layout names "Multi-Tap Sync Lock".
inline const juce::String multiTapSync { "multiTapSync" };
} // namespace ParamIDs
