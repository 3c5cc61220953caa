// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The engine's choice parameters, indexed as their choices are listed.

// How the main delay moves when its time changes.
enum class DelayTimeMode
{
    repitch, // the read position glides: the pitch bends
    fade,    // two reads crossfade: the pitch stays
    jump     // the read moves at once
};

enum class FilterType
{
    lowPass,
    highPass,
    bandPass,
    notch
};

// The tempo-synced delay, in note values (T triplet, D dotted).
enum class NoteDivision
{
    div16T,
    div16,
    div16D,
    div8T,
    div8,
    div8D,
    div4,
    div2,
    div1
};

inline constexpr int numDelayTimeModes = 3;
inline constexpr int numFilterTypes = 4;
inline constexpr int numNoteDivisions = 9;

// A choice as the plain value of its parameter (its index).
template <typename Choice>
constexpr float choiceValue (Choice choice) noexcept
{
    return (float) static_cast<int> (choice);
}
