// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/TapValues.h"

#include <juce_core/juce_core.h>

#include <optional>

// Tap fields are addressed by identifiers such as "tap3TimeMs": "tap", the tap
// number 1..8, then one of the field names below, in this order.
namespace TapIds
{
inline const juce::StringArray fieldNames { "Enabled", "TimeMs", "Level", "Pan" };

inline juce::String tapId (int tapNumber, const juce::String& fieldName)
{
    return "tap" + juce::String (tapNumber) + fieldName;
}

inline juce::String tapId (int tapNumber, TapField field)
{
    return tapId (tapNumber, fieldNames[(int) field]);
}

// Which tap (index 0..numTaps - 1) and field an identifier names.
struct Address
{
    int tapIndex = 0;
    TapField field = TapField::enabled;
};

// One of the 32 identifiers, spelled exactly; nothing for any other text.
inline std::optional<Address> parse (const juce::String& id)
{
    if (! id.startsWith ("tap"))
        return std::nullopt;

    for (int tap = 1; tap <= numTaps; ++tap)
        for (const auto field : tapFields)
            if (id == tapId (tap, field))
                return Address { tap - 1, field };

    return std::nullopt;
}
} // namespace TapIds
