// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DescendingStretches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// A delay line without interpolation, one or two channels, that behaves
// exactly like the framework's juce::dsp::DelayLine<float, None>: the same
// storage of maximum delay + 2 samples per channel, read and write positions
// per channel that step backwards through it, a read at the integer part of
// the delay, and the remembered delay that a read with a negative delay
// reuses. It inlines and wraps by comparison instead of by division, which
// matters for the many short lines of the spring reverb.
class IntegerDelayLine
{
public:
    static constexpr int maxChannels = 2;

    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = std::max (4, maxDelayInSamples + 2);
        allocate();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 2; }

    void prepare (int numChannelsToUse)
    {
        numChannels = std::clamp (numChannelsToUse, 1, maxChannels);
        allocate();
    }

    void reset() noexcept
    {
        for (auto& channel : buffers)
            std::fill (channel.begin(), channel.end(), 0.0f);
        readPos = {};
        writePos = {};
    }

    void setDelay (float delayInSamples) noexcept
    {
        delay = std::clamp (delayInSamples, 0.0f, (float) getMaximumDelayInSamples());
        delayInt = static_cast<int> (std::floor (delay));
    }

    float getDelay() const noexcept { return delay; }

    float popSample (int channel, float delayInSamples, bool updateReadPointer) noexcept
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);

        auto& position = readPos[(size_t) channel];
        auto index = position + delayInt;
        if (index >= totalSize)
            index -= totalSize;
        const auto result = buffers[(size_t) channel][(size_t) index];

        if (updateReadPointer)
            position = position == 0 ? totalSize - 1 : position - 1;
        return result;
    }

    void pushSample (int channel, float sample) noexcept
    {
        auto& position = writePos[(size_t) channel];
        buffers[(size_t) channel][(size_t) position] = sample;
        position = position == 0 ? totalSize - 1 : position - 1;
    }

    // The longest run of pop-then-push steps at the current delay that can be
    // done as one popRun and then one pushRun: its reads must not reach its
    // own writes. A delay of 0 reads each slot just before it is written, so
    // a run may go once round the buffer.
    int longestRun() const noexcept { return delayInt == 0 ? totalSize : delayInt; }

    // numReads advancing pops at the current delay in one go, reading only
    // what was pushed before (see longestRun).
    void popRun (int channel, float* out, int numReads) noexcept
    {
        auto& position = readPos[(size_t) channel];
        const auto* samples = buffers[(size_t) channel].data();
        auto index = position + delayInt;
        if (index >= totalSize)
            index -= totalSize;
        forEachDescendingStretch (index, numReads, totalSize, [&] (int top, int offset, int length)
        {
            for (int j = 0; j < length; ++j)
                out[offset + j] = samples[top - j];
        });
        position -= numReads % totalSize;
        if (position < 0)
            position += totalSize;
    }

    void pushRun (int channel, const float* in, int numSamples) noexcept
    {
        auto& position = writePos[(size_t) channel];
        auto* samples = buffers[(size_t) channel].data();
        position = forEachDescendingStretch (position, numSamples, totalSize, [&] (int top, int offset, int length)
        {
            for (int j = 0; j < length; ++j)
                samples[top - j] = in[offset + j];
        });
    }

private:
    void allocate()
    {
        for (int c = 0; c < maxChannels; ++c)
            buffers[(size_t) c].assign (c < numChannels ? (size_t) totalSize : 0, 0.0f);
        reset();
    }

    std::array<std::vector<float>, maxChannels> buffers;
    std::array<int, maxChannels> readPos {}, writePos {};
    int totalSize = 4;
    int numChannels = 1;
    float delay = 0.0f;
    int delayInt = 0;
};
