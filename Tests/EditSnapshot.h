// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <bit>
#include <iomanip>
#include <ostream>

// Every value an undo step can touch: each parameter's value as the host sees
// it, in host order, and the four fields of each tap. Compared bit for bit.
// (The parameter tree's own copy of a value that was never written since
// construction can differ from the parameter's in the last bit; the first
// write of any kind settles it.)
struct EditSnapshot
{
    std::vector<float> parameters; // normalised
    std::array<TapValues, numTaps> taps {};

    static EditSnapshot of (const KorvaneAudioProcessor& processor)
    {
        EditSnapshot snapshot;
        for (auto* parameter : processor.getParameters())
            snapshot.parameters.push_back (parameter->getValue());

        for (size_t slot = 0; slot < snapshot.taps.size(); ++slot)
            snapshot.taps[slot] = processor.tapStore[slot].load();
        return snapshot;
    }

    // The 27 parameters and the 32 tap fields, as one list.
    std::vector<juce::uint32> bits() const
    {
        std::vector<juce::uint32> all;
        for (auto value : parameters)
            all.push_back (std::bit_cast<juce::uint32> (value));
        for (const auto& tap : taps)
            for (const auto field : tapFields)
                all.push_back (std::bit_cast<juce::uint32> (fieldValue (tap, field)));
        return all;
    }

    bool operator== (const EditSnapshot& other) const { return bits() == other.bits(); }
};

inline std::ostream& operator<< (std::ostream& out, const EditSnapshot& snapshot)
{
    out << std::setprecision (9) << "parameters";
    for (auto value : snapshot.parameters)
        out << ' ' << value;
    for (const auto& tap : snapshot.taps)
        out << " | " << tap.enabled << ' ' << tap.timeMs << ' ' << tap.level << ' ' << tap.pan;
    return out;
}
