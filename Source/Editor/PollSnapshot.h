// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/TapState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

// What the window's poll follows, read without looking anything up by name:
// every parameter's raw value, every tap field, the current preset's name and
// the switches the window's dimming and layout read. The poll does its work
// only when a reading differs from the one before, so that an open window
// that nothing changes costs next to nothing.
class PollSnapshot
{
public:
    PollSnapshot (juce::AudioProcessorValueTreeState& tree, const TapStore& store) : tapStore (store)
    {
        for (auto* parameter : tree.processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (auto* rawValue = tree.getRawParameterValue (withId->paramID))
                    rawValues.push_back (rawValue);
        parameterBits.resize (rawValues.size());
    }

    // Takes a reading and tells whether it differs from the last one; the
    // first reading always does. Values compare by their bits, so that a
    // value that is not a number does not count as a change on every tick.
    bool changed (const juce::String& presetName, std::uint32_t switchStates)
    {
        auto differs = ! hasReading;
        hasReading = true;

        for (size_t i = 0; i < rawValues.size(); ++i)
            differs |= replace (parameterBits[i], rawValues[i]->load (std::memory_order_relaxed));

        for (size_t slot = 0; slot < tapStore.size(); ++slot)
        {
            const auto tap = tapStore[slot].load();
            for (size_t f = 0; f < tapFields.size(); ++f)
                differs |= replace (tapBits[slot][f], fieldValue (tap, tapFields[f]));
        }

        if (presetName != lastPresetName)
        {
            lastPresetName = presetName;
            differs = true;
        }

        differs |= switchStates != lastSwitchStates;
        lastSwitchStates = switchStates;
        return differs;
    }

private:
    static bool replace (std::uint32_t& bits, float value) noexcept
    {
        const auto newBits = std::bit_cast<std::uint32_t> (value);
        const auto differs = newBits != bits;
        bits = newBits;
        return differs;
    }

    const TapStore& tapStore;
    std::vector<std::atomic<float>*> rawValues; // not owning: the tree's
    std::vector<std::uint32_t> parameterBits;
    std::array<std::array<std::uint32_t, tapFields.size()>, numTaps> tapBits {};
    juce::String lastPresetName;
    std::uint32_t lastSwitchStates = 0;
    bool hasReading = false;
};
