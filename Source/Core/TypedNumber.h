// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Numbers as people type them: into a knob's text box, or on korvane-render's
// command line. Anything that is not clearly a finite number is no number,
// so that a slip of the keyboard never sets a value.
namespace TypedNumber
{
// A plain decimal number, the whole text ("-0.5", "250", "1e3"); not "inf",
// "nan", hexadecimal, "1,5" or a number followed by anything else.
std::optional<double> parseDecimal (const juce::String& text);

// A decimal number, then optionally "k" for thousands, then optionally one of
// the units (any case, spaces allowed between): "2k", "2 kHz", "300 ms",
// "-6 dB", "50%".
std::optional<double> parseWithUnits (const juce::String& text, const juce::StringArray& units);

// The raw value a parameter takes from text typed into its box, clamped to
// its range; nothing when the text gives no number. shownText is what the box
// showed, whose unit ("%" after "50.0%") is accepted as well as the
// parameter's label ("ms", "Hz", "dB").
std::optional<float> typedRawValue (const juce::RangedAudioParameter& parameter, const juce::String& text, const juce::String& shownText);
} // namespace TypedNumber
