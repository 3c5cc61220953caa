// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace RenderTool
{
// Edit distance between two texts, ignoring case; swapping two neighbouring
// letters counts as one edit.
int editDistance (const juce::String& a, const juce::String& b);

// The candidate closest to what was typed, for a "did you mean" hint, or an
// empty string when nothing is close enough to be a plausible typo. A
// candidate that contains the typed text wins over one that merely resembles
// it; ties go to the earlier candidate.
juce::String nearestName (const juce::String& typed, const juce::StringArray& candidates);
} // namespace RenderTool
