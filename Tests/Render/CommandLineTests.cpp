// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CommandLine.h"
#include "NearestName.h"
#include "ValueParser.h"

#include "Core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace RenderTool;

namespace
{
// Builds the text a table row expects for one change: a parameter as id=value, a tap as
// tapN=on|off,time,level,pan. Every number goes through formatNumber, which the expected rows show
// printing 120.0 as 120 and 1999.9 as 1999.9.
juce::String describeChange (const Change& change)
{
    if (const auto* parameter = std::get_if<ParameterChange> (&change))
        return parameter->parameterId + "=" + formatNumber (parameter->rawValue);

    // Anything that is not a ParameterChange is read as a TapChange; std::get throws
    // std::bad_variant_access if the change holds some other alternative.
    const auto& tapChange = std::get<TapChange> (change);
    const auto& tap = tapChange.values;
    // The enabled flag prints as on or off whatever was typed, which is why the row "--tap
    // 2=1,0,0,-1" reads back as "tap2=on,0,0,-1".
    return "tap" + juce::String (tapChange.tapNumber) + "=" + (tap.enabled ? "on" : "off") + "," + formatNumber (tap.timeMs) + ","
           + formatNumber (tap.level) + "," + formatNumber (tap.pan);
}

// The parsed record as one line, so that a table row can state all of it.
juce::String describe (const RenderOptions& options)
{
    // Help and listing print as a single word with every other field left out, so rows that also
    // carry files or options compare only the chosen action.
    if (options.action == RenderOptions::Action::showHelp)
        return "help";
    if (options.action == RenderOptions::Action::listParameters)
        return "list";

    juce::String text;
    // The fixed order is source, output, bpm, tail, bits and block, then the initial changes in
    // the order given, then each automation entry as "@seconds change". Table rows compare this
    // whole string, so any change to the order or spacing here must be matched in every good()
    // row.
    text << (options.useDemo ? juce::String ("demo") : options.inputPath) << " -> " << options.outputPath << " bpm="
         << formatNumber (options.bpm) << " tail=" << formatNumber (options.tailSeconds) << " bits=" << options.bitsPerSample
         << " block=" << options.blockSize;
    for (const auto& change : options.initialChanges)
        text << " " << describeChange (change);
    for (const auto& timed : options.automation)
        text << " @" << formatNumber (timed.seconds) << " " << describeChange (timed.change);
    return text;
}

// One row of parseCases: an argument list and either the whole expected record or an error
// fragment.
struct ParseCase
{
    std::vector<const char*> arguments;
    const char* expected; // the parsed record, or for errors a fragment of the message
    // Decides how expected is used: compared whole against describe() when false, searched for
    // inside the error message when true.
    bool isError;
};

// Builds a row for an argument list that must parse and describe exactly as expected.
ParseCase good (std::vector<const char*> arguments, const char* expected) { return { std::move (arguments), expected, false }; }
// Builds a row for an argument list that must fail with a message holding fragment.
ParseCase bad (std::vector<const char*> arguments, const char* fragment) { return { std::move (arguments), fragment, true }; }

// The rows pin rules that are easy to break: the last of a repeated option wins (bpm 1 then 999);
// "--" ends option parsing, so "-odd.wav" is a file; output extensions match in any case; bits
// default to 32 for .wav and 24 for .flac; choices match by name ignoring case and spaces
// ("highpass" is index 1, "1/16t" index 0) or by index; springCount=3 is index 2 of 1, 2, 3;
// automation keeps the order given rather than sorting by time.
const std::vector<ParseCase> parseCases {
    // Positionals and plain options, with the defaults.
    good ({ "in.wav", "out.wav" }, "in.wav -> out.wav bpm=120 tail=4 bits=32 block=512"),
    good ({ "--demo", "out.wav", "--bpm", "140", "--tail", "0.5", "--bits", "16", "--block", "256" },
          "demo -> out.wav bpm=140 tail=0.5 bits=16 block=256"),
    good ({ "--bits=24", "--bpm=90.5", "in.aif", "--tail=2s", "OUT.WAV" }, "in.aif -> OUT.WAV bpm=90.5 tail=2 bits=24 block=512"),
    good ({ "--bpm", "1", "--tail", "600", "--block", "1", "a.wav", "b.wav", "--bpm", "999", "--block", "16384", "--tail", "0" },
          "a.wav -> b.wav bpm=999 tail=0 bits=32 block=16384"),
    good ({ "--", "-odd.wav", "out.wav" }, "-odd.wav -> out.wav bpm=120 tail=4 bits=32 block=512"),
    good ({ "in.mp3", "out.flac" }, "in.mp3 -> out.flac bpm=120 tail=4 bits=24 block=512"),
    good ({ "in.ogg", "out.Flac", "--bits", "16" }, "in.ogg -> out.Flac bpm=120 tail=4 bits=16 block=512"),

    // Parameters in their own units, with or without the unit.
    good ({ "a.wav", "b.wav", "--set", "delayTimeMs=250", "--set", "delayTimeMs=1999.9ms", "--set", "toneHz=8000 Hz", "--set",
            "outputGainDb=-24dB", "--set", "feedback=1.3", "--set=dryWet=0" },
          "a.wav -> b.wav bpm=120 tail=4 bits=32 block=512 delayTimeMs=250 delayTimeMs=1999.9 toneHz=8000 outputGainDb=-24 "
          "feedback=1.3 dryWet=0"),
    good ({ "a.wav", "b.wav", "--set", "pingPong=on", "--set", "toneOn=FALSE", "--set", "freeze=1", "--set", "reverbOn=off",
            "--set", "syncEnabled=true", "--set", "reverbMode=0" },
          "a.wav -> b.wav bpm=120 tail=4 bits=32 block=512 pingPong=1 toneOn=0 freeze=1 reverbOn=0 syncEnabled=1 reverbMode=0"),
    good ({ "a.wav", "b.wav", "--set", "noteDivision=1/8D", "--set", "noteDivision=1/16t", "--set", "noteDivision=6", "--set",
            "delayTimeMode=Fade", "--set", "filterType=Band Pass", "--set", "filterType=highpass", "--set", "springCount=3" },
          "a.wav -> b.wav bpm=120 tail=4 bits=32 block=512 noteDivision=5 noteDivision=0 noteDivision=6 delayTimeMode=1 "
          "filterType=2 filterType=1 springCount=2"),

    // Taps, and changes during the render, in the order given.
    good ({ "a.wav", "b.wav", "--tap", "3=on,550,0.5,-0.2", "--tap", "8=off,0,0,0", "--tap", "1=ON,2000ms,1,1", "--tap", "2=1,0,0,-1" },
          "a.wav -> b.wav bpm=120 tail=4 bits=32 block=512 tap3=on,550,0.5,-0.2 tap8=off,0,0,0 tap1=on,2000,1,1 tap2=on,0,0,-1"),
    good ({ "a.wav", "b.wav", "--at", "1.5", "freeze=on", "--at", "0", "tap2=off,350,0.6,0.3", "--at", "2s", "delayTimeMode=Jump" },
          "a.wav -> b.wav bpm=120 tail=4 bits=32 block=512 @1.5 freeze=1 @0 tap2=off,350,0.6,0.3 @2 delayTimeMode=2"),

    // Help wins over everything else; listing needs no files.
    good ({ "--set", "nonsense", "-h" }, "help"),
    good ({ "a.wav", "--help" }, "help"),
    good ({ "--list-params" }, "list"),

    // Files.
    bad ({}, "missing INPUT and OUTPUT"),
    bad ({ "in.wav" }, "missing OUTPUT"),
    bad ({ "--demo" }, "missing OUTPUT"),
    bad ({ "in.wav", "out.wav", "extra.wav" }, "unexpected argument 'extra.wav': give INPUT and OUTPUT once"),
    bad ({ "--demo", "a.wav", "b.wav" }, "unexpected argument 'b.wav': with --demo give only OUTPUT"),
    bad ({ "in.wav", "out.aiff" }, "output 'out.aiff' must end in .wav or .flac"),
    bad ({ "in.wav", "out.flac", "--bits", "32" }, "--bits 32: FLAC holds 16 or 24-bit samples; use --bits 16 or 24, or a .wav output"),

    // Options.
    bad ({ "a.wav", "b.wav", "--bmp", "120" }, "unknown option '--bmp'; did you mean '--bpm'?"),
    bad ({ "a.wav", "b.wav", "--sets", "feedback=1" }, "unknown option '--sets'; did you mean '--set'?"),
    bad ({ "a.wav", "b.wav", "-q" }, "unknown option '-q' (--help lists the options)"),
    bad ({ "a.wav", "b.wav", "--set" }, "--set needs ID=VALUE"),
    bad ({ "--set", "--bpm", "120", "a.wav", "b.wav" }, "--set needs ID=VALUE"),
    bad ({ "a.wav", "b.wav", "--at", "1" }, "--at needs SECONDS and ID=VALUE or tapN=on|off,TIME_MS,LEVEL,PAN"),
    bad ({ "a.wav", "b.wav", "--demo=yes" }, "--demo takes no value, but got 'yes'"),
    bad ({ "a.wav", "b.wav", "--bpm", "0" }, "--bpm 0: 0 is out of range; expected a tempo from 1 to 999"),
    bad ({ "a.wav", "b.wav", "--bpm", "fast" }, "--bpm fast: 'fast' is not a number"),
    bad ({ "a.wav", "b.wav", "--tail", "-1" }, "--tail -1: -1 is out of range; expected seconds from 0 to 600"),
    bad ({ "a.wav", "b.wav", "--bits", "8" }, "--bits 8: expected 16, 24 or 32"),
    bad ({ "a.wav", "b.wav", "--block", "0" }, "--block 0: 0 is out of range; expected a whole number of samples from 1 to 16384"),
    bad ({ "a.wav", "b.wav", "--block", "1.5" }, "--block 1.5: '1.5' is not a whole number"),

    // Parameter values.
    bad ({ "a.wav", "b.wav", "--set", "delaytime=250" }, "--set delaytime=250: unknown parameter 'delaytime'; did you mean 'delayTimeMs'?"),
    bad ({ "a.wav", "b.wav", "--set", "frieze=on" }, "unknown parameter 'frieze'; did you mean 'freeze'?"),
    bad ({ "a.wav", "b.wav", "--set", "xyzzy=1" }, "unknown parameter 'xyzzy' (--list-params lists them all)"),
    bad ({ "a.wav", "b.wav", "--set", "feedback" }, "--set feedback: expected ID=VALUE"),
    bad ({ "a.wav", "b.wav", "--set", "feedback=" }, "no value for feedback; feedback takes 0 to 1.3"),
    bad ({ "a.wav", "b.wav", "--set", "delayTimeMs=5000" }, "--set delayTimeMs=5000: 5000 is out of range; delayTimeMs takes 1 to 2000 ms"),
    bad ({ "a.wav", "b.wav", "--set", "delayTimeMs=0.5" }, "0.5 is out of range; delayTimeMs takes 1 to 2000 ms"),
    bad ({ "a.wav", "b.wav", "--set", "feedback=1.31" }, "1.31 is out of range; feedback takes 0 to 1.3"),
    bad ({ "a.wav", "b.wav", "--set", "delayTimeMs=1e300" }, "1e300 is out of range"),
    bad ({ "a.wav", "b.wav", "--set", "outputGainDb=13dB" }, "13dB is out of range; outputGainDb takes -24 to 12 dB"),
    bad ({ "a.wav", "b.wav", "--set", "delayTimeMs=abc" }, "'abc' is not a number; delayTimeMs takes 1 to 2000 ms"),
    bad ({ "a.wav", "b.wav", "--set", "delayTimeMs=nan" }, "'nan' is not a number"),
    bad ({ "a.wav", "b.wav", "--set", "toneHz=2kHz" }, "'2kHz' is not a number; toneHz takes 200 to 8000 Hz"),
    bad ({ "a.wav", "b.wav", "--set", "noteDivision=1/7" },
         "'1/7' is not a choice of noteDivision; use one of 1/16T, 1/16, 1/16D, 1/8T, 1/8, 1/8D, 1/4, 1/2, 1/1 or an index 0 to 8"),
    bad ({ "a.wav", "b.wav", "--set", "noteDivision=9" }, "'9' is not a choice of noteDivision"),
    bad ({ "a.wav", "b.wav", "--set", "springCount=0" }, "'0' is not a choice of springCount; use one of 1, 2, 3"),
    bad ({ "a.wav", "b.wav", "--set", "pingPong=maybe" }, "'maybe' is not a switch value; pingPong takes on/off, true/false or 1/0"),
    bad ({ "a.wav", "b.wav", "--set", "tap3Level=0.5" }, "'tap3Level' is a tap, not a parameter; set taps with --tap"),

    // Taps.
    bad ({ "a.wav", "b.wav", "--tap", "0=on,100,0.5,0" }, "--tap 0=on,100,0.5,0: tap number 0 is out of range; taps are 1 to 8"),
    bad ({ "a.wav", "b.wav", "--tap", "9=on,100,0.5,0" }, "tap number 9 is out of range; taps are 1 to 8"),
    bad ({ "a.wav", "b.wav", "--tap", "x=on,100,0.5,0" }, "tap number 'x' is not a number; taps are 1 to 8"),
    bad ({ "a.wav", "b.wav", "--tap", "on,100,0.5,0" }, "expected N=on|off,TIME_MS,LEVEL,PAN"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,550,0.5" }, "expected the 4 fields on|off,TIME_MS,LEVEL,PAN but got 3"),
    bad ({ "a.wav", "b.wav", "--tap", "3=yes,550,0.5,0" }, "first field 'yes' is not on or off"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,-1,0.5,0" }, "time -1 is out of range; a tap time is 0 to 2000 ms"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,2001,0.5,0" }, "time 2001 is out of range; a tap time is 0 to 2000 ms"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,soon,0.5,0" }, "time 'soon' is not a number"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,550,1.5,0" }, "level 1.5 is out of range; a tap level is 0 to 1"),
    bad ({ "a.wav", "b.wav", "--tap", "3=on,550,0.5,-2" }, "pan -2 is out of range; a tap pan is -1 to 1"),

