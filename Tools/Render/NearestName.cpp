// SPDX-License-Identifier: AGPL-3.0-or-later
#include "NearestName.h"

#include <limits>
#include <vector>

namespace RenderTool
{
namespace
{
// Shorter fragments ("e", "on") occur in too many names to point at one.
constexpr int minimumFragmentLength = 3;
} // namespace

int editDistance (const juce::String& a, const juce::String& b)
{
    const auto lowerA = a.toLowerCase();
    const auto lowerB = b.toLowerCase();
    const auto lengthA = lowerA.length();
    const auto lengthB = lowerB.length();

    // Optimal string alignment: insertions, deletions, substitutions and
    // swaps of two neighbours ("bmp" for "bpm") each cost one.
    std::vector<std::vector<int>> d ((size_t) lengthA + 1, std::vector<int> ((size_t) lengthB + 1));
    for (int i = 0; i <= lengthA; ++i)
        d[(size_t) i][0] = i;
    for (int j = 0; j <= lengthB; ++j)
        d[0][(size_t) j] = j;

    for (int i = 1; i <= lengthA; ++i)
        for (int j = 1; j <= lengthB; ++j)
        {
            const auto cost = lowerA[i - 1] == lowerB[j - 1] ? 0 : 1;
            auto best = juce::jmin (d[(size_t) i - 1][(size_t) j] + 1, d[(size_t) i][(size_t) j - 1] + 1, d[(size_t) i - 1][(size_t) j - 1] + cost);
            if (i > 1 && j > 1 && lowerA[i - 1] == lowerB[j - 2] && lowerA[i - 2] == lowerB[j - 1])
                best = juce::jmin (best, d[(size_t) i - 2][(size_t) j - 2] + 1);
            d[(size_t) i][(size_t) j] = best;
        }
    return d[(size_t) lengthA][(size_t) lengthB];
}

juce::String nearestName (const juce::String& typed, const juce::StringArray& candidates)
{
    if (typed.isEmpty())
        return {};

    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();

    for (const auto& candidate : candidates)
    {
        if (typed.length() >= minimumFragmentLength && candidate.containsIgnoreCase (typed))
            return candidate;

        const auto distance = editDistance (typed, candidate);
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }

    // Beyond about a third of the word it is a different word, not a typo.
    const auto tolerance = juce::jmax (2, juce::jmax (typed.length(), best.length()) / 3);
    return bestDistance <= tolerance ? best : juce::String();
}
} // namespace RenderTool
