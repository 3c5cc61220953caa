#pragma once

#include <juce_core/juce_core.h>

// Tap fields are addressed by identifiers such as "tap3TimeMs": "tap", the tap
// number 1..8, then one of the field names below, in this order.
namespace TapIds
{
inline const juce::StringArray fieldNames { "Enabled", "TimeMs", "Level", "Pan" };

inline juce::String tapId (int tapNumber, const juce::String& fieldName)
{
    return "tap" + juce::String (tapNumber) + fieldName;
}
} // namespace TapIds