    // Changes during the render.
    bad ({ "a.wav", "b.wav", "--at", "-1", "freeze=on" }, "--at -1 freeze=on: -1 is out of range; expected SECONDS from 0 to 86400"),
    bad ({ "a.wav", "b.wav", "--at", "1e300", "freeze=on" }, "1e300 is out of range"),
    bad ({ "a.wav", "b.wav", "--at", "soon", "freeze=on" }, "'soon' is not a time"),
    bad ({ "a.wav", "b.wav", "--at", "1", "frieze=on" }, "--at 1 frieze=on: unknown parameter 'frieze'; did you mean 'freeze'?"),
    bad ({ "a.wav", "b.wav", "--at", "1", "tap9=on,1,1,1" }, "--at 1 tap9=on,1,1,1: tap number 9 is out of range"),
    bad ({ "a.wav", "b.wav", "--at", "1", "tap3=on,1,2,1" }, "level 2 is out of range"),

    // Presets.
    bad ({ "a.wav", "b.wav", "--save-preset", "" }, "--save-preset: expected a name for the new user preset"),
    bad ({ "a.wav", "b.wav", "--save-preset=  " }, "--save-preset: expected a name for the new user preset"),
    bad ({ "a.wav", "b.wav", "--preset", " " }, "--preset  : expected a preset name"),
    bad ({ "a.wav", "b.wav", "--preset-folder", "" }, "--preset-folder: expected a folder"),
};
} // namespace

