// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>


#include <utility>
#include <vector>

// (identifier, value) pairs: parameter identifiers with raw values in the
// parameter's own units, and tap identifiers with tap values (enabled as 1 or 0).
using PresetValueList = std::vector<std::pair<juce::String, float>>;

// One preset: a name and its values. Factory presets and presets saved by the
// plug-in hold all 27 parameters and then the 32 tap fields; a preset read from
// a user file holds whatever the file lists, in file order, except values
// that are not finite numbers.
struct PresetValues
{
    juce::String name;
    PresetValueList values;
    juce::StringArray skippedIds; // entries of a user file left out: their values are not finite numbers
    juce::File file;              // where a user preset is stored; none for a factory preset
};
