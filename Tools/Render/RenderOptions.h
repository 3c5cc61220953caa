// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/TapValues.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace RenderTool
{
// Process exit codes.
namespace ExitCode
{
inline constexpr int success = 0;
inline constexpr int failure = 1;     // the render or the write failed
inline constexpr int badUsage = 2;    // bad argument, value or input file
inline constexpr int interrupted = 130;
} // namespace ExitCode

// Limits of the options and of tap values that the renderer accepts.
namespace Limits
{
inline constexpr double minBpm = 1.0, maxBpm = 999.0;
inline constexpr double maxTailSeconds = 600.0;
inline constexpr double maxChangeSeconds = 24.0 * 3600.0;
inline constexpr int minBlockSize = 1, maxBlockSize = 16384;
// Taps: the ranges the tap store holds them in.
using ::minTapTimeMs, ::maxTapTimeMs, ::minTapLevel, ::maxTapLevel, ::minTapPan, ::maxTapPan;
} // namespace Limits

// One parameter set in its own units: milliseconds, hertz, decibels, an
// amount, 0 or 1 for a switch, the index of a choice.
struct ParameterChange
{
    juce::String parameterId;
    float rawValue = 0.0f;
};

// All four fields of one tap; tapNumber is 1..numTaps.
struct TapChange
{
    int tapNumber = 1;
    TapValues values;
};

using Change = std::variant<ParameterChange, TapChange>;

// A change during the render, at the first block boundary at or after the time.
struct TimedChange
{
    double seconds = 0.0;
    Change change;
    juce::String text; // as typed, for messages
};

// Everything the command line asks for, checked and in the units the
// renderer uses.
struct RenderOptions
{
    enum class Action
    {
        render,
        showHelp,
        listParameters,
        listPresets,
        renamePreset,
        deletePreset
    };

    Action action = Action::render;
    juce::String inputPath;  // empty with useDemo
    juce::String outputPath;
    bool useDemo = false;
    double bpm = 120.0;
    double tailSeconds = 4.0;
    int bitsPerSample = 0; // 16, 24 or 32 (float); 0 until the output format gives its default
    int blockSize = 512;
    std::vector<Change> initialChanges; // --set and --tap, in the order given
    std::vector<TimedChange> automation; // --at, in the order given
    juce::String presetName;             // --preset: loaded before --set and --tap apply
    juce::String savePresetName;         // --save-preset: the settings rendered with, as a user preset
    juce::String presetFolder;           // --preset-folder: instead of the user's preset folder
    juce::String renameFrom, renameTo;   // --rename-preset OLD NEW
    juce::String deleteName;             // --delete-preset NAME
};

// A value or the one-line reason why there is none.
template <typename Value>
class Outcome
{
public:
    Outcome (Value v) : value (std::move (v)) {}
    static Outcome failure (juce::String message) { return Outcome (std::move (message), 0); }

    bool ok() const noexcept { return value.has_value(); }
    const Value& get() const { return *value; }
    Value& get() { return *value; }
    const juce::String& error() const noexcept { return message; }

private:
    Outcome (juce::String m, int) : message (std::move (m)) {}

    std::optional<Value> value;
    juce::String message;
};
} // namespace RenderTool
