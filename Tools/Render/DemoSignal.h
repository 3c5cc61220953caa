// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace RenderTool
{
inline constexpr double demoSampleRate = 48000.0;

// Two bars of dry stereo material for --demo: kick, snare and hats, offbeat
// chord stabs and a short melodic figure at the end for the echoes to carry.
// Played at the given tempo (held to 70..160 bpm so it stays a few seconds
// long) and the same, sample for sample, on every run.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double bpm);
} // namespace RenderTool