// One processor serves every row; the parser takes parameter ids, ranges and choices from its
// getParameters() list, so the expected messages and indices follow the processor's own
// definitions.
TEST (RenderCommandLine, ParsesGoodArgumentsAndExplainsBadOnes)
{
    KorvaneAudioProcessor processor;

    for (const auto& row : parseCases)
    {
        juce::StringArray arguments;
        for (const auto* argument : row.arguments)
            arguments.add (argument);
        // All rows share this one TEST, so the trace tags each failure with the argument line that
        // caused it.
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());

        const auto parsed = parseCommandLine (arguments, processor.getParameters());
        if (row.isError)
        {
            // ASSERT ends the whole test at the first row that parses when it should not, so rows
            // after it go unchecked until that one passes; the record it produced is printed to
            // show what was accepted.
            ASSERT_FALSE (parsed.ok()) << describe (parsed.get());
            // A fragment match, so a message may carry more around the fragment, such as the
            // echoed "--set delaytime=250: " prefix.
            EXPECT_TRUE (parsed.error().contains (row.expected)) << parsed.error();
            // containsAnyOf treats "\r\n" as a set of characters, so either a carriage return or a
            // line feed anywhere fails the row.
            EXPECT_FALSE (parsed.error().containsAnyOf ("\r\n")) << "one line";
        }
        else
        {
            ASSERT_TRUE (parsed.ok()) << parsed.error();
            // Good rows compare the full record, so every default and every change must match the
            // row text exactly.
            EXPECT_EQ (describe (parsed.get()), juce::String (row.expected));
        }
    }
}

