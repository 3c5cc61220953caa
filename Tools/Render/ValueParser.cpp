// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ValueParser.h"

#include "NearestName.h"

#include "Core/TypedNumber.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace RenderTool
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

bool isAllDigits (const juce::String& text)
{
    // Without the isNotEmpty test an empty text would count as all digits, so "tap" alone or
    // "=..." would pass as a number.
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

// Compares choice texts loosely, so that "lowpass", "low-pass" and "Low Pass"
// all name the same filter type.
juce::String looseChoiceKey (const juce::String& text)
{
    // Spaces, hyphens and underscores are dropped and the case folded: "Low Pass" and "low-pass"
    // both become "lowpass".
    return text.removeCharacters (" -_").toLowerCase();
}

bool choicesAreNumbers (const juce::StringArray& choices)
{
    // A single numeric choice is enough. Then a typed "2" could be either a choice text or an
    // index, so parseParameterValue stops accepting indexes and describeAcceptedValues stops
    // offering them.
    for (const auto& choice : choices)
        if (parseDecimal (choice))
            return true;
    return false;
}

juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

// Splits at the first '='; nullopt when there is none.
std::optional<std::pair<juce::String, juce::String>> splitAssignment (const juce::String& assignment)
{
    const auto equals = assignment.indexOfChar ('=');
    if (equals < 0)
        return std::nullopt;
    // Only the first '=' splits and both sides are trimmed, so "a = b=c" gives "a" and "b=c".
    return std::make_pair (assignment.substring (0, equals).trim(), assignment.substring (equals + 1).trim());
}

// "tap3" -> 3 (any case of "tap"); nullopt for anything else.
std::optional<juce::String> tapNumberText (const juce::String& name)
{
    // "tap" with nothing after it, or "tap3x", fails isAllDigits and yields nullopt. "TAP03"
    // yields "03".
    if (name.startsWithIgnoreCase ("tap") && isAllDigits (name.substring (3)))
        return name.substring (3);
    return std::nullopt;
}

juce::StringArray splitFields (const juce::String& text)
{
    juce::StringArray fields;
    int start = 0;
    for (;;)
    {
        // Every comma starts a new field, so "a,,b" gives three fields with an empty middle one. A
        // trailing comma gives an empty last field, and empty text gives one empty field; the
        // four-field count then rejects these shapes.
        const auto comma = text.indexOfChar (start, ',');
        if (comma < 0)
        {
            fields.add (text.substring (start).trim());
            return fields;
        }
        fields.add (text.substring (start, comma).trim());
        start = comma + 1;
    }
}

// One numeric tap field, checked against its limits.
Outcome<float> parseTapField (const juce::String& fieldName, const juce::String& text, float minimum, float maximum,
                              const juce::String& unit)
{
    const auto unitSuffix = unit.isEmpty() ? juce::String() : " " + unit;
    // The range sentence is built first so both failures below can end with it, for example "a tap
    // level is 0 to 1".
    const auto valid = "a tap " + fieldName + " is " + formatNumber (minimum) + " to " + formatNumber (maximum) + unitSuffix;
    const auto value = parseDecimalWithUnit (text, unit);

    if (! value)
        return Outcome<float>::failure (fieldName + " " + quoted (text) + " is not a number; " + valid);
    // The limits are inclusive, so the minimum and maximum themselves are accepted.
    if (*value < minimum || *value > maximum)
        return Outcome<float>::failure (fieldName + " " + text + " is out of range; " + valid);
    return (float) *value;
}
} // namespace

//==============================================================================
std::optional<double> parseDecimal (const juce::String& text) { return TypedNumber::parseDecimal (text); }

std::optional<double> parseDecimalWithUnit (const juce::String& input, const juce::String& unit)
{
    auto text = input.trim();
    // The unit is stripped only from the end, in any case, along with spaces before it: "250 MS"
    // becomes "250". An empty unit strips nothing.
    if (unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
        text = text.dropLastCharacters (unit.length()).trimEnd();
    return parseDecimal (text);
}

std::optional<bool> parseSwitch (const juce::String& input)
{
    const auto text = input.trim().toLowerCase();
    if (text == "on" || text == "true" || text == "1")
        return true;
    if (text == "off" || text == "false" || text == "0")
        return false;
    return std::nullopt;
}

juce::String formatNumber (double value)
{
    // Seven significant digits: what a float holds, so 1999.9f reads 1999.9.
    char text[32];
    // For example, 0.35f widened to double is 0.3499999940395355, which prints as 0.35, and 2000
    // prints without a decimal point.
    std::snprintf (text, sizeof (text), "%.7g", value + 0.0); // + 0.0 turns -0 into 0
    return text;
}

juce::RangedAudioParameter* findParameter (const ParameterList& parameters, const juce::String& id)
{
    // Only ranged parameters can match, and the first with an equal identifier wins. The
    // comparison is case-sensitive.
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

juce::StringArray parameterIds (const ParameterList& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());
    return ids;
}

ParameterKind kindOf (const juce::RangedAudioParameter& parameter)
{
    // Switches and choices are recognised by their JUCE classes. Any other ranged parameter is
    // treated as a plain number.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return ParameterKind::onOff;
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return ParameterKind::choice;
    return ParameterKind::number;
}

juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices;
    return {};
}

