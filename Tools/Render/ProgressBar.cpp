// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ProgressBar.h"

namespace RenderTool
{
namespace
{
// Width of the bar in characters, not counting the brackets, the label or the percentage.
constexpr int barWidth = 40;
}

bool shouldShowProgress (bool stderrIsTerminal, double renderSeconds)
{
    // Strictly greater: a render of exactly five seconds shows no bar.
    return stderrIsTerminal && renderSeconds > minSecondsForProgress;
}

juce::String progressFrame (double fractionDone, int width)
{
    const auto fraction = juce::jlimit (0.0, 1.0, fractionDone);
    // Both values truncate, so 0.999 gives 39 of 40 marks and 99%. Only 1.0 draws a full bar at
    // 100%.
    const auto filled = (int) (fraction * width);
    const auto percent = (int) (fraction * 100.0);
    return "\rrendering [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled) + "] "
           + juce::String (percent).paddedLeft (' ', 3) + "%";
}

ProgressBar::ProgressBar (std::FILE* stream) : out (stream) {}

void ProgressBar::update (double fractionDone)
{
    const auto percent = (int) (juce::jlimit (0.0, 1.0, fractionDone) * 100.0);
    // lastPercent starts at -1, so the first call always draws, even at 0%. After that, repeats of
    // the same whole percent write nothing.
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    std::fputs (progressFrame (fractionDone, barWidth).toRawUTF8(), out);
    std::fflush (out);
}

void ProgressBar::finish()
{
    // The newline is written only if a frame was drawn. This keeps the finished bar on its own
    // line and leaves the stream untouched when no bar was shown.
    if (lastPercent >= 0)
    {
        std::fputs ("\n", out);
        std::fflush (out);
    }
}
} // namespace RenderTool