TEST (RenderCommandLine, RangesAndChoicesComeFromTheProcessorsParameters)
{
    KorvaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The count pins the parameter set at 27; adding or removing a processor parameter fails here
    // and in the non-finite test below.
    ASSERT_EQ (parameterIds (parameters).size(), 27);

    // Every parameter takes its own default, written the way --list-params shows it.
    for (const auto& id : parameterIds (parameters))
    {
        auto* parameter = findParameter (parameters, id);
        // Round trip: the default as describeDefault writes it must parse back to the default in
        // the parameter's own units; convertFrom0to1 turns the stored 0..1 default into those
        // units, and 1e-4 absorbs rounding in the printed text.
        const auto value = parseParameterValue (*parameter, describeDefault (*parameter));
        ASSERT_TRUE (value.ok()) << id << ": " << value.error();
        EXPECT_NEAR (value.get(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1.0e-4f) << id;
    }

    // Ranges and choice names come from the parameter itself; a choice lists its names in index
    // order followed by the index range.
    EXPECT_EQ (describeAcceptedValues (*findParameter (parameters, "delayGlideMs")), "1 to 2000 ms");
    EXPECT_EQ (describeAcceptedValues (*findParameter (parameters, "delayTimeMode")), "one of Repitch, Fade, Jump or an index 0 to 2");
    // findParameter needs the exact case, unlike nearestName, which ignores case when suggesting.
    EXPECT_EQ (findParameter (parameters, "DelayTimeMs"), nullptr); // identifiers are exact
}

TEST (RenderCommandLine, NumbersAreStrictDecimals)
{
    // parseDecimal accepts surrounding spaces, exponents and a leading dot.
    EXPECT_EQ (parseDecimal ("250"), 250.0);
    EXPECT_EQ (parseDecimal (" -0.5 "), -0.5);
    EXPECT_EQ (parseDecimal ("1e3"), 1000.0);
    EXPECT_EQ (parseDecimal (".5"), 0.5);
    // The unit is matched in any case and may follow a space, so "250 MS" gives 250.
    EXPECT_EQ (parseDecimalWithUnit ("250 MS", "ms"), 250.0);
    // Refused: empty text, a sign or dot alone, an unfinished exponent, inf and nan, hex, trailing
    // letters, a comma as decimal point, an overflow to infinity (1e999) and a doubled sign. Each
    // returns an empty optional rather than a partial number.
    for (const auto* text : { "", "-", ".", "1e", "inf", "nan", "0x10", "12abc", "1,5", "1e999", "--1" })
        EXPECT_FALSE (parseDecimal (text).has_value()) << text;
}

TEST (RenderCommandLine, SuggestsTheNearestName)
{
    // The candidates, in this order; a fragment suggests the first name that holds it, so the
    // order decides "delay".
    const juce::StringArray names { "syncEnabled", "delayTimeMs", "delayTimeMode", "feedback", "freeze", "dryWet" };

    struct Case { const char* typed; const char* suggestion; };
    const Case cases[] {
        { "feedbak", "feedback" },      // a letter missing
        { "fedeback", "feedback" },     // two letters swapped
        { "DRYWET", "dryWet" },         // case alone
        { "delay", "delayTimeMs" },     // a fragment: the first name holding it
        { "TimeMode", "delayTimeMode" },
        { "xyzzy", "" },                // nothing alike
        { "on", "" },                   // too short to point at one name
    };
    // An empty string means no suggestion, which the error messages show as "(--list-params lists
    // them all)" instead of "did you mean".
    for (const auto& c : cases)
        EXPECT_EQ (nearestName (c.typed, names), juce::String (c.suggestion)) << c.typed;

    // An adjacent swap costs 1 ("bmp" to "bpm"), an empty string is as far as its partner's length
    // (0 to "abc" is 3) and case is ignored ("Freeze" and "freeze" are 0 apart).
    EXPECT_EQ (editDistance ("bmp", "bpm"), 1);
    EXPECT_EQ (editDistance ("", "abc"), 3);
    EXPECT_EQ (editDistance ("Freeze", "freeze"), 0);
}

// No value that is not a finite number gets through --set, --at or --tap, for
// any of the 27 parameters and any of the tap fields.
TEST (RenderCommandLine, ValuesThatAreNotFiniteNumbersAreRefused)
{
    KorvaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Besides NaN and infinity spellings, 1e39 and 1e400 are finite-looking decimals beyond float
    // range (the float maximum is about 3.4e38), so they must be refused even where the double
    // parse of 1e39 succeeds.
    const char* const texts[] { "nan", "-nan", "NaN", "inf", "-INF", "Infinity", "1e39", "1e400" };

    // Fails when the parse succeeds and prints what was accepted; either "is not a" or "is out of
    // range" counts as a refusal, since which one appears depends on where the value is caught.
    auto expectRefused = [&] (const juce::StringArray& arguments)
    {
        const auto parsed = parseCommandLine (arguments, parameters);
        ASSERT_FALSE (parsed.ok()) << arguments.joinIntoString (" ") << " -> " << describe (parsed.get());
        EXPECT_TRUE (parsed.error().contains ("is not a") || parsed.error().contains ("is out of range"))
            << arguments.joinIntoString (" ") << ": " << parsed.error();
    };

    const auto ids = parameterIds (parameters);
    ASSERT_EQ (ids.size(), 27);
    for (const auto& id : ids)
    {
        for (const auto* text : texts)
        {
            // Each id is tried both as a start value and as a change inside "--at 1", so both
            // parse paths must refuse it.
            expectRefused ({ "a.wav", "b.wav", "--set", id + "=" + text });
            expectRefused ({ "a.wav", "b.wav", "--at", "1", id + "=" + text });
        }
    }

    for (const auto* text : texts)
    {
        // Each tap field in turn (time, level, pan) gets the bad text while the other fields stay
        // valid, so the refusal has to come from that one field.
        for (const auto& fields : { juce::String ("on,") + text + ",0.5,0", juce::String ("on,100,") + text + ",0", juce::String ("on,100,0.5,") + text })
        {
            // Both the --tap form and the tapN= form inside --at go through the check.
            expectRefused ({ "a.wav", "b.wav", "--tap", "2=" + fields });
            expectRefused ({ "a.wav", "b.wav", "--at", "1", "tap2=" + fields });
        }
        // The --at time itself must refuse the same texts.
        expectRefused ({ "a.wav", "b.wav", "--at", text, "freeze=on" });
    }
}