juce::String describeAcceptedValues (const juce::RangedAudioParameter& parameter)
{
    const auto kind = kindOf (parameter);

    if (kind == ParameterKind::onOff)
        return "on/off, true/false or 1/0";

    if (kind == ParameterKind::choice)
    {
        const auto choices = choicesOf (parameter);
        auto text = "one of " + choices.joinIntoString (", ");
        // The index hint appears only when no choice text parses as a number, matching what
        // parseParameterValue accepts.
        if (! choicesAreNumbers (choices))
            text << " or an index 0 to " << (choices.size() - 1);
        return text;
    }

    const auto& range = parameter.getNormalisableRange();
    auto text = formatNumber (range.start) + " to " + formatNumber (range.end);
    if (parameter.getLabel().isNotEmpty())
        text << " " << parameter.getLabel();
    return text;
}

juce::String describeDefault (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is normalised 0..1, so it is mapped back to the parameter's own units before
    // being shown.
    const auto raw = parameter.convertFrom0to1 (parameter.getDefaultValue());

    switch (kindOf (parameter))
    {
        // A switch reads "on" above 0.5. For a choice, the raw value is an index rounded to pick
        // the choice's text.
        case ParameterKind::onOff: return raw > 0.5f ? "on" : "off";
        case ParameterKind::choice: return choicesOf (parameter)[juce::roundToInt (raw)];
        case ParameterKind::number: break;
    }

    return formatNumber (raw);
}

Outcome<float> parseParameterValue (const juce::RangedAudioParameter& parameter, const juce::String& valueText)
{
    const auto id = parameter.getParameterID();
    const auto valid = id + " takes " + describeAcceptedValues (parameter);

    const auto kind = kindOf (parameter);

    if (kind == ParameterKind::onOff)
    {
        if (const auto on = parseSwitch (valueText))
            return *on ? 1.0f : 0.0f;
        return Outcome<float>::failure (quoted (valueText) + " is not a switch value; " + valid);
    }

    if (kind == ParameterKind::choice)
    {
        const auto choices = choicesOf (parameter);
        // Text matches are tried before any index, so a choice whose text is digits is still found
        // by its text.
        for (int i = 0; i < choices.size(); ++i)
            if (looseChoiceKey (choices[i]) == looseChoiceKey (valueText))
                return (float) i;

        if (! choicesAreNumbers (choices) && isAllDigits (valueText.trim()))
        {
            const auto index = valueText.trim().getIntValue();
            // The three-digit cap keeps getIntValue away from huge numbers. Digits-only text can't
            // be negative, so for example "12" fails against nine choices and "8" succeeds.
            if (valueText.trim().length() <= 3 && index < choices.size())
                return (float) index;
        }
        return Outcome<float>::failure (quoted (valueText) + " is not a choice of " + id + "; use " + describeAcceptedValues (parameter));
    }

    const auto& range = parameter.getNormalisableRange();
    const auto value = parseDecimalWithUnit (valueText, parameter.getLabel());
    if (! value)
        return Outcome<float>::failure (quoted (valueText) + " is not a number; " + valid);

    // Compared as the parameter stores it, so that "1.3" is feedback's own
    // 1.3f; numbers beyond any float are out of range before they are cast.
    const auto fitsFloat = std::abs (*value) <= (double) std::numeric_limits<float>::max();
    // The cast happens only after fitsFloat, so 1e300 is rejected as out of range instead of
    // becoming infinity.
    const auto rawValue = fitsFloat ? (float) *value : 0.0f;
    if (! fitsFloat || rawValue < range.start || rawValue > range.end)
        return Outcome<float>::failure (valueText.trim() + " is out of range; " + valid);
    return rawValue;
}

