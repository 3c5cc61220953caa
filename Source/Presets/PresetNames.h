// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// What makes a preset name one the user can be shown, and the order names are
// listed in.
namespace PresetNames
{
// Why the name, already trimmed, cannot be given to a preset; empty when it can.
// A name is one line of text: a line break or another control character
// would split it wherever it is listed.
inline juce::String problemWith (const juce::String& trimmedName)
{
    if (trimmedName.isEmpty())
        return "A template needs a name.";

    for (const auto c : trimmedName)
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return "A template name is one line of text, without line breaks, tabs or other control characters.";

    return {};
}

// Ignoring case, with the numbers in names in numeric order ("User 2" before
// "User 10"); names equal that way fall back to their exact text.
inline bool listsBefore (const juce::String& a, const juce::String& b)
{
    if (const auto order = a.compareNatural (b, false); order != 0)
        return order < 0;

    return a.compare (b) < 0;
}
} // namespace PresetNames
