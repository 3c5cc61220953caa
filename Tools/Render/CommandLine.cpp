// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CommandLine.h"

#include "AudioFiles.h"
#include "NearestName.h"

#include "Presets/PresetNames.h"

namespace RenderTool
{
namespace
{
// One accepted option: its exact spelling, how many argument tokens it consumes, and the phrase
// that finishes the "needs ..." error when those tokens are missing.
struct OptionSpec
{
    const char* name;
    // handleOption collects exactly this many values, and an inline "=value" counts as the first.
    // Zero marks a flag, which rejects any inline value.
    int numArguments;
    // Completes the message "<name> needs <hint>". It is empty for flags, which never reach that
    // message.
    const char* argumentHint;
};

// findOption searches this table and optionNames draws its suggestions from it, so a name absent
// here is reported as unknown even if apply has a branch for it. "-h" is not listed because run
// catches it before any lookup.
constexpr OptionSpec optionSpecs[] {
    { "--set", 1, "ID=VALUE" },
    { "--tap", 1, "N=on|off,TIME_MS,LEVEL,PAN" },
    { "--at", 2, "SECONDS and ID=VALUE or tapN=on|off,TIME_MS,LEVEL,PAN" },
    { "--bpm", 1, "a tempo in beats per minute" },
    { "--tail", 1, "a tail length in seconds" },
    { "--bits", 1, "16, 24 or 32" },
    { "--block", 1, "a block size in samples" },
    { "--demo", 0, "" },
    { "--preset", 1, "a preset name (--list-presets lists them)" },
    { "--save-preset", 1, "a name for the new user preset" },
    { "--preset-folder", 1, "a folder of user presets" },
    { "--list-params", 0, "" },
    { "--list-presets", 0, "" },
    { "--rename-preset", 2, "OLD and NEW, the user preset's name and its new name" },
    { "--delete-preset", 1, "the name of a user preset" },
    { "--help", 0, "" },
};

// Exact, case-sensitive linear match. Returns null for any name not in the table, which
// handleOption turns into the "unknown option" error.
const OptionSpec* findOption (const juce::String& name)
{
    for (const auto& spec : optionSpecs)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// Supplies the candidates for nearestName, so a "did you mean" suggestion only ever names a real
// option.
juce::StringArray optionNames()
{
    juce::StringArray names;
    for (const auto& spec : optionSpecs)
        names.add (spec.name);
    return names;
}

bool isHelpRequest (const juce::String& token) { return token == "--help" || token == "-h"; }

// A token that starts another option cannot be a missing argument's value;
// negative numbers have a single dash and stay arguments.
bool looksLikeOption (const juce::String& token) { return token.startsWith ("--"); }

// Used by --bpm and --tail. It parses text through parseDecimalWithUnit, which takes an optional
// unit suffix, then checks an inclusive range. Both failures end with the same hint: "--bpm abc"
// gives "--bpm abc: 'abc' is not a number; expected a tempo from MIN to MAX".
Outcome<double> parseNumberOption (const juce::String& context, const juce::String& text, const juce::String& what, double minimum,
                                   double maximum, const juce::String& unit = {})
{
    const auto valid = "expected " + what + " from " + formatNumber (minimum) + " to " + formatNumber (maximum);
    const auto value = parseDecimalWithUnit (text, unit);
    if (! value)
        return Outcome<double>::failure (context + ": '" + text + "' is not a number; " + valid);
    // Both bounds are inclusive, so a value exactly at minimum or maximum is accepted.
    if (*value < minimum || *value > maximum)
        return Outcome<double>::failure (context + ": " + text + " is out of range; " + valid);
    return *value;
}

// Works through the tokens one option at a time.
class Parser
{
public:
    // Only references are kept, so the argument array and parameter list must outlive the Parser.
    Parser (const juce::StringArray& args, const ParameterList& params) : arguments (args), parameters (params) {}

    // Help wins over everything else. A "--help" or "-h" anywhere in the list returns showHelp
    // before any other token is parsed, even after "--" or where it would be another option's
    // value. No errors are reported in that case.
    Outcome<RenderOptions> run()
    {
        for (const auto& token : arguments)
            if (isHelpRequest (token))
            {
                options.action = RenderOptions::Action::showHelp;
                return options;
            }

        // Once "--" is seen, every later token is positional, so a file name that begins with a
        // dash can still be given.
        bool optionsEnded = false;
        while (position < arguments.size())
        {
            const auto token = arguments[position++];

            // Tokens without a leading dash, and a lone "-", are positionals. Any other dash token
            // goes to handleOption, so "-x" is reported as an unknown option.
            if (optionsEnded || ! token.startsWith ("-") || token == "-")
                positionals.add (token);
            else if (token == "--")
                optionsEnded = true;
            else if (auto error = handleOption (token); error.isNotEmpty())
                return Outcome<RenderOptions>::failure (error);
        }

        // Listing, renaming and deleting presets need no INPUT or OUTPUT, so positionals are not
        // counted or checked for those actions. assignPositionals runs only for a render.
        if (options.action != RenderOptions::Action::render)
            return options;

        if (auto error = assignPositionals(); error.isNotEmpty())
            return Outcome<RenderOptions>::failure (error);
        return options;
    }

private:
    // Splits off an inline value, looks the name up and pulls the remaining arguments from the
    // following tokens, then hands them to apply. Advancing position here makes run's loop resume
    // after the consumed tokens.
    juce::String handleOption (const juce::String& token)
    {
        // "--name=value" carries its first argument inline.
        auto name = token;
        juce::StringArray values;
        // Only double-dash tokens are split, and only at the first '='. "--set=feedback=0.7" gives
        // the name "--set" and the value "feedback=0.7".
        if (token.startsWith ("--") && token.containsChar ('='))
        {
            name = token.upToFirstOccurrenceOf ("=", false, false);
            values.add (token.fromFirstOccurrenceOf ("=", false, false));
        }

        const auto* spec = findOption (name);
        if (spec == nullptr)
        {
            // The suggestion is added only when nearestName returns one. Either way the message
            // points to --help.
            const auto suggestion = nearestName (name, optionNames());
            auto message = "unknown option '" + name + "'";
            if (suggestion.isNotEmpty())
                message << "; did you mean '" << suggestion << "'?";
            return message + " (--help lists the options)";
        }

        // A flag given an inline value, such as "--demo=1", is an error rather than being silently
        // ignored.
        if (spec->numArguments == 0 && ! values.isEmpty())
            return juce::String (spec->name) + " takes no value, but got '" + values[0] + "'";

        // A following token that starts with "--" ends collection. So "--bpm --demo" reports
        // "--bpm needs a tempo in beats per minute" instead of reading "--demo" as the tempo.
        // Single-dash values such as "-0.2" are still taken as arguments.
        while (values.size() < spec->numArguments)
        {
            if (position >= arguments.size() || looksLikeOption (arguments[position]))
                return juce::String (spec->name) + " needs " + spec->argumentHint;
            values.add (arguments[position++]);
        }

        return apply (name, values);
    }

    // When called, values holds exactly the option's argument count. Scalar settings such as bpm,
    // tail, block size and preset take the last occurrence. --set, --tap and --at append, which
    // keeps their command-line order.
    juce::String apply (const juce::String& name, const juce::StringArray& values)
    {
        // Echoes the option with its values for error messages. For example "--at 3 freeze=on"
        // gives the context "--at 3 freeze=on".
        const auto context = name + " " + values.joinIntoString (" ");

        if (name == "--set")
        {
            const auto change = parseParameterAssignment (values[0], parameters);
            if (! change.ok())
                return context + ": " + change.error();
            // Parameter and tap assignments share one ordered list, so a --tap after a --set is
            // applied after it.
            options.initialChanges.emplace_back (change.get());
        }
        else if (name == "--tap")
        {
            const auto tap = parseTapAssignment (values[0]);
            if (! tap.ok())
                return context + ": " + tap.error();
            options.initialChanges.emplace_back (tap.get());
        }
        else if (name == "--at")
        {
            // The "s" suffix is optional, so "3" and "3s" give the same time. The range is 0 to
            // Limits::maxChangeSeconds, inclusive.
            const auto seconds = parseDecimalWithUnit (values[0], "s");
            const auto valid = "expected SECONDS from 0 to " + formatNumber (Limits::maxChangeSeconds);
            if (! seconds)
                return context + ": '" + values[0] + "' is not a time; " + valid;
            if (*seconds < 0.0 || *seconds > Limits::maxChangeSeconds)
                return context + ": " + values[0] + " is out of range; " + valid;
            const auto change = parseChange (values[1], parameters);
            if (! change.ok())
                return context + ": " + change.error();
            // The change is stored with its time and its context text. Several changes at the same
            // time keep the order they were given.
            options.automation.push_back ({ *seconds, change.get(), context });
        }
        else if (name == "--bpm")
        {
            const auto bpm = parseNumberOption (context, values[0], "a tempo", Limits::minBpm, Limits::maxBpm);
            if (! bpm.ok())
                return bpm.error();
            options.bpm = bpm.get();
        }
        else if (name == "--tail")
        {
            const auto tail = parseNumberOption (context, values[0], "seconds", 0.0, Limits::maxTailSeconds, "s");
            if (! tail.ok())
                return tail.error();
            options.tailSeconds = tail.get();
        }
        else if (name == "--bits")
        {
            // Only these three spellings are accepted after trimming, so "24.0" or "024" fail.
            // Whether the count suits the output format is checked later, in assignPositionals,
            // once the extension is known.
            const auto text = values[0].trim();
            if (text != "16" && text != "24" && text != "32")
                return context + ": expected 16, 24 or 32 (32 is floating point)";
            options.bitsPerSample = text.getIntValue();
        }
        else if (name == "--block")
        {
            const auto text = values[0].trim();
            const auto valid = "expected a whole number of samples from " + juce::String (Limits::minBlockSize) + " to "
                               + juce::String (Limits::maxBlockSize);
            // Digits only, so signs, decimals and unit suffixes are rejected before any
            // conversion.
            if (! text.containsOnly ("0123456789") || text.isEmpty())
                return context + ": '" + text + "' is not a whole number; " + valid;
            // Text longer than six digits is not converted at all. It is replaced by maxBlockSize
            // + 1, so a huge digit string is reported as out of range instead of being passed to
            // getIntValue.
            const auto size = text.length() <= 6 ? text.getIntValue() : Limits::maxBlockSize + 1;
            if (size < Limits::minBlockSize || size > Limits::maxBlockSize)
                return context + ": " + text + " is out of range; " + valid;
            options.blockSize = size;
        }
        else if (name == "--demo")
        {
            // --demo changes only how many positionals assignPositionals expects: OUTPUT alone
            // instead of INPUT and OUTPUT.
            options.useDemo = true;
        }
        else if (name == "--list-params")
        {
            // Action options overwrite one another, so the last one given decides the action.
            options.action = RenderOptions::Action::listParameters;
        }
        else if (name == "--list-presets")
        {
            options.action = RenderOptions::Action::listPresets;
        }
        else if (name == "--preset")
        {
            // A blank name is rejected, but the name is stored as typed, without trimming.
            if (values[0].trim().isEmpty())
                return context + ": expected a preset name (--list-presets lists them)";
            options.presetName = values[0];
        }
        else if (name == "--save-preset")
        {
            if (values[0].trim().isEmpty())
                return "--save-preset: expected a name for the new user preset, not an empty or blank one";
            // The name is checked in trimmed form but stored as typed.
            if (const auto problem = PresetNames::problemWith (values[0].trim()); problem.isNotEmpty())
                return "--save-preset: " + problem;
            options.savePresetName = values[0];
        }
        else if (name == "--rename-preset")
        {
            // Neither name is checked here. Only the action and the two strings are recorded.
            options.action = RenderOptions::Action::renamePreset;
            options.renameFrom = values[0];
            options.renameTo = values[1];
        }
        else if (name == "--delete-preset")
        {
            options.action = RenderOptions::Action::deletePreset;
            options.deleteName = values[0];
        }
        else if (name == "--preset-folder")
        {
            // Only an empty argument is rejected here. The path is stored as typed.
            if (values[0].isEmpty())
                return "--preset-folder: expected a folder";
            options.presetFolder = values[0];
        }
        return {};
    }

    // Requires one positional with --demo and two otherwise. It then fills in the input and output
    // paths, picks the output format from the extension, and settles the bit depth.
    juce::String assignPositionals()
    {
        const auto usage = juce::String ("usage: korvane-render INPUT OUTPUT [options], or --demo OUTPUT; --help for more");
        const auto expected = options.useDemo ? 1 : 2;

        if (positionals.size() < expected)
        {
            if (options.useDemo)
                return "missing OUTPUT; " + usage;
            // With no positionals the message is "missing INPUT and OUTPUT". With one positional
            // it is "missing OUTPUT".
            return (positionals.isEmpty() ? "missing INPUT and OUTPUT; " : "missing OUTPUT; ") + usage;
        }
        if (positionals.size() > expected)
        {
            // The error names the first surplus token, the one just past the expected count.
            const auto& extra = positionals[expected];
            if (options.useDemo)
                return "unexpected argument '" + extra + "': with --demo give only OUTPUT";
            return "unexpected argument '" + extra + "': give INPUT and OUTPUT once";
        }

        if (! options.useDemo)
            options.inputPath = positionals[0];
        // OUTPUT is always the last expected positional: index 0 with --demo, index 1 otherwise.
        options.outputPath = positionals[expected - 1];

        // An empty positional, such as a quoted "" from the shell, passes the count check and is
        // caught here.
        if (options.outputPath.isEmpty())
            return "OUTPUT is an empty path";
        if (options.inputPath.isEmpty() && ! options.useDemo)
            return "INPUT is an empty path";
        // The format comes only from the extension, matched in any case. Any other extension is an
        // error, even when the file would be writable.
        const auto format = outputFormatFor (options.outputPath);
        if (! format)
            return "output '" + options.outputPath + "' must end in .wav or .flac: korvane-render writes WAV or FLAC files";
        // Zero means no --bits was stored, because apply only ever stores 16, 24 or 32. The
        // format's default fills it in: 32 for WAV and 24 for FLAC.
        if (options.bitsPerSample == 0)
            options.bitsPerSample = defaultBitsFor (*format);
        // This runs after the default is applied, so it also checks that default. For an explicit
        // --bits 32 with a .flac output, checkBitsFor's message is returned after the "--bits 32:
        // " prefix.
        if (const auto error = checkBitsFor (*format, options.bitsPerSample); error.isNotEmpty())
            return "--bits " + juce::String (options.bitsPerSample) + ": " + error;
        return {};
    }

    const juce::StringArray& arguments;
    const ParameterList& parameters;
    // Index of the next unread token. run and handleOption both advance it.
    int position = 0;
    // Non-option tokens in the order they appeared, interpreted only by assignPositionals.
    juce::StringArray positionals;
    RenderOptions options;
};
} // namespace

// The Parser is a temporary that runs at once, so its references to arguments and parameters never
// outlive this call.
Outcome<RenderOptions> parseCommandLine (const juce::StringArray& arguments, const ParameterList& parameters)
{
    return Parser (arguments, parameters).run();
}

// The option list here is written out by hand and must be kept in step with optionSpecs and apply.
// The BPM, tail, block and tap limits come from Limits and tapLimitsText, while the stated
// defaults (120, 4, 512) and the 1500 ms timeline figure are literal text.
juce::String helpText()
{
    juce::String text;
    text << "korvane-render: runs audio through the Korvane echo the way a plug-in host would, and writes a WAV or FLAC file.\n"
         << "\n"
         << "Usage:\n"
         << "  korvane-render INPUT OUTPUT [options]\n"
         << "  korvane-render --demo OUTPUT [options]\n"
         << "  korvane-render --list-params\n"
         << "  korvane-render --list-presets\n"
         << "  korvane-render --rename-preset OLD NEW\n"
         << "  korvane-render --delete-preset NAME\n"
         << "\n"
         << "INPUT is a mono or stereo audio file at 8 to 384 kHz: WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 or any\n"
         << "other format libsndfile reads. OUTPUT is a WAV or FLAC file, by its extension (.wav or .flac), with\n"
         << "the same rate and channels; it is written to a temporary file beside it and renamed into place only\n"
         << "when the render succeeds, so it is never left half written. OUTPUT may not be the input file.\n"
         << "\n"
         << "Options:\n"
         << "  --set ID=VALUE        Set a parameter before the render, in its own units: milliseconds, hertz,\n"
         << "                        decibels or an amount (feedback=0.7); a switch as on/off, true/false or 1/0;\n"
         << "                        a choice by its text (noteDivision=1/8D, filterType=\"Band Pass\") or its\n"
         << "                        index. --list-params shows every ID with its range, default and unit.\n"
         << "  --tap N=on|off,TIME_MS,LEVEL,PAN\n"
         << "                        Set all four fields of echo tap N, e.g. --tap 3=on,550,0.5,-0.2.\n"
         << "                        Limits: " << tapLimitsText() << ".\n"
         << "                        The tap timeline shows 0 to 1500 ms; up to 2000 ms (the longest main delay)\n"
         << "                        is accepted because the delay line still holds it.\n"
         << "  --at SECONDS ID=VALUE\n"
         << "  --at SECONDS tapN=on|off,TIME_MS,LEVEL,PAN\n"
         << "                        Change a parameter or a tap during the render, at the first block boundary\n"
         << "                        at or after SECONDS, as host automation would. Changes at the same time\n"
         << "                        apply in the order given. Use it for delay sweeps, freezes and dub throws.\n"
         << "  --bpm BPM             Tempo the host reports (default 120; " << formatNumber (Limits::minBpm) << " to "
         << formatNumber (Limits::maxBpm) << ").\n"
         << "  --tail SECONDS        Silence rendered after the input for the echoes to ring out (default 4; 0 to "
         << formatNumber (Limits::maxTailSeconds) << ").\n"
         << "  --bits 16|24|32       Output samples: 16 or 24-bit integer, or 32-bit float (WAV only). Default:\n"
         << "                        32 for WAV, 24 for FLAC. Integer samples beyond full scale are clipped, and\n"
         << "                        the renderer says how many; --bits 32 keeps them.\n"
         << "  --block N             Samples per processing block (default 512; " << Limits::minBlockSize << " to "
         << Limits::maxBlockSize << ").\n"
         << "  --demo                Render a few seconds of built-in drums and a melodic stab instead of INPUT.\n"
         << "  --list-params         List every parameter: id, name, range, default and unit, and the taps.\n"
         << "  --preset NAME         Start from a preset: a factory preset, else one of your user presets\n"
         << "                        (names are exact). --set and --tap then apply on top of it.\n"
         << "  --save-preset NAME    After a successful render, save the settings it started with (preset, --set\n"
         << "                        and --tap) as a user preset; prints the name used, which gets \" (2)\" and so\n"
         << "                        on when NAME is taken.\n"
         << "  --list-presets        List the factory presets, then your user presets sorted by name.\n"
         << "  --rename-preset OLD NEW\n"
         << "                        Rename your user preset OLD to NEW (trimmed). The new file is written before\n"
         << "                        the old one goes. Factory presets cannot be renamed; NEW may not be the name\n"
         << "                        of another preset, empty, or hold line breaks or other control characters.\n"
         << "  --delete-preset NAME  Move your user preset NAME to your trash ($XDG_DATA_HOME/Trash, by default\n"
         << "                        ~/.local/share/Trash), from where the desktop can restore it. Factory presets\n"
         << "                        cannot be deleted; where the trash cannot take the file, nothing is removed.\n"
         << "  --preset-folder DIR   Read and save user presets in DIR instead of Korvane/Presets in your\n"
         << "                        application-data folder.\n"
         << "  -h, --help            Show this help.\n"
         << "\n"
         << "The plug-in starts at its defaults, which include taps 1 to 7; for a plain echo switch them off\n"
         << "(--tap 1=off,0,0,0 and so on). --set and --tap apply in the order given, before the render starts.\n"
         << "\n"
         << "Exit status: 0 written (or the preset renamed or deleted), 1 the render or a write failed, 2 bad\n"
         << "arguments or input (an unknown or factory preset among them), 130 interrupted.\n"
         << "\n"
         << "Example:\n"
         << "  korvane-render --demo dub.wav --set feedback=0.8 --set noteDivision=1/8D --at 3 freeze=on\n";
    return text;
}
} // namespace RenderTool
