// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>

// The entries that state blobs and preset files share: one element
// <PARAM id="..." value="..."/> per value. Tag names are matched ignoring
// case, attribute names exactly.
namespace ValueEntries
{
inline const juce::String entryTag { "PARAM" };
inline const juce::String idAttribute { "id" };
inline const juce::String valueAttribute { "value" };

// Without the framework's assertion that objects to a case-insensitive match.
inline bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

inline bool isEntry (const juce::XmlElement& element) { return hasTagIgnoringCase (element, entryTag); }

// A missing "id" reads as the empty string.
inline juce::String idOf (const juce::XmlElement& entry) { return entry.getStringAttribute (idAttribute); }

// Whether a value read from a file may reach a parameter or a tap: "nan" and
// "inf" (any case, any sign) pass a range clamp and poison the filters for good.
inline bool isFiniteFloat (double value)
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
}

// The entry's value: a missing attribute reads as 0, text is read up to the
// first character that cannot belong to a number. Nothing when the result is
// not a finite float.
inline std::optional<float> valueOf (const juce::XmlElement& entry)
{
    const auto value = entry.getDoubleAttribute (valueAttribute);

    if (! isFiniteFloat (value))
        return std::nullopt;

    return (float) value;
}

inline void appendEntry (juce::XmlElement& parent, const juce::String& id, float value)
{
    auto* entry = parent.createNewChildElement (entryTag);
    entry->setAttribute (idAttribute, id);
    entry->setAttribute (valueAttribute, (double) value);
}
} // namespace ValueEntries
