// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Reads the values of --set, --tap and --at against the processor's own
// parameter objects, so ranges, units and choice texts come from one place.
namespace RenderTool
{
using ParameterList = juce::Array<juce::AudioProcessorParameter*>;

// A plain decimal number, the whole text ("-0.5", "250", "1e3"); not "inf",
// "nan", hexadecimal or a number followed by anything else.
std::optional<double> parseDecimal (const juce::String& text);

// A decimal number, optionally followed by a unit such as "ms" (any case,
// spaces allowed between): "250", "250ms", "250 MS".
std::optional<double> parseDecimalWithUnit (const juce::String& text, const juce::String& unit);

// A switch value: on/off, true/false or 1/0, in any case.
std::optional<bool> parseSwitch (const juce::String& text);

// Short text for a number, to float precision: 2000, 0.35, -24, 1.3.
juce::String formatNumber (double value);

// The parameter with this identifier (exact), or nullptr.
juce::RangedAudioParameter* findParameter (const ParameterList& parameters, const juce::String& id);
juce::StringArray parameterIds (const ParameterList& parameters);

// How the command line treats a parameter's values.
enum class ParameterKind
{
    onOff,  // a switch: on/off, true/false, 1/0
    choice, // one of its choice texts, or an index
    number  // a number in its own units
};

ParameterKind kindOf (const juce::RangedAudioParameter& parameter);

// The texts of a choice parameter; empty for the others.
juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter);

// What a parameter accepts, for messages and --list-params:
// "1 to 2000 ms", "on/off", "1/16T, 1/16, ... or an index 0 to 8".
juce::String describeAcceptedValues (const juce::RangedAudioParameter& parameter);

// A parameter's default in its own terms: "350", "on", "1/8".
juce::String describeDefault (const juce::RangedAudioParameter& parameter);

// The value text for one parameter, in its own units, range-checked.
Outcome<float> parseParameterValue (const juce::RangedAudioParameter& parameter, const juce::String& valueText);

// "ID=VALUE" for a parameter.
Outcome<ParameterChange> parseParameterAssignment (const juce::String& assignment, const ParameterList& parameters);

// "N=on|off,TIME_MS,LEVEL,PAN" for a tap.
Outcome<TapChange> parseTapAssignment (const juce::String& assignment);

// What --at changes: "ID=VALUE" or "tapN=on|off,TIME_MS,LEVEL,PAN".
Outcome<Change> parseChange (const juce::String& assignment, const ParameterList& parameters);

// The accepted form of a tap, for messages and the help text.
juce::String tapSyntax();
juce::String tapLimitsText();
} // namespace RenderTool
