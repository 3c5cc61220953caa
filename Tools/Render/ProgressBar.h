// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace RenderTool
{
// Renders shorter than this finish before a bar would be worth reading.
inline constexpr double minSecondsForProgress = 5.0;

bool shouldShowProgress (bool stderrIsTerminal, double renderSeconds);

// One frame of the bar, drawn over the previous one: "\r[#####.....]  50%".
juce::String progressFrame (double fractionDone, int width);

// Draws the bar on a stream, only when the whole percentage changes.
class ProgressBar
{
public:
    explicit ProgressBar (std::FILE* stream);
    void update (double fractionDone);
    void finish();

private:
    std::FILE* out;
    int lastPercent = -1;
};
} // namespace RenderTool