Outcome<ParameterChange> parseParameterAssignment (const juce::String& assignment, const ParameterList& parameters)
{
    using Result = Outcome<ParameterChange>;

    const auto parts = splitAssignment (assignment);
    // Both "delayTimeMs" with no '=' and "=250" with no identifier get the usage hint.
    if (! parts || parts->first.isEmpty())
        return Result::failure ("expected ID=VALUE, for example delayTimeMs=250");

    const auto& [id, valueText] = *parts;
    auto* parameter = findParameter (parameters, id);

    if (parameter == nullptr)
    {
        // This catches "tap3=..." given to --set, and any unknown identifier whose fourth
        // character is a digit after "tap".
        if (id.startsWithIgnoreCase ("tap") && isDigit (id[3]))
            return Result::failure (quoted (id) + " is a tap, not a parameter; set taps with --tap " + tapSyntax());

        // The suggestion is added only when nearestName returns something. The hint about
        // --list-params is always appended.
        const auto suggestion = nearestName (id, parameterIds (parameters));
        auto message = "unknown parameter " + quoted (id);
        if (suggestion.isNotEmpty())
            message << "; did you mean " << quoted (suggestion) << "?";
        message << " (--list-params lists them all)";
        return Result::failure (message);
    }

    // "delayTimeMs=" reaches this point with empty value text and gets the accepted values instead
    // of a parse error.
    if (valueText.isEmpty())
        return Result::failure ("no value for " + id + "; " + id + " takes " + describeAcceptedValues (*parameter));

    const auto value = parseParameterValue (*parameter, valueText);
    if (! value.ok())
        return Result::failure (value.error());
    return ParameterChange { id, value.get() };
}

Outcome<TapChange> parseTapAssignment (const juce::String& assignment)
{
    using Result = Outcome<TapChange>;

    const auto parts = splitAssignment (assignment);
    if (! parts)
        return Result::failure ("expected " + tapSyntax() + ", for example 3=on,550,0.5,-0.2");

    const auto& [numberText, fieldsText] = *parts;
    const auto validNumbers = "taps are 1 to " + juce::String (numTaps);
    if (! isAllDigits (numberText))
        return Result::failure ("tap number " + quoted (numberText) + " is not a number; " + validNumbers);

    TapChange tap;
    // Numbers longer than three digits become 0 and fail the range check instead of overflowing.
    // "007" is accepted as tap 7.
    tap.tapNumber = numberText.length() <= 3 ? numberText.getIntValue() : 0;
    if (tap.tapNumber < 1 || tap.tapNumber > numTaps)
        return Result::failure ("tap number " + numberText + " is out of range; " + validNumbers);

    const auto fields = splitFields (fieldsText);
    if (fields.size() != 4)
        return Result::failure ("expected the 4 fields on|off,TIME_MS,LEVEL,PAN but got " + juce::String (fields.size()));

    const auto enabled = parseSwitch (fields[0]);
    if (! enabled)
        return Result::failure ("first field " + quoted (fields[0]) + " is not on or off; use on/off, true/false or 1/0");
    tap.values.enabled = *enabled;

    // Fields are checked in order, and only the first failing one is reported.
    const auto time = parseTapField ("time", fields[1], Limits::minTapTimeMs, Limits::maxTapTimeMs, "ms");
    if (! time.ok())
        return Result::failure (time.error());
    const auto level = parseTapField ("level", fields[2], Limits::minTapLevel, Limits::maxTapLevel, {});
    if (! level.ok())
        return Result::failure (level.error());
    const auto pan = parseTapField ("pan", fields[3], Limits::minTapPan, Limits::maxTapPan, {});
    if (! pan.ok())
        return Result::failure (pan.error());

    tap.values.timeMs = time.get();
    tap.values.level = level.get();
    tap.values.pan = pan.get();
    return tap;
}

Outcome<Change> parseChange (const juce::String& assignment, const ParameterList& parameters)
{
    // Only "tap" followed by digits is treated as a tap. It is rewritten into parseTapAssignment's
    // "N=..." form, and everything else, including text without '=', goes to the parameter parser
    // and its messages.
    if (const auto parts = splitAssignment (assignment))
    {
        if (const auto number = tapNumberText (parts->first))
        {
            const auto tap = parseTapAssignment (*number + "=" + parts->second);
            if (! tap.ok())
                return Outcome<Change>::failure (tap.error());
            return Change { tap.get() };
        }
    }

    const auto parameter = parseParameterAssignment (assignment, parameters);
    if (! parameter.ok())
        return Outcome<Change>::failure (parameter.error());
    return Change { parameter.get() };
}

juce::String tapSyntax() { return "N=on|off,TIME_MS,LEVEL,PAN"; }

juce::String tapLimitsText()
{
    return "tap 1 to " + juce::String (numTaps) + ", time " + formatNumber (Limits::minTapTimeMs) + " to "
           + formatNumber (Limits::maxTapTimeMs) + " ms, level " + formatNumber (Limits::minTapLevel) + " to "
           + formatNumber (Limits::maxTapLevel) + ", pan " + formatNumber (Limits::minTapPan) + " (left) to "
           + formatNumber (Limits::maxTapPan) + " (right)";
}
} // namespace RenderTool
