// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ParameterListing.h"

#include "ValueParser.h"

#include "Core/TapIds.h"

namespace RenderTool
{
namespace
{
// Switches and choices describe themselves as text. Only numbers fall through to the normalisable
// range's start and end.
juce::String rangeOf (const juce::RangedAudioParameter& parameter)
{
    switch (kindOf (parameter))
    {
        case ParameterKind::onOff: return "off/on";
        case ParameterKind::choice: return choicesOf (parameter).joinIntoString ("|");
        case ParameterKind::number: break;
    }

    const auto& range = parameter.getNormalisableRange();
    return formatNumber (range.start) + " to " + formatNumber (range.end);
}

// A number parameter with an empty label is shown as "amount".
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    switch (kindOf (parameter))
    {
        case ParameterKind::onOff: return "switch";
        case ParameterKind::choice: return "choice";
        case ParameterKind::number: break;
    }

    return parameter.getLabel().isNotEmpty() ? parameter.getLabel() : juce::String ("amount");
}

// Each column's width is its longest cell across all rows, the header included, and rows may have
// different numbers of cells. Example: cells "ID" and "mix" give a width of 3, so each is padded
// to 5. Trailing padding is trimmed from every line.
juce::String formatTable (const std::vector<juce::StringArray>& rows)
{
    std::vector<int> widths;
    for (const auto& row : rows)
        for (int column = 0; column < row.size(); ++column)
        {
            if ((size_t) column >= widths.size())
                widths.push_back (0);
            widths[(size_t) column] = juce::jmax (widths[(size_t) column], row[column].length());
        }

    juce::String text;
    for (const auto& row : rows)
    {
        juce::String line;
        for (int column = 0; column < row.size(); ++column)
            line << row[column].paddedRight (' ', widths[(size_t) column] + 2);
        text << line.trimEnd() << "\n";
    }
    return text;
}
} // namespace

juce::String listParameters (KorvaneAudioProcessor& processor)
{
    std::vector<juce::StringArray> rows { { "ID", "NAME", "RANGE", "DEFAULT", "UNIT" } };
    // Only RangedAudioParameter instances are listed; the rest are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            rows.push_back ({ ranged->getParameterID(), ranged->getName (64), rangeOf (*ranged), describeDefault (*ranged), unitOf (*ranged) });

    std::vector<juce::StringArray> taps { { "TAP", "ON", "TIME (ms)", "LEVEL", "PAN" } };
    // Reads the processor's current tap values; Enabled above 0.5 counts as on.
    for (int tap = 1; tap <= numTaps; ++tap)
    {
        const auto field = [&] (const char* name) { return processor.getTapRawValue (TapIds::tapId (tap, name)); };
        taps.push_back ({ juce::String (tap), field ("Enabled") > 0.5f ? "on" : "off", formatNumber (field ("TimeMs")),
                          formatNumber (field ("Level")), formatNumber (field ("Pan")) });
    }

    juce::String text;
    text << "Parameters (--set ID=VALUE, --at SECONDS ID=VALUE):\n"
         << formatTable (rows) << "\n"
         << "Taps (--tap " << tapSyntax() << "; " << tapLimitsText() << "), at their defaults:\n"
         << formatTable (taps);
    return text;
}
} // namespace RenderTool
