// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/TypedNumber.h"

#include <cmath>

namespace TypedNumber
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// What follows the number in a box's text: "%" in "50.0%", "" in "2000".
juce::String unitAfterNumber (const juce::String& shownText)
{
    // Drops every leading sign, digit, point and e/E, then the spaces: "50.0%" gives "%" and "-6.0
    // dB" gives "dB".
    return shownText.trim().trimCharactersAtStart ("+-0123456789.eE").trim();
}
} // namespace

// The shape is checked by hand first, because getDoubleValue alone reads only a leading number and
// would take "12abc" as 12.
std::optional<double> parseDecimal (const juce::String& input)
{
    const auto text = input.trim();
    const auto length = text.length();
    int i = 0;

    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;

    int mantissaDigits = 0;
    while (i < length && isDigit (text[i]))
        ++i, ++mantissaDigits;
    if (i < length && text[i] == '.')
        for (++i; i < length && isDigit (text[i]); ++i)
            ++mantissaDigits;
    // Digits on either side of the point count, so ".5" and "5." pass while "." and "-" fail.
    if (mantissaDigits == 0)
        return std::nullopt;

    if (i < length && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < length && isDigit (text[i]))
            ++i, ++exponentDigits;
        // "1e" and "1e+" are no number.
        if (exponentDigits == 0)
            return std::nullopt;
    }

    if (i != length)
        return std::nullopt;

    const auto value = text.getDoubleValue();
    // "1e400" has a valid shape but reads as infinity.
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<double> parseWithUnits (const juce::String& input, const juce::StringArray& units)
{
    auto text = input.trim();

    // Only the first matching unit is dropped. An empty unit is skipped, since every text ends
    // with it.
    for (const auto& unit : units)
    {
        if (unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
        {
            text = text.dropLastCharacters (unit.length()).trimEnd();
            break;
        }
    }

    auto scale = 1.0;
    // This is checked after the unit, so "2 kHz" loses "Hz", then "k", leaving "2" at scale 1000,
    // which gives 2000.
    if (text.endsWithIgnoreCase ("k"))
    {
        text = text.dropLastCharacters (1).trimEnd();
        scale = 1000.0;
    }

    const auto value = parseDecimal (text);
    // The product is checked as well, because "1e308k" overflows.
    if (! value || ! std::isfinite (*value * scale))
        return std::nullopt;
    return *value * scale;
}

std::optional<float> typedRawValue (const juce::RangedAudioParameter& parameter, const juce::String& text, const juce::String& shownText)
{
    const auto number = parseWithUnits (text, { parameter.getLabel(), unitAfterNumber (shownText) });
    if (! number)
        return std::nullopt;

    // Through the parameter's own reading of a plain number (feedback reads
    // "50" as 50 %); its range clamps.
    const auto normalised = parameter.getValueForText (juce::String (*number));
    if (! std::isfinite (normalised))
        return std::nullopt;
    // The parameter's reading is clamped to 0..1 before it is mapped back, so a typed number past
    // either end of the range gives that end's raw value.
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}
} // namespace TypedNumber
